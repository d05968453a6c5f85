// Where the program's memory goes as its windows are used: starts the program as main.cpp does (in
// simulation, offscreen), then opens every window an opener serves, one after the other, and closes it
// again (dialogs are closed as the operator's Cancel would), printing after each the resident size, the
// heap in use and the top-level windows still alive though closed. At the end the heap that is free but
// still held by the allocator is given back (malloc_trim) and the size printed once more: what remains
// above the idle size is what the program keeps.
//
//   HOME=$(mktemp -d) bench_windows_memory            (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// With KQZT_BENCH_ONCE set (the test run's check that it still runs) the program's clock runs twenty times
// faster (its waits and the windows' own pauses, in simulation) and the closer looks ten times as often.
#include "app/folders.h"
#include "app/frmMain.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/clock.h"
#include "platform/widgets/entrykeys.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <malloc.h>

namespace {

// A line of /proc/self/status in MB ("VmRSS", "RssAnon", "RssFile").
double StatusMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double ResidentMb() { return StatusMb("VmRSS"); }

// The heap in use: the allocator's arenas and its own mappings of large blocks (images, buffers).
double HeapInUseMb()
{
    const auto m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The resident size split: the program's own memory (heap, stacks, other anonymous mappings) and the
// pages of files mapped in (the code of the program and of the libraries it has run, fonts).
QString Split()
{
    return QString::asprintf("anon %5.1f  files %5.1f", StatusMb("RssAnon"), StatusMb("RssFile") + StatusMb("RssShmem"));
}

bool Once() { return qEnvironmentVariableIsSet("KQZT_BENCH_ONCE"); }

// `ms` on the program's clock.
void Settle(double ms)
{
    WaitUntil([] { return false; }, ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The top-level windows other than the main window that still exist (shown or hidden).
QStringList AliveWindows(const QWidget* main)
{
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == main || w->windowType() == Qt::Desktop || w->inherits("QMenu")) continue;
        if (w->objectName().isEmpty() && !w->inherits("QDialog") && !w->inherits("QMainWindow")) continue;
        names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    names.sort();
    return names;
}

// Closes whatever window is shown besides the main window: the modal one first (as its Cancel would).
void CloseOthers(const QWidget* main)
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        else modal->close();
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && !w->isHidden() && !w->inherits("QMenu")) w->close();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (Once()) Clock::SetSpeed(20);
    QCoreApplication::setOrganizationName(QStringLiteral("KQZTGui"));
    QCoreApplication::setApplicationName(QStringLiteral("KQZTGui"));
    InstallEntryKeyGuard();
    InstallAccessibleCaptions();
    RegisterFolderWindows();
    gMainShown = false;
    frmMain window;
    window.Form_Initialize();
    if (!window.Form_Load()) return 1;
    window.show();
    gMainShown = true;
    Settle(2000);

    const double idle = ResidentMb();
    std::printf("%-22s %9s %9s %9s  %-24s  %s\n", "window", "RSS MB", "+MB", "heap MB", "RSS split MB", "closed but alive");
    std::printf("%-22s %9.1f %9s %9.1f  %s\n", "(idle)", idle, "", HeapInUseMb(), qPrintable(Split()));

    // Dialogs run their own loop: this closes them while their opener waits.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &window, [&window] { CloseOthers(&window); });
    closer.start(Once() ? 40 : 400);
    double before = idle;
    for (const QString& name : Forms::Names()) {
        Forms::Run(name, Forms::Action::ShowModeless, &window);
        Settle(600);
        CloseOthers(&window);
        Settle(600);
        const double now = ResidentMb();
        std::printf("%-22s %9.1f %+9.1f %9.1f  %s  %s\n", qPrintable(name), now, now - before, HeapInUseMb(),
                    qPrintable(Split()), qPrintable(AliveWindows(&window).join(QLatin1Char(' '))));
        std::fflush(stdout);
        before = now;
    }
    closer.stop();
    Settle(1000);
    const double end = ResidentMb();
    malloc_trim(0);
    const double trimmed = ResidentMb();
    std::printf("\nidle %.1f MB; after every window %.1f MB (+%.1f); heap in use %.1f MB; after giving free heap back "
                "%.1f MB (+%.1f), %s\n",
                idle, end, end - idle, HeapInUseMb(), trimmed, trimmed - idle, qPrintable(Split()));
    std::printf("alive: %s\n", qPrintable(AliveWindows(&window).join(QLatin1Char(' '))));
    window.hide();
    return 0;
}
