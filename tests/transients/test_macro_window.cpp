#include "transients/frmMacro.h"
#include "io/programreset.h"

#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "io/lostlink.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "common/timescale.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QLineEdit>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MacroWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ClearMsgBoxLog();
        w = new frmMacro;
    }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        SetFileDialogResponder(nullptr);
        if (w) { w->setAttribute(Qt::WA_DeleteOnClose, false); delete w.data(); }
    }
    QStringList Entries() const
    {
        QStringList out;
        for (int i = 0; i < w->lstMacro->count(); ++i) out << w->lstMacro->item(i)->text();
        return out;
    }
    QPointer<frmMacro> w;
};

TEST_F(MacroWindow, PassesTheWindowCheck)
{
    EXPECT_WINDOW_OK(w.data());
    w->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmMacro.png")));
}

TEST_F(MacroWindow, EditingTable)
{
    w->mnuEInsert_Click();
    EXPECT_EQ(Entries(), QStringList{"new entry"});
    EXPECT_EQ(w->lstMacro->currentRow(), 0);
    w->lstMacro->item(0)->setText("a");
    w->lstMacro->addItems({"b", "c"});
    w->lstMacro->setCurrentRow(2);
    w->mnuEInsert_Click();
    EXPECT_EQ(Entries(), (QStringList{"a", "b", "new entry", "c"}));
    w->lstMacro->setCurrentRow(3);
    w->mnuEDelete_Click();
    EXPECT_EQ(w->lstMacro->currentRow(), 2);
    w->cmdMoveUp_Click();
    EXPECT_EQ(Entries(), (QStringList{"a", "new entry", "b"}));
    EXPECT_EQ(w->lstMacro->currentRow(), 1);
    w->cmdMoveDown_Click();
    w->cmdMoveDown_Click();   // already last: nothing
    EXPECT_EQ(Entries(), (QStringList{"a", "b", "new entry"}));
    w->lstMacro->setCurrentRow(0);
    w->mnuECopy_Click();
    w->lstMacro->setCurrentRow(2);
    w->mnuEPaste_Click();
    EXPECT_EQ(Entries(), (QStringList{"a", "b", "a"}));
    w->txtEditLine->setText("volt 5");
    QTest::keyClick(w->txtEditLine, Qt::Key_Return);
    EXPECT_EQ(Entries(), (QStringList{"a", "b", "volt 5"}));
    EXPECT_TRUE(w->changed());
}

TEST_F(MacroWindow, FailedLoadAndSaveChangeNothing)
{
    QTemporaryDir dir;
    w->lstMacro->addItems({"x"});
    w->mnuEInsert_Click();
    EXPECT_FALSE(w->LoadMacroFile(dir.filePath("missing.txt")));
    EXPECT_EQ(Entries(), (QStringList{"new entry", "x"}));
    EXPECT_TRUE(w->changed());
    // a failed save keeps the changed flag, and the closing save that fails keeps the window
    SetFileDialogResponder([&](const FileDialogRequest&) { return std::optional<QString>(dir.path() + "/sub.d"); });
    QDir().mkdir(dir.path() + "/sub.d");
    SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer a; a.button = vbYes; return a; });
    EXPECT_FALSE(w->mnuFSAs_Click());
    EXPECT_TRUE(w->changed());
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w);
    // a good save closes
    SetFileDialogResponder([&](const FileDialogRequest&) { return std::optional<QString>(dir.filePath("good")); });
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w->macroFileName(), dir.filePath("good.txt"));
    QFile f(dir.filePath("good.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new entry\r\nx\r\n"));
}

