#include "common/gridkeys.h"
#include "common/openlist.h"
#include "io/programreset.h"
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "waveforms/frmHarmgen.h"
#include "waveforms/windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class HarmgenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gAppTitle = "KQ GUI";
        gCmdDelay = 1;
        gVoltRange = RangeLow;
        gVacLowMax = 150;
        gVacHighMax = 300;
        gWaveCount = 5;
        gWaveNames[0] = "SINEWAVE";
        gWaveNames[1] = "SQUARE";
        gWaveNames[2] = "CLIPSINE";
        gWaveNames[3] = "";
        gWaveNames[4] = "USER1";
        Clock::SetSpeed(20);
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ClearMsgBoxLog();
        SetMsgBoxResponder([this](const MsgBoxRequest&) {
            MsgBoxAnswer a;
            a.button = answer;
            return a;
        });
        SetFileDialogResponder([this](const FileDialogRequest& r) -> std::optional<QString> {
            dialogs << r;
            return chosen;
        });
    }
    void TearDown() override
    {
        delete w;
        SetMsgBoxResponder(nullptr);
        SetFileDialogResponder(nullptr);
        ResetInterfaceObjects();
        QDir::setCurrent(oldDir);
        Clock::SetSpeed(1);
    }
    frmHarmgen* Open()
    {
        w = new frmHarmgen;
        return w;
    }
    QString LastSave() const { return dir.file("lastsave.$$$"); }

    TempDir dir;
    QString oldDir;
    int answer = vbYes;
    std::optional<QString> chosen;
    QList<FileDialogRequest> dialogs;
    QPointer<frmHarmgen> w;
};

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(HarmgenTest, OpensWithoutLastSaveOnTheFundamental)
{
    Open();
    EXPECT_EQ(w->windowTitle(), "Harmonics Generation");
    EXPECT_EQ(w->grdOdd->text(0, 1), "Ampl(%)");
    EXPECT_EQ(w->grdEven->text(25, 0), "50");
    EXPECT_EQ(w->grdOdd->text(25, 0), "49");
    EXPECT_EQ(w->grdOdd->text(1, 0), "Fund");
    EXPECT_EQ(w->grdOdd->value(1, 1), 100.0);
    EXPECT_FLOAT_EQ(w->PeakVoltage, 212.13203f);
    EXPECT_EQ(w->HarmonicWave[256], w->PeakVoltage);
    EXPECT_TRUE(w->Pego1->title().startsWith("Vrms = 15") || w->Pego1->title().startsWith("Vrms = 149.99"))
        << qPrintable(w->Pego1->title());
    EXPECT_TRUE(w->Pego1->title().endsWith(" V"));
    EXPECT_EQ(w->fraPreview->title(), "Preview Waveform: ");
    EXPECT_TRUE(w->cmdTransfer->isEnabled());
    EXPECT_FALSE(w->cmdPreview->isEnabled());
    EXPECT_EQ(w->cmbWaveform->count(), 3);
    EXPECT_EQ(w->cmbWaveform->itemText(0), ">EMPTY<");
    EXPECT_EQ(w->RegisterName, "");
    EXPECT_TRUE(w->chkDisableProtection->isHidden());
    EXPECT_EQ(w->statusBar()->currentMessage(), "Processing of table data completed");
    EXPECT_TRUE(MsgBoxLog().isEmpty());

    EXPECT_WINDOW_OK(w.data());
    w->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmHarmgen.png")));
    w->optView_Click(1);
    QApplication::processEvents();
    w->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmHarmgen-bars.png")));
    w->resize(900, 700);
    QApplication::processEvents();
    w->grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmHarmgen-big.png")));
    EXPECT_EQ(w->Pego1->value(0, 0), 100.0);
}

