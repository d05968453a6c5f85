#include "platform/system/serialcounters.h"

#if defined(__linux__)
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

std::optional<SerialLineCounters> ReadSerialLineCounters(int fd)
{
#if defined(__linux__) && defined(TIOCGICOUNT)
    if (fd < 0) return std::nullopt;
    serial_icounter_struct c{};
    if (::ioctl(fd, TIOCGICOUNT, &c) != 0) return std::nullopt;
    SerialLineCounters r;
    r.breaks = c.brk;
    r.frame = c.frame;
    r.parity = c.parity;
    r.overrun = c.overrun;
    r.bufferOverrun = c.buf_overrun;
    return r;
#else
    (void)fd;
    return std::nullopt;
#endif
}

QList<int> SerialLineEvents(const SerialLineCounters& before, const SerialLineCounters& now)
{
    QList<int> events;
    const struct {
        long long was, is;
        int event;
    } kinds[] = {
        {before.breaks, now.breaks, CommEventBreak},
        {before.frame, now.frame, CommEventFrame},
        {before.parity, now.parity, CommEventRxParity},
        {before.overrun, now.overrun, CommEventOverrun},
        {before.bufferOverrun, now.bufferOverrun, CommEventRxOver},
    };
    for (const auto& k : kinds)
        if (k.is > k.was) events << k.event;
    return events;
}
