// The front-panel display text window: quoting, padding and the display-text file as plain functions,
// and the window against the fake source.
#include "common/replyof.h"
#include "fakesource/sentat.h"
#include "setuprig.h"

#include "common/privatefolders.h"
#include "common/timescale.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "fakesource/fakesource.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "setup/display_logic.h"
#include "setup/frmDisplayLCD.h"
#include "setup/state.h"
#include "setup/windows.h"
#include "shell/forms.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>

TEST(DisplayLogic, LinesAreSentPaddedToFortyInQuotesWithInnerQuotesDoubled)
{
    const QString blanks28(28, QLatin1Char(' '));
    struct Case {
        int row;
        QString line, sent;
    } cases[] = {
        {1, QStringLiteral("Hello world!"), QStringLiteral("disp:text:loc 1,1;:disp:text \"Hello world!") + blanks28 + QStringLiteral("\"")},
        {8, QString(), QStringLiteral("disp:text:loc 8,1;:disp:text \"") + QString(40, QLatin1Char(' ')) + QStringLiteral("\"")},
        // A quote inside goes out doubled, after the padding to 40.
        {3, QStringLiteral("say \"hi\";:outp on"),
         QStringLiteral("disp:text:loc 3,1;:disp:text \"say \"\"hi\"\";:outp on") + QString(23, QLatin1Char(' ')) + QStringLiteral("\"")},
        {2, QString(40, QLatin1Char('x')), QStringLiteral("disp:text:loc 2,1;:disp:text \"") + QString(40, QLatin1Char('x')) + QStringLiteral("\"")},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayLineCommand(c.row, c.line), c.sent) << c.line.toStdString();
}