TEST_F(HarmgenTest, OpensWithLastSaveAndTheFirstRegistersName)
{
    gWaveNames[3] = "FIRST";
    HarmonicTable t;
    t[0] = {"60.00", "", "30.00", "90.00"};
    t[2] = {"10.00", "-45.00", "", ""};
    ASSERT_TRUE(WriteHwvFile(LastSave(), t));
    Open();
    EXPECT_EQ(w->grdOdd->text(1, 1), "60.00");   // no minimum for the stored table
    EXPECT_EQ(w->grdEven->text(1, 2), "90.00");
    EXPECT_EQ(w->grdOdd->text(3, 2), "-45.00");
    EXPECT_EQ(w->fraPreview->title(), "Preview Waveform: LASTSAVE");
    EXPECT_EQ(w->RegisterName, "FIRST");
}

TEST_F(HarmgenTest, DamagedLastSaveIsReportedAndTheWindowStillSetsUp)
{
    QByteArray records;
    for (int r = 0; r < 24; ++r) records += "\"50\",\"\",\"\",\"\"\r\n";
    QFile f(LastSave());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(records);
    f.close();
    Open();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "Input past end of file");
    EXPECT_EQ(w->grdOdd->value(24, 1), 50.0);
    EXPECT_EQ(w->cmbWaveform->count(), 3);
    EXPECT_TRUE(w->cmdTransfer->isEnabled());
}

TEST_F(HarmgenTest, NoUserRegisterSelectsNothing)
{
    gWaveCount = 2;
    Open();
    EXPECT_EQ(w->cmbWaveform->count(), 0);
    EXPECT_EQ(w->cmbWaveform->currentIndex(), -1);
    EXPECT_EQ(w->RegisterName, "");
}

TEST_F(HarmgenTest, ProtectionDisabledSendsTheCommandTwiceAndActivationFollowsTheFlag)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gArbRestriction = true;
    Open();
    ASSERT_TRUE(link.Source().WaitForLines(2));
    EXPECT_EQ(link.Source().Lines(), (QStringList{"trac:lim off", "trac:lim off"}));
    EXPECT_TRUE(w->chkDisableProtection->isChecked());
    EXPECT_TRUE(w->chkDisableProtection->isHidden());
    EXPECT_EQ(w->grdOdd->text(1, 1), "");   // no default fundamental without protection

    // Another window switched the protection on: activation unticks the box, which tells the source.
    gArbRestriction = false;
    gDisplayArbProt = true;
    w->Form_Activate();
    ASSERT_TRUE(link.Source().WaitForLines(3));
    EXPECT_EQ(link.Source().Lines().last(), "trac:lim on");
    EXPECT_FALSE(w->chkDisableProtection->isHidden());
    EXPECT_WINDOW_OK(w.data());
    // With protection on, an amplitude below 80 for the fundamental becomes 80.
    w->grdOdd->commitEdit(1, 1, "50");
    EXPECT_EQ(w->grdOdd->value(1, 1), 80.0);
}

TEST_F(HarmgenTest, SaveAsWritesBothFilesAndAsksBeforeOverwriting)
{
    Open();
    chosen = dir.file("MIX");
    w->cmdSaveAs_Click();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Save Harmonic Table As ...");
    EXPECT_EQ(dialogs[0].defaultName, ".hwv");
    EXPECT_EQ(w->RegisterName, "MIX");
    const QByteArray hwv = Bytes(dir.file("MIX.hwv"));
    EXPECT_TRUE(hwv.startsWith("\"100.00\",\"\",\"\",\"\"\r\n"));
    ArbPoints points{};
    EXPECT_EQ(ReadAbwFile(dir.file("MIX.abw"), points), "");
    EXPECT_FLOAT_EQ(points[256], 1.0f);
    EXPECT_FLOAT_EQ(points[768], -1.0f);
    EXPECT_TRUE(MsgBoxLog().isEmpty());

    // Overwriting asks; No writes nothing.
    w->grdOdd->setText(2, 1, "40");
    answer = vbNo;
    w->cmdSaveAs_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "File specified already exists.\r\nDo you want to overwrite this file?");
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbDefaultButton2 | vbQuestion);
    EXPECT_EQ(Bytes(dir.file("MIX.hwv")), hwv);
    answer = vbYes;
    w->cmdSaveAs_Click();
    EXPECT_NE(Bytes(dir.file("MIX.hwv")), hwv);
    // Cancel in the dialog does nothing.
    chosen.reset();
    ClearMsgBoxLog();
    w->cmdSaveAs_Click();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(HarmgenTest, CancelKeepsLastSaveAndCloseRewritesIt)
{
    HarmonicTable t;
    t[0] = {"90.00", "", "", ""};
    ASSERT_TRUE(WriteHwvFile(LastSave(), t));
    const QByteArray before = Bytes(LastSave());
    Open();
    w->grdEven->setText(3, 1, "25");
    w->cmdCancel_Click();
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_EQ(Bytes(LastSave()), before);
    QApplication::processEvents();
    EXPECT_TRUE(w.isNull() || !w->isVisible());

    delete w;
    Open();
    w->grdEven->setText(3, 1, "25");
    w->cmdOk_Click();
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_TRUE(Bytes(LastSave()).contains("\"25.00\""));
}