// Edit hands the macro file to a text editor as its argument: the file is neither run nor sent. The
// editor is a stand-in on the PATH that writes down what it was started with.
TEST_F(MacroWindow, EditStartsTheTextEditorOnTheFileAndSendsNothing)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().ClearLog();
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString argsFile = dir.filePath("editor-args");
    {
        QFile editor(bin + "/gedit");
        ASSERT_TRUE(editor.open(QIODevice::WriteOnly));
        editor.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && /bin/mv '%1.part' '%1'\n")
                         .arg(argsFile).toLocal8Bit());
        editor.close();
        editor.setPermissions(editor.permissions() | QFileDevice::ExeOwner);
    }
    const QString macro = dir.filePath("outp on;run.txt");
    {
        QFile f(macro);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("OUTP ON\r\n#DELAY 0.01\r\n");
    }
    const QByteArray savedPath = qgetenv("PATH");
    const QString emptyBin = dir.filePath("empty");
    ASSERT_TRUE(QDir().mkpath(emptyBin));
    auto statusShows = [&](const QString& text) {
        for (const QLabel* l : w->findChildren<QLabel*>())
            if (l->text() == text) return true;
        return false;
    };

    // Opened through File, Open: Edit starts the editor with the file as its only argument.
    SetFileDialogResponder([&](const FileDialogRequest&) { return std::optional<QString>(macro); });
    w->mnuFOpen_Click();
    ASSERT_EQ(w->macroFileName(), macro);
    qputenv("PATH", bin.toLocal8Bit());
    w->mnuENotepad_Click();
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(argsFile) && t.elapsed() < ScaledMs(5000)) QTest::qWait(20);
    QFile args(argsFile);
    const bool started = args.open(QIODevice::ReadOnly);
    const QByteArray argv = started ? args.readAll() : QByteArray();
    const bool openShown = statusShows("Macro file open for editing. Use File, Open to reload after editing.");

    // No editor on the PATH: the window says so, and still nothing goes out.
    qputenv("PATH", emptyBin.toLocal8Bit());
    w->mnuENotepad_Click();
    const bool noEditorShown = statusShows("No text editor found");
    qputenv("PATH", savedPath);

    ASSERT_TRUE(started) << "the editor was not started within 5 s";
    EXPECT_EQ(argv, macro.toLocal8Bit() + '\n');
    EXPECT_TRUE(openShown);
    EXPECT_TRUE(noEditorShown);
    EXPECT_EQ(Entries(), (QStringList{"OUTP ON", "#DELAY 0.01"}));
    EXPECT_TRUE(link.Source().Lines().isEmpty()) << link.Source().Lines().join(" | ").toStdString();
}

// A run the source stops answering: the status names the lost source and the way back, whole in the
// window; the response shows no reply.
TEST_F(MacroWindow, ALostSourceIsNamedWholeInTheWindow)
{
    FakeLink link;
    gCmdDelay = 1;
    gLanRecDelay = 1;
    gLanTimeout = 1000;
    Clock::SetSpeed(20);
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.silentAt = "volt?";
    link.Source().SetFaults(f);
    w->lstMacro->addItems({"volt?", "volt 1"});
    w->lstMacro->setCurrentRow(0);
    w->cmdRun_Click();
    const QString lost = QStringLiteral("ERROR: Source lost: no reply from the source to \"volt?\". ") + QLatin1String(kWayBackText);
    EXPECT_EQ(w->lblRespData->text(), QString());
    const QList<QLabel*> labels = w->statusBar()->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels[0]->text(), lost);
    EXPECT_WINDOW_OK(w.data());
    w->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmMacro_lost.png")));
    Clock::SetSpeed(1);
}

TEST_F(MacroWindow, ClosingDuringARunAbortsAndClosesAfterIt)
{
    w->lstMacro->addItems({"#DELAY 0.01", "#DELAY 0.01", "#DELAY 0.01"});
    w->chkLoop->setChecked(true);
    w->lstMacro->setCurrentRow(0);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    bool closedDuringRun = true;
    QTimer::singleShot(30, w, [&] { closedDuringRun = w->close(); });
    w->cmdRun_Click();
    EXPECT_FALSE(closedDuringRun);
    EXPECT_FALSE(w->running());
    EXPECT_FALSE(w->isVisible());
}

} // namespace
