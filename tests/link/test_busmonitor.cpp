// The bus monitor: the list the exchange feeds, its window, and the trace file.
#include "common/qtprinters.h"
#include "io/programreset.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "shell/frmViewer.h"
#include "core/globals.h"
#include "shell/tracefile.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QRegularExpression>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {
class BusMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        BusMonitor::Instance().Reset();
        gAppTitle = QStringLiteral("KQ GUI");
        gAppVersion = QStringLiteral("Version 1.0.0");
        gModelName = QStringLiteral("3000iX");
        gSerialNumber = QStringLiteral("12345");
        gFirmwareRevNum = 4.4;
        ClearMsgBoxLog();
    }
    void TearDown() override
    {
        // The next test starts without a window left from this one (also one unloaded and not yet gone).
        if (Forms::frmViewerLoaded()) delete Forms::frmViewer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetFileDialogResponder(nullptr);
        SetMsgBoxResponder(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    // Answers the next save dialog with `path` and records what it was asked.
    void AnswerSaveDialog(const QString& path)
    {
        SetFileDialogResponder([this, path](const FileDialogRequest& r) -> std::optional<QString> {
            lastRequest = r;
            return path;
        });
    }
    FileDialogRequest lastRequest;
    TempDir dir;
};

QStringList FileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromLocal8Bit(f.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}
} // namespace

TEST_F(BusMonitorTest, OpeningSwitchesLoggingOnAndCloseButtonOff)
{
    Forms::ShowBusMonitor();
    frmViewer* w = Forms::frmViewer();
    EXPECT_TRUE(gLogCommands);
    EXPECT_TRUE(gLogResponses);
    EXPECT_TRUE(w->mnuViewCommands->isChecked());
    EXPECT_TRUE(w->mnuViewResponses->isChecked());
    w->cmdClose->click();
    EXPECT_FALSE(gLogCommands);
    EXPECT_FALSE(gLogResponses);
    EXPECT_FALSE(Forms::frmViewerLoaded());
}

TEST_F(BusMonitorTest, ListsCommandsAndRepliesAsEnabled)
{
    frmViewer* w = Forms::frmViewer();
    QueryCommand(0, QStringLiteral("*idn?"), 2);   // simulation: the query and an empty reply
    SendCommand(0, QStringLiteral("outp on"));
    EXPECT_EQ(BusMonitor::Instance().Lines(), (QStringList{"*idn?", "<-- ", "outp on"}));
    ASSERT_EQ(w->lstCommands->count(), 3);
    EXPECT_EQ(w->lstCommands->currentRow(), 2);   // the last line is selected
    w->mnuViewResponses->trigger();
    EXPECT_FALSE(gLogResponses);
    QueryCommand(0, QStringLiteral("meas:volt?"), 2);
    EXPECT_EQ(BusMonitor::Instance().Lines().last(), QStringLiteral("meas:volt?"));
    w->mnuEditClear->trigger();
    EXPECT_EQ(w->lstCommands->count(), 0);
}

TEST_F(BusMonitorTest, FileCloseKeepsLoggingAndTheNextLineReloadsTheWindowHidden)
{
    Forms::ShowBusMonitor();
    SendCommand(0, QStringLiteral("outp on"));
    Forms::frmViewer()->mnuFileClose->trigger();
    EXPECT_FALSE(Forms::frmViewerLoaded());
    EXPECT_TRUE(gLogCommands);
    SendCommand(0, QStringLiteral("outp off"));
    ASSERT_TRUE(Forms::frmViewerLoaded());
    EXPECT_TRUE(Forms::frmViewer()->isHidden());
    EXPECT_EQ(BusMonitor::Instance().Lines(), QStringList{"outp off"});
    EXPECT_EQ(Forms::frmViewer()->lstCommands->count(), 1);
}

