// A transient list run from its file in the program that links every library: the list editor's Load,
// Start and OK, as the operator drives them. Types of other modules that share a name with the list's
// (the switching transients' table and runner among them) are linked into this same program, so a clash
// of their definitions shows here as a wrong run or a crash.
#include "common/testutil.h"
#include "transients/transrow.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "transients/frmTrans.h"
#include "transients/trans_file.h"
#include "transients/transfixture.h"
#include "transients/transwin_logic.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace translist_program {

class TransientListProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTransientProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        SetTransientSourceLimits();
        gSeries = QStringLiteral("KQ");
        gOutputOn = 1;
        Clock::SetSpeed(20);
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            prompts << r.prompt;
            MsgBoxAnswer a;
            a.button = vbOK;
            return a;
        });
        SetFileDialogResponder([this](const FileDialogRequest&) -> std::optional<QString> { return chosen; });
        SetDefaultTransientListPath(dir.file(QStringLiteral("KQZTGui.dtl")));
    }
    void TearDown() override
    {
        SetMsgBoxResponder({});
        SetFileDialogResponder({});
        SetDefaultTransientListPath(QString());
        Forms::Clear();
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }

    TempDir dir;
    QString chosen = dir.file(QStringLiteral("sag.tls"));
    QStringList prompts;
    FakeLink link;
};

TEST_F(TransientListProgram, ARunFromAListFileEndsCompletedAndTheEditorCloses)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    // The operator's list file, saved by the editor.
    {
        frmTrans w;
        FillTransientRow(w, 1, QStringLiteral("V Step"), QStringLiteral("0.5"), QStringLiteral("100"));
        FillTransientRow(w, 2, QStringLiteral("V Drop"), QStringLiteral("0.1"));
        w.optMode[0]->click();
        w.cmdSave->click();
        w.cmdCancel->click();
    }
    ASSERT_TRUE(QFile::exists(chosen));

    // Twice: the second run starts from the window the first left (its list, its tables).
    auto* w = new frmTrans;
    QPointer<frmTrans> guard(w);
    w->show();
    w->cmdClear->click();
    w->cmdLoad->click();
    ASSERT_EQ(w->grdRegs->text(1, ColType), QStringLiteral("V Step"));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        link.Source().ClearLog();
        prompts.clear();
        w->cmdStart->click();
        ASSERT_FALSE(guard.isNull());
        EXPECT_EQ(w->StatusBar1->currentMessage(), QStringLiteral("Transient execution completed"));
        EXPECT_FALSE(w->Running());
        EXPECT_TRUE(w->cmdStart->isEnabled());
        // The list went out, and the run's restore after it (which may still be on its way through the socket).
        link.Source().WaitForLine(QStringLiteral("FREQ:MODE FIX"));
        QStringList lines;
        for (const FakeLogEntry& e : link.Source().Log()) lines << e.text().trimmed().toUpper();
        EXPECT_TRUE(lines.join(QLatin1Char(';')).contains(QStringLiteral("FREQ:MODE FIX"))) << lines.join(';').toStdString();
        for (const QString& p : prompts) EXPECT_FALSE(p.contains(QStringLiteral("rror"))) << p.toStdString();
    }
    w->cmdOK->click();
    EXPECT_EQ(gDialogResult, 1);
    delete guard.data();
    // The program goes on: the editor opens again with the list it kept.
    frmTrans again;
    EXPECT_EQ(again.grdRegs->text(1, ColType), QStringLiteral("V Step"));
    again.cmdCancel->click();
}

} // namespace translist_program
