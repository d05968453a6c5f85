#include "common/testutil.h"

#include "common/timescale.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>
#include <clocale>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

TempDir::TempDir()
{
    mPath = QDir::tempPath() + QStringLiteral("/kqzt-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(mPath);
}

TempDir::~TempDir() { QDir(mPath).removeRecursively(); }

QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool WriteText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(text.toUtf8()) >= 0;
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

GermanLocale::GermanLocale()
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

GermanLocale::~GermanLocale()
{
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

QStringList LoggedPrompts()
{
    QStringList prompts;
    for (const MsgBoxRequest& r : MsgBoxLog()) prompts << r.prompt;
    return prompts;
}

bool WriteZipArchive(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    // A name with a NUL is written with a byte 1 in its place, then set right in the archive's two headers
    // of the name (neither is in a checksum).
    const QChar stand(1);
    QList<QPair<QByteArray, QByteArray>> names;
    {
        QuaZip zip(path);
        if (!zip.open(QuaZip::mdCreate)) return false;
        for (const auto& [name, bytes] : parts) {
            QString written = name;
            if (name.contains(QChar(0))) {
                written.replace(QChar(0), stand);
                const QByteArray placeholder = written.toUtf8();
                names << qMakePair(placeholder, name.toUtf8());
            }
            QuaZipFile f(&zip);
            if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(written), nullptr, 0, Z_DEFLATED, 1) || f.write(bytes) != bytes.size())
                return false;
            f.close();
        }
        zip.close();
        if (zip.getZipError() != 0) return false;
    }
    if (names.isEmpty()) return true;
    QByteArray archive = ReadBytes(path);
    for (const auto& [placeholder, raw] : names) {
        if (archive.count(placeholder) != 2) return false;
        archive.replace(placeholder, raw);
    }
    return WriteBytes(path, archive);
}

namespace {
// A memory figure of the process in bytes ("VmRSS:" now, "VmHWM:" the most since the peak was reset); 0
// where the system does not say.
qint64 ProcessStatusBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
} // namespace

PeakMemoryGrowth::PeakMemoryGrowth() : mStart(ProcessStatusBytes("VmRSS:"))
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

qint64 PeakMemoryGrowth::bytes() const
{
    const qint64 peak = ProcessStatusBytes("VmHWM:");
    return mStart > 0 && peak > 0 ? peak - mStart : -1;
}

bool ServeEventsUntil(const std::function<bool()>& done, int realMs)
{
    QElapsedTimer spent;
    spent.start();
    while (!done()) {
        if (spent.elapsed() > ScaledMs(realMs)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void RunThisTestAgain(const QProcessEnvironment& env, const QString& where, int limitMs)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromLatin1(test->test_suite_name()) + u'.' + QString::fromLatin1(test->name());
    QProcess self;
    self.setProcessEnvironment(env);
    self.setProcessChannelMode(QProcess::MergedChannels);
    self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (!self.waitForStarted(ScaledMs(10000))) {
        ADD_FAILURE() << "the test did not start " << where.toStdString();
        return;
    }
    const bool finished = self.waitForFinished(ScaledMs(limitMs));
    const QString output = QString::fromLocal8Bit(self.readAll());
    if (!finished) {
        self.kill();
        self.waitForFinished(5000);
    }
    EXPECT_TRUE(finished) << "the test " << where.toStdString() << " did not end in time:\n" << output.toStdString();
    EXPECT_EQ(self.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(self.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