TEST_F(BusMonitorTest, AShownMonitorTakesABurstOfLinesWholeAtItsNextRefresh)
{
    Forms::ShowBusMonitor();
    frmViewer* w = Forms::frmViewer();
    // A chunked download's lines: the header and 32 chunks of 32 points, some hundreds of characters long.
    QString chunk;
    for (int i = 0; i < 32; ++i) chunk += QStringLiteral(",-0.7071");
    QStringList sent{QStringLiteral("TRAC:DATA WAVE1 ")};
    for (int k = 0; k < 32; ++k) sent << chunk;
    for (const QString& line : sent) LogBusCommand(line);
    EXPECT_EQ(BusMonitor::Instance().Lines(), sent);
    ASSERT_TRUE(WaitUntil([&] { return w->lstCommands->count() == sent.size(); }, 2000));
    QStringList shown;
    for (int i = 0; i < w->lstCommands->count(); ++i) shown << w->lstCommands->item(i)->text();
    EXPECT_EQ(shown, sent);
    // The last line selected and in view, and the longest one can be scrolled into view whole.
    EXPECT_EQ(w->lstCommands->currentRow(), sent.size() - 1);
    EXPECT_TRUE(w->lstCommands->viewport()->rect().intersects(w->lstCommands->visualItemRect(w->lstCommands->item(sent.size() - 1))));
    const int longest = w->lstCommands->fontMetrics().horizontalAdvance(chunk);
    EXPECT_GE(w->lstCommands->horizontalScrollBar()->maximum() + w->lstCommands->viewport()->width(), longest);
    if (!qEnvironmentVariableIsEmpty("KQZT_RENDER_DIR"))
        SaveWindowImage(w, qEnvironmentVariable("KQZT_RENDER_DIR") + QStringLiteral("/frmViewer_burst.png"));
    // Lines that come while it is hidden are in it at once.
    w->hide();
    LogBusCommand(QStringLiteral("outp off"));
    EXPECT_EQ(w->lstCommands->count(), sent.size() + 1);
    EXPECT_EQ(w->lstCommands->currentRow(), sent.size());
}

TEST_F(BusMonitorTest, ListIsClearedBeyond32700Lines)
{
    gLogCommands = gLogResponses = true;
    for (int i = 0; i <= BusMonitor::kMaxLines; ++i) BusMonitor::Instance().AddLine(QStringLiteral("x"));
    SendCommand(0, QStringLiteral("outp on"));   // SendCommand's own line does not clear
    EXPECT_EQ(BusMonitor::Instance().Count(), BusMonitor::kMaxLines + 2);
    QueryCommand(0, QStringLiteral("*opc?"), 2);
    EXPECT_EQ(BusMonitor::Instance().Lines(), (QStringList{"*opc?", "<-- "}));
}

TEST_F(BusMonitorTest, TraceFileHeaderAndModes)
{
    gLogCommands = gLogResponses = true;
    BusMonitor& m = BusMonitor::Instance();
    for (const char* line : {"*idn?", "<-- KORVANTH,KQ3000iX,12345,REV 4.40", "outp on", "*esr?", "<-- 0"})
        m.AddLine(QString::fromLatin1(line));
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 1));
    const QStringList all = TraceFileText(m.Lines(), TraceAll, when).split(QStringLiteral("\r\n"));
    EXPECT_EQ(all.value(0), QStringLiteral("KQ GUI        Version 1.0.0"));
    EXPECT_EQ(all.value(1), QStringLiteral("Model = 3000iX, S/N = 12345, FW = 4.4"));
    EXPECT_EQ(all.value(2), QStringLiteral("03-07-2026    09:05:01      Command Trace"));
    EXPECT_EQ(all.size(), 3 + 5 + 1);
    const QStringList replies = TraceFileText(m.Lines(), TraceResponses, when).split(QStringLiteral("\r\n"));
    EXPECT_EQ(replies.value(2), QStringLiteral("03-07-2026    09:05:01      Command Trace - response data only"));
    EXPECT_EQ(replies.mid(3), (QStringList{"<-- KORVANTH,KQ3000iX,12345,REV 4.40", "<-- 0", ""}));
    const QStringList commands = TraceFileText(m.Lines(), TraceCommands, when).split(QStringLiteral("\r\n"));
    EXPECT_EQ(commands.value(2), QStringLiteral("03-07-2026    09:05:01      Command Trace - command output only"));
    EXPECT_EQ(commands.mid(3), (QStringList{"*idn?", "outp on", "*esr?", ""}));

    // A title that fills its zone moves the version to the next one; the firmware takes the locale's comma.
    gAppTitle = QStringLiteral("ABCDEFGHIJKLMN");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = TraceFileText({}, TraceAll, when).split(QStringLiteral("\r\n"));
    EXPECT_EQ(german.value(0), QStringLiteral("ABCDEFGHIJKLMN              Version 1.0.0"));
    EXPECT_EQ(german.value(1), QStringLiteral("Model = 3000iX, S/N = 12345, FW = 4,4"));
}

