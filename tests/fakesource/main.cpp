// fakesource: the simulated power source on its own, for trying the program by hand.
//   fakesource --tcp PORT    listen on 127.0.0.1:PORT
//   fakesource --pty         open a pseudo-terminal and print the path of its device
// Every line received is printed with its time stamp.
#include "fakesource/fakeserver.h"
#include "fakesource/fakesource.h"
#include "platform/events/clock.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    FakeSource source;
    FakeServer server(source);
    bool started = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tcp") && i + 1 < args.size()) {
            const quint16 port = server.StartTcp(quint16(args[++i].toUInt()));
            if (!port) {
                std::fprintf(stderr, "fakesource: cannot listen on port %s\n", qPrintable(args[i]));
                return 1;
            }
            std::printf("listening on 127.0.0.1:%u\n", port);
            started = true;
        } else if (args[i] == QLatin1String("--pty")) {
            const QString path = server.StartPty();
            if (path.isEmpty()) {
                std::fprintf(stderr, "fakesource: cannot open a pseudo-terminal\n");
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
            started = true;
        } else {
            std::fprintf(stderr, "usage: fakesource [--tcp PORT] [--pty]\n");
            return 2;
        }
    }
    if (!started) {
        std::fprintf(stderr, "usage: fakesource [--tcp PORT] [--pty]\n");
        return 2;
    }
    std::fflush(stdout);
    qsizetype printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto log = source.Log();
        for (; printed < log.size(); ++printed) {
            const auto& e = log[printed];
            std::printf("%10lld ms  %s\n", static_cast<long long>(e.timeMs), e.raw.toPercentEncoding(" !\"#$%&'()*+,-./:;<=>?@[]^_`{|}~").constData());
        }
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}
