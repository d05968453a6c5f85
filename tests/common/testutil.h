#pragma once
// Small helpers shared by the tests.
#include "platform/events/clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QProcessEnvironment;

// Runs the running test again in a process of its own with the environment `env` and reports what that
// run found as this test's result: its failures, or that it did not start or end within `limitMs` (of the
// test clock); `where` names the run in those messages ("on the larger screen").
void RunThisTestAgain(const QProcessEnvironment& env, const QString& where, int limitMs);

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    QString path() const { return mPath; }
    QString file(const QString& name) const { return mPath + QLatin1Char('/') + name; }
private:
    QString mPath;
};

// Reads a whole file as UTF-8 text (empty when it cannot be read).
QString ReadText(const QString& path);
// Writes a whole file (creating it); returns false on failure.
bool WriteText(const QString& path, const QString& text);
// Reads a whole file's bytes (empty when it cannot be read).
QByteArray ReadBytes(const QString& path);
// Writes a whole file's bytes (creating or truncating it); returns false on failure.
bool WriteBytes(const QString& path, const QByteArray& bytes);

// Switches the C library and Qt's default locale to German (decimal comma) for the guard's lifetime,
// then back to "C".
struct GermanLocale {
    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
};

// The prompts of every message box shown since the log was last cleared, in order.
QStringList LoggedPrompts();

// A zip archive at `path` holding `parts` (name -> bytes) in this order, each compressed at the fastest
// level; false when it cannot be written. A NUL in a name is written as it stands (the archive writer
// would end the name there).
bool WriteZipArchive(const QString& path, const QList<QPair<QString, QByteArray>>& parts);

// How far the process's resident memory rose at its peak from the guard's making (which starts the peak
// anew) to now; -1 where the system does not say.
class PeakMemoryGrowth {
public:
    PeakMemoryGrowth();
    qint64 bytes() const;
private:
    qint64 mStart = 0;
};

// Serves the event loop from its top, with no wait of the program below (WaitDepth() is 0 in what it
// runs), until `done()` holds, at most `realMs` real milliseconds stretched by the test clock's factor: for
// what the program does only from the top of the loop. False when `done()` did not come to hold.
bool ServeEventsUntil(const std::function<bool()>& done, int realMs);

// Waits (on the program's clock) until a window that deletes itself when closed has gone. Its deletion,
// once it has closed, is carried out here: Qt holds a deletion back while an event loop of the level it
// was asked from still runs, and the test's own wait may be such a loop.
template <typename W> bool WaitUntilGone(const QPointer<W>& w, double timeoutMs)
{
    return WaitUntil(
        [&] {
            if (w && !w->isVisible()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.isNull();
        },
        timeoutMs);
}