TEST_F(BusMonitorTest, SaveFromTheWindowWritesTheChosenMode)
{
    frmViewer* w = Forms::frmViewer();
    SendCommand(0, QStringLiteral("outp on"));
    QueryCommand(0, QStringLiteral("*opc?"), 2);
    AnswerSaveDialog(dir.file(QStringLiteral("trace")));
    w->mnuFileSaveResponses->trigger();
    EXPECT_EQ(lastRequest.title, QStringLiteral("Save Command Trace As ..."));
    EXPECT_EQ(lastRequest.defaultName, QStringLiteral("*.txt"));
    EXPECT_EQ(lastRequest.filter, QStringLiteral("ZQgui32 Command Trace (*.txt)|*.TXT|All Files (*.*)|*.*"));
    const QString saved = dir.file(QStringLiteral("trace.txt"));   // ".txt" appended
    const QStringList lines = FileLines(saved);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].contains(QRegularExpression(QStringLiteral(
        "^\\d\\d-\\d\\d-\\d{4}    \\d\\d:\\d\\d:\\d\\d      Command Trace - response data only$"))));
    EXPECT_EQ(lines[3], QStringLiteral("<-- "));
    EXPECT_EQ(w->LastTraceName(), saved);

    // The next save offers the last name; a name with a "." keeps it.
    AnswerSaveDialog(dir.file(QStringLiteral("trace.log")));
    w->mnuFileSaveCommands->trigger();
    EXPECT_EQ(lastRequest.defaultName, saved);
    EXPECT_EQ(FileLines(dir.file(QStringLiteral("trace.log"))).mid(3), (QStringList{"outp on", "*opc?"}));
}

TEST_F(BusMonitorTest, OverwriteIsAskedWithNoAsDefault)
{
    const QString path = dir.file(QStringLiteral("old.txt"));
    ASSERT_TRUE(WriteText(path, QStringLiteral("keep me")));
    gLogCommands = true;
    SendCommand(0, QStringLiteral("outp on"));
    AnswerSaveDialog(path);
    SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{vbNo, {}, false}; });
    frmViewer* w = Forms::frmViewer();
    w->mnuFileSaveAll->trigger();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, path + QStringLiteral(" already exists.\r\nDo you want to overwrite this file?"));
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(MsgBoxLog()[0].title, QStringLiteral("KQ GUI"));
    EXPECT_EQ(ReadText(path), QStringLiteral("keep me"));
    SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{vbYes, {}, false}; });
    w->mnuFileSaveAll->trigger();
    EXPECT_TRUE(ReadText(path).startsWith(QStringLiteral("KQ GUI")));
}

TEST_F(BusMonitorTest, CancelledSaveWritesNothing)
{
    SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
    frmViewer* w = Forms::frmViewer();
    w->mnuFileSaveAll->trigger();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(w->LastTraceName().isEmpty());
}

TEST_F(BusMonitorTest, CopySelectionJoinsSelectedLinesInOrder)
{
    frmViewer* w = Forms::frmViewer();
    for (const char* line : {"a", "b", "c"}) BusMonitor::Instance().AddLine(QString::fromLatin1(line));
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    w->lstCommands->clearSelection();
    w->mnuEditCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    w->lstCommands->item(2)->setSelected(true);
    w->lstCommands->item(0)->setSelected(true);
    w->mnuEditCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\r\nc\r\n"));
}