TEST(DisplayLogic, ReadBacksLoseTheirQuotesAndKeepFortyCharacters)
{
    EXPECT_EQ(DisplayLineFromReply(QStringLiteral("\"ABC   \"")), QStringLiteral("ABC   "));
    EXPECT_EQ(DisplayLineFromReply(QStringLiteral("\"a \"\"b\"\" c\"")), QStringLiteral("a \"b\" c"));
    EXPECT_EQ(DisplayLineFromReply(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(DisplayLineFromReply(QStringLiteral("\"\"")), QString());
    EXPECT_EQ(DisplayLineFromReply(QString()), std::nullopt);
    EXPECT_EQ(DisplayLineFromReply(QLatin1Char('"') + QString(45, QLatin1Char('y')) + QLatin1Char('"')), QString(40, QLatin1Char('y')));
    // Quoting and unquoting are inverse.
    for (const char* t : {"", "a\"b", "\"\"", "x\"\"\"y"})
        EXPECT_EQ(UnquoteScpiString(QuoteScpiString(QString::fromLatin1(t))), QString::fromLatin1(t)) << t;
}

TEST(DisplayLogic, StateModeAndPaths)
{
    EXPECT_EQ(DisplayStateCommand(0), QStringLiteral("disp:wind:stat 0"));
    EXPECT_EQ(DisplayStateCommand(1), QStringLiteral("disp:wind:stat 1"));
    EXPECT_EQ(DisplayStateFromReply(ReplyOf("0").State()), 0);
    EXPECT_EQ(DisplayStateFromReply(ReplyOf("1").State()), 1);
    EXPECT_EQ(DisplayStateFromReply(ReplyOf(QString()).State()), 1);
    EXPECT_EQ(DisplayModeFromReply(ReplyOf("text").State()), 1);
    EXPECT_EQ(DisplayModeFromReply(ReplyOf("MEAS1").State()), 2);
    EXPECT_EQ(DisplayModeFromReply(ReplyOf("NORM").State()), 0);
    EXPECT_EQ(DisplayModeCommand(2), QStringLiteral("disp:mode meas"));
    EXPECT_EQ(WithTextExtension(QStringLiteral("/tmp/lines")), QStringLiteral("/tmp/lines.txt"));
    EXPECT_EQ(WithTextExtension(QStringLiteral("/tmp/my.dir/lines")), QStringLiteral("/tmp/my.dir/lines.txt"));
    EXPECT_EQ(WithTextExtension(QStringLiteral("/tmp/lines.TXT")), QStringLiteral("/tmp/lines.TXT"));
}

TEST(DisplayLogic, FilesSkipEmptyLinesAndLeaveTheRemainingBoxes)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("text.txt"));
    ASSERT_TRUE(WriteBytes(path, "first\r\n\r\nsecond \xc3\xa9\n\r\n" + QByteArray(45, 'z') + "\r\n"));
    DisplayText boxes;
    for (int i = 0; i < kDisplayLines; ++i) boxes[size_t(i)] = QStringLiteral("old %1").arg(i);
    ASSERT_TRUE(ReadDisplayFile(path, boxes));
    EXPECT_EQ(boxes[0], QStringLiteral("first"));
    EXPECT_EQ(boxes[1], QString::fromUtf8("second \xc3\xa9"));
    EXPECT_EQ(boxes[2], QString(40, QLatin1Char('z')));
    EXPECT_EQ(boxes[3], QStringLiteral("old 3"));
    EXPECT_EQ(boxes[7], QStringLiteral("old 7"));

    // Saved again: the texts without the empty lines, CR LF after each.
    const QString out = dir.file(QStringLiteral("out.txt"));
    DisplayText saved{boxes[0], QString(), boxes[1]};
    ASSERT_TRUE(WriteDisplayFile(out, saved));
    EXPECT_EQ(ReadBytes(out), QByteArray("first\r\nsecond \xc3\xa9\r\n"));

    // More than eight lines: the ninth is ignored.
    QByteArray nine;
    for (int i = 1; i <= 9; ++i) nine += "L" + QByteArray::number(i) + "\r\n";
    ASSERT_TRUE(WriteBytes(path, nine));
    ASSERT_TRUE(ReadDisplayFile(path, boxes));
    EXPECT_EQ(boxes[7], QStringLiteral("L8"));

    // A file of a legacy code page reads as Latin-1.
    ASSERT_TRUE(WriteBytes(path, "caf\xe9\r\n"));
    ASSERT_TRUE(ReadDisplayFile(path, boxes));
    EXPECT_EQ(boxes[0], QString::fromUtf8("caf\xc3\xa9"));

    // A file that cannot be read changes nothing; a file that cannot be written is reported.
    const DisplayText before = boxes;
    QString error;
    EXPECT_FALSE(ReadDisplayFile(dir.file(QStringLiteral("missing.txt")), boxes, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(boxes, before);
    EXPECT_FALSE(WriteDisplayFile(dir.file(QStringLiteral("no/such/folder.txt")), boxes, &error));
}

// ---- The window against the fake source.

class DisplayWindow : public SetupRig {
protected:
    void SetUp() override
    {
        SetupRig::SetUp();
        gDisplayLcd = DisplayLcdState{};
    }
    void TearDown() override
    {
        SetFileDialogResponder(nullptr);
        delete window.data();
        SetupRig::TearDown();
    }
    frmDisplayLCD* Open()
    {
        window = new frmDisplayLCD;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->Form_Load();
        return window.data();
    }
    QStringList StateCommands()
    {
        return Traffic().filter(QStringLiteral("disp:wind:stat"));
    }
    QPointer<frmDisplayLCD> window;
};

TEST_F(DisplayWindow, LoadReadsEightLinesAndActivationMirrorsStateAndMode)
{
    FakeSource& src = Connect(5, 4.4f);
    src.SetValue(QStringLiteral("DISP:TEXT1"), QStringLiteral("Line \"one\""));
    src.SetValue(QStringLiteral("DISP:TEXT8"), QStringLiteral("last"));
    src.SetValue(QStringLiteral("DISP:WIND:STAT"), QStringLiteral("0"));
    src.SetValue(QStringLiteral("DISP:MODE"), QStringLiteral("MEAS"));
    frmDisplayLCD* w = Open();
    QStringList expected;
    for (int n = 1; n <= 8; ++n) expected << QStringLiteral("disp:text:loc %1,1").arg(n) << QStringLiteral("disp:text?");
    EXPECT_EQ(Traffic(16), expected);
    EXPECT_EQ(w->txtLine[0]->text(), QStringLiteral("Line \"one\""));
    EXPECT_EQ(w->txtLine[7]->text(), QStringLiteral("last"));
    EXPECT_EQ(w->txtLine[3]->text(), QString());

    src.ClearLog();
    w->Form_Activate();
    EXPECT_TRUE(w->optDispState[0]->isChecked());
    EXPECT_TRUE(w->optDispMode[2]->isChecked());
    EXPECT_FALSE(w->fraDispText->isEnabled());
    EXPECT_FALSE(w->cmdUpdate->isEnabled());
    // The changed selections send what the source reported.
    EXPECT_EQ(Traffic(4), (QStringList{"disp:wind:stat?", "disp:wind:stat 0", "disp:mode?", "disp:mode meas"}));

    // User text enables the text frame and Update.
    src.SetValue(QStringLiteral("DISP:MODE"), QStringLiteral("TEXT"));
    w->Form_Activate();
    EXPECT_TRUE(w->fraDispText->isEnabled());
    EXPECT_TRUE(w->cmdUpdate->isEnabled());
}

TEST_F(DisplayWindow, UpdateSendsEachLineWholeAQuoteIncluded)
{
    FakeSource& src = Connect(5, 4.4f);
    frmDisplayLCD* w = Open();
    w->txtLine[0]->setText(QStringLiteral("12 chars....")); 
    w->txtLine[1]->setText(QStringLiteral("He said \"go\";:outp on"));
    src.ClearLog();
    w->cmdUpdate_Click();
    const QStringList t = Traffic(8);
    ASSERT_EQ(t.size(), 8);
    EXPECT_EQ(src.Lines()[0], DisplayLineCommand(1, QStringLiteral("12 chars....")));
    EXPECT_EQ(t[1], QStringLiteral("disp:text:loc 2,1;:disp:text \"He said \"\"go\"\";:outp on") + QString(19, QLatin1Char(' ')) + QLatin1Char('"'));
    // The source took the line as text: nothing of it ran as a command.
    EXPECT_EQ(src.Value(QStringLiteral("DISP:TEXT2")), PadDisplayLine(QStringLiteral("He said \"go\";:outp on")));
    EXPECT_EQ(src.Value(QStringLiteral("outp")), QStringLiteral("0"));
    EXPECT_TRUE(src.ErrorQueue().isEmpty()) << src.ErrorQueue().join(QLatin1Char('|')).toStdString();
}

TEST_F(DisplayWindow, FlashTogglesEvery700msAndStopOrClosingLeavesTheDisplayOn)
{
    Clock::SetSpeed(4);
    FakeSource& src = Connect(5, 4.4f);
    for (bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "Stop");
        frmDisplayLCD* w = Open();
        src.ClearLog();
        const SentAt sent;   // the ticks as the program sent them, whenever they came in
        w->cmdFlash_Click();
        EXPECT_EQ(w->cmdFlash->text(), QStringLiteral("Stop"));
        ASSERT_TRUE(src.WaitForLine(QStringLiteral("disp:wind:stat"), 3, 5000));   // real ms
        if (byClosing) w->close();
        else w->cmdFlash_Click();
        EXPECT_EQ(w->cmdFlash->text(), QStringLiteral("Flash"));
        EXPECT_FALSE(w->Flashing());
        // The last state command may still be on its way through the socket.
        WaitUntil([&] {
            const QStringList sent = StateCommands();
            return sent.size() >= 4 && sent.last() == QLatin1String("disp:wind:stat 1");
        }, 20000);
        const QStringList states = StateCommands();
        const QList<qint64> times = sent.All(QStringLiteral("disp:wind:stat"));
        ASSERT_GE(states.size(), 4);
        ASSERT_EQ(times.size(), states.size());
        EXPECT_EQ(states.last(), QStringLiteral("disp:wind:stat 1"));
        // The ticks alternate and go out 700 ms apart on the program clock: never faster on average (a
        // loaded machine may hold one tick back, which shortens the gap after it, not the period).
        qint64 shortest = std::numeric_limits<qint64>::max();
        for (int i = 1; i + 1 < states.size(); ++i) {
            EXPECT_NE(states[i], states[i - 1]);
            shortest = std::min(shortest, times[i] - times[i - 1]);
        }
        const qsizetype ticks = states.size() - 2;   // the gaps of the timer's own ticks
        EXPECT_GE((times[ticks] - times[0]) / ticks, 600);
        EXPECT_LE(shortest, 700 + ScaledMs(700));
        delete w;
    }
}

TEST_F(DisplayWindow, FileMenuAsksBeforeNewAndSavesWithoutANameAsSaveAs)
{
    TempDir dir;
    frmDisplayLCD* w = Open();   // simulation: the boxes stay empty
    for (QLineEdit* e : w->txtLine) EXPECT_TRUE(e->text().isEmpty());
    w->txtLine[0]->setText(QStringLiteral("alpha"));
    w->txtLine[2]->setText(QStringLiteral("gamma"));

    QList<FileDialogRequest> dialogs;
    SetFileDialogResponder([&](const FileDialogRequest& r) -> std::optional<QString> {
        dialogs << r;
        return dir.file(QStringLiteral("panel"));
    });
    w->mnuFSave_Click();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Save Text File As..."));
    EXPECT_EQ(w->FileName(), dir.file(QStringLiteral("panel.txt")));
    EXPECT_EQ(ReadBytes(w->FileName()), QByteArray("alpha\r\ngamma\r\n"));

    // Save As onto the existing file: No keeps it.
    w->txtLine[0]->setText(QStringLiteral("changed"));
    SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = vbNo; return a; });
    w->mnuFSAs_Click();
    EXPECT_EQ(MsgBoxPrompts().value(0), QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"));
    EXPECT_EQ(ReadBytes(w->FileName()), QByteArray("alpha\r\ngamma\r\n"));

    // New asks; No keeps the lines, Yes empties them and the file name.
    ClearMsgBoxLog();
    w->mnuFNew_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("This action will delete all entries.\r\nAre you sure you want to proceed?"));
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(w->txtLine[0]->text(), QStringLiteral("changed"));
    SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = vbYes; return a; });
    w->mnuFNew_Click();
    for (QLineEdit* e : w->txtLine) EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(w->FileName().isEmpty());

    // Open a path without a dot: the ".txt" file is read.
    w->mnuFOpen_Click();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Open Text File..."));
    EXPECT_EQ(w->txtLine[0]->text(), QStringLiteral("alpha"));
    EXPECT_EQ(w->txtLine[1]->text(), QStringLiteral("gamma"));
    EXPECT_EQ(w->FileName(), dir.file(QStringLiteral("panel.txt")));

    // A cancelled dialog ends the command silently.
    ClearMsgBoxLog();
    SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
    w->mnuFOpen_Click();
    EXPECT_TRUE(MsgBoxLog().isEmpty());

    EXPECT_WINDOW_OK(w);
    SaveWindowImage(w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmDisplayLCD.png")));
}

TEST_F(DisplayWindow, TheOpenerLoadsOnceAndShowsTheSameWindow)
{
    Forms::Clear();
    RegisterSetupWindows();
    ASSERT_TRUE(Forms::Run(QStringLiteral("frmDisplayLCD"), Forms::Action::ShowModeless));
    window = Forms::frmDisplayLCDLoaded();
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->isHidden());
    window->txtLine[0]->setText(QStringLiteral("kept"));
    ASSERT_TRUE(Forms::Run(QStringLiteral("frmDisplayLCD"), Forms::Action::ShowModeless));
    EXPECT_EQ(Forms::frmDisplayLCDLoaded(), window.data());
    EXPECT_EQ(window->txtLine[0]->text(), QStringLiteral("kept"));
    Forms::Clear();
}
