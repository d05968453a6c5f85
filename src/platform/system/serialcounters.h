#pragma once
// Line errors of a serial port as the Linux serial driver counts them (break, framing, parity, overrun,
// receive buffer overflow). The port's own signals report none of them; reading the counters now and then
// and comparing them with the last reading gives the communication events.
#include <QList>
#include <optional>

// The communication event codes of the serial-port object.
enum SerialLineEvent : int {
    CommEventBreak = 1001,
    CommEventFrame = 1004,
    CommEventOverrun = 1006,
    CommEventRxOver = 1008,
    CommEventRxParity = 1009,
};

struct SerialLineCounters {
    long long breaks = 0, frame = 0, parity = 0, overrun = 0, bufferOverrun = 0;
};

// The counters of the open port with the file handle `fd`; nothing when the device keeps none (a
// pseudo-terminal, a USB adapter whose driver does not count, a closed handle).
std::optional<SerialLineCounters> ReadSerialLineCounters(int fd);

// The events for each kind of error whose count grew from `before` to `now`, each kind once, in the
// order break, framing, parity, overrun, receive buffer overflow. A count that went down (the driver
// started again) raises nothing.
QList<int> SerialLineEvents(const SerialLineCounters& before, const SerialLineCounters& now);