// Escape on the open register list closes the list alone and keeps what was typed; Escape that reaches
// the window is its Cancel (the harmonics kept from the last save).
TEST_F(HarmgenTest, EscapeOnTheOpenRegisterListClosesTheListOnly)
{
    Open();
    w->show();
    w->activateWindow();
    w->grdEven->setText(3, 1, "25");
    for (KeyRoute route : kKeyRoutes) {
        ASSERT_TRUE(PressOnOpenList(w->cmbWaveform, Qt::Key_Escape, route));
        EXPECT_FALSE(w->cmbWaveform->view()->isVisible());
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->isHidden());
    }
    EXPECT_EQ(w->grdEven->text(3, 1), QStringLiteral("25.00"));
    // Escape in a cell's editor cancels that edit alone.
    Grid* grid = w->grdEven;
    const QString before = grid->text(4, 1);
    grid->setFocus();
    grid->setCurrentCell(4, 1);
    QTest::keyClick(grid, Qt::Key_F2);
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, grid);
    QTest::keyClicks(editor, QStringLiteral("7"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->isHidden());
    EXPECT_EQ(grid->text(4, 1), before);
    gDialogResult = 1;
    w->cmbWaveform->setFocus();
    QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_TRUE(w.isNull() || w->isHidden());
}

TEST_F(HarmgenTest, TheRegistryOpensTheWindow)
{
    RegisterWaveformsWindows();
    EXPECT_TRUE(Forms::Run("frmHarmgen", Forms::Action::ShowModeless));
    frmHarmgen* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<frmHarmgen*>(top)) shown = h;
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isHidden());
    w = shown;
}

TEST_F(HarmgenTest, ReturningFromItsOwnBoxIsNoActivation)
{
    Open();
    w->show();
    gDisplayArbProt = true;
    // While the Clear question is up, the window is left for the box; another window changes the flag.
    answer = vbNo;
    SetMsgBoxResponder([this](const MsgBoxRequest&) {
        QDialog box;
        box.setModal(true);
        box.show();
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(w.data(), &deactivate);
        box.hide();
        gArbRestriction = true;
        MsgBoxAnswer a;
        a.button = vbNo;
        return a;
    });
    w->cmdClear_Click();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w.data(), &activate);
    EXPECT_FALSE(w->chkDisableProtection->isChecked());
    // Coming from another window of the program is an activation.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(w.data(), &deactivate);
    QApplication::sendEvent(w.data(), &activate);
    EXPECT_TRUE(w->chkDisableProtection->isChecked());
}

// The amplitudes and phases refuse what is no number, with the reason, in either locale, each cell keeping
// its value.
TEST_F(HarmgenTest, AmplitudesAndPhasesRefuseWhatIsNoNumber)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de_DE" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        gDecimalChar = german ? 44 : 46;
        Open();
        EXPECT_TRUE(GridCellRefusesNonNumbers(*w->grdOdd, 2, 1));
        EXPECT_TRUE(GridCellRefusesNonNumbers(*w->grdEven, 3, 2));
        delete w;
    }
    gDecimalChar = 46;
}
