#include "platform/system/serialcounters.h"

#include <QFile>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

TEST(SerialLineEvents, EachKindThatGrewRaisesItsEventOnce)
{
    using C = SerialLineCounters;
    const struct {
        const char* what;
        C before, now;
        QList<int> events;
    } cases[] = {
        {"nothing changed", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {}},
        {"a break", {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {CommEventBreak}},
        {"three framing errors are one event", {0, 7, 0, 0, 0}, {0, 10, 0, 0, 0}, {CommEventFrame}},
        {"parity", {0, 0, 0, 0, 0}, {0, 0, 2, 0, 0}, {CommEventRxParity}},
        {"overrun", {0, 0, 0, 9, 0}, {0, 0, 0, 10, 0}, {CommEventOverrun}},
        {"buffer overflow", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 1}, {CommEventRxOver}},
        {"all at once, in order", {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1},
         {CommEventBreak, CommEventFrame, CommEventRxParity, CommEventOverrun, CommEventRxOver}},
        {"a count that went down raises nothing", {5, 5, 5, 5, 5}, {0, 6, 0, 0, 0}, {CommEventFrame}},
    };
    for (const auto& c : cases) EXPECT_EQ(SerialLineEvents(c.before, c.now), c.events) << c.what;
}

TEST(SerialLineEvents, APortWithoutCountersGivesNone)
{
    EXPECT_FALSE(ReadSerialLineCounters(-1).has_value());
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    EXPECT_FALSE(ReadSerialLineCounters(slave).has_value());   // a pseudo-terminal keeps no counters
    ::close(slave);
    ::close(master);
}
