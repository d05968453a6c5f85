// The window: its look in each output mode, the entry checks, the activation, the figure/table
// selection, the user test files through the menus, the Edit menu's row and the caption of its opener.
#include "switchingrig.h"

#include "avionics/switching/windows.h"
#include "common/windowcheck.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class SwitchingWindow : public SwitchingRig {};
} // namespace

TEST_F(SwitchingWindow, PassesTheWindowCheckInEachMode)
{
    for (int mode : {ModeAc, ModeDc}) {
        gOutputMode = mode;
        frmABD0100Dips w;
        w.optTestTable[0]->setChecked(true);   // Figure A: the most rows and the "ms" label
        EXPECT_WINDOW_OK(&w);
        if (qEnvironmentVariableIsSet("KQZT_SHOTS"))
            SaveWindowImage(&w, QStringLiteral("%1/frmABD0100Dips_%2.png").arg(qEnvironmentVariable("KQZT_SHOTS")).arg(mode));
    }
}

TEST_F(SwitchingWindow, LoadShowsTable11AndThePreviewOfRowOne)
{
    frmABD0100Dips w;
    EXPECT_EQ(w.windowTitle(), "ABD0100.1.8 Appendix 1: Switching Transients");
    EXPECT_TRUE(w.optTestTable[1]->isChecked());
    EXPECT_EQ(w.grdSettings->maxRows(), 4);
    EXPECT_EQ(w.cmbTestNumber->count(), 11);
    EXPECT_EQ(w.grdSettings->text(0, 1), "T1 (Duration)");
    EXPECT_EQ(w.lblPreViewNo->text(), "Graph preview = Row 1");
    EXPECT_EQ(w.pegoGraphic->title(), "Transient Type N = 1");
    EXPECT_FLOAT_EQ(w.PreviewCurve()[0], 115.0f);
    EXPECT_FALSE(w.cmdPrint->isEnabled());
    EXPECT_EQ(w.txtTemp->text(), "25 °C");
    EXPECT_EQ(w.txtHumidity->text(), "95 %");
    // The shipped table's type 1 in the grid.
    SwitchingTable t;
    ASSERT_TRUE(ReadTransientTable(QDir(ProgramFolder()).filePath("ABD010018_TransTable11.ini"), t));
    EXPECT_EQ(w.grdSettings->value(3, 2), t.times[0][2]);
    EXPECT_EQ(w.grdSettings->value(2, 3), t.times[0][4]);
}

TEST_F(SwitchingWindow, EntryChecks)
{
    gMainShown = true;
    frmABD0100Dips w;
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* shown;
        bool warned;
    };
    const Case cases[] = {
        {w.txtVNom, "150", "150.0", false},   // the maximum itself
        {w.txtVNom, "150.1", "150.0", true},
        {w.txtVNom, "-120", "-120.0", false},
        {w.txtVNom, "abc", "-120.0", true},
        {w.txtFNom, "60", "60.0", false},
        {w.txtFNom, "2000", "60.0", true},
        {w.txtFNom, "x", "60.0", true},
        {w.txtUserDelay, "0", "0.001", false},
        {w.txtUserDelay, "", "0.001", false},
        {w.txtUserDelay, "abc", "0.001", false},
        {w.txtUserDelay, "2.5", "2.500", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ClearMsgBoxLog();
        c.box->setText(QLatin1String(c.typed));
        Q_EMIT c.box->editingFinished();
        EXPECT_EQ(c.box->text(), QLatin1String(c.shown));
        EXPECT_EQ(!MsgBoxLog().isEmpty(), c.warned);
        if (c.warned) {
            EXPECT_EQ(Prompts().last(), "User data entry out of range or invalid.\r\nNo change in settings made.");
        }
    }
    // An accepted voltage rescales the graph and previews the row again.
    w.txtVNom->setText("100");
    Q_EMIT w.txtVNom->editingFinished();
    EXPECT_FLOAT_EQ(w.PreviewCurve()[0], 100.0f);
    EXPECT_EQ(w.pegoGraphic->title(), "Transient Type N = 1");
}

TEST_F(SwitchingWindow, ActivationRefillsTheBoxesAndPhases)
{
    gPhaseMode = PhaseSingle;
    frmABD0100Dips w;
    w.txtVNom->setText("99");
    gPhase[0].Voltage = 120;
    gFreq = 60;
    w.chkPhase[1]->setChecked(true);
    w.Form_Activate();
    EXPECT_EQ(w.txtVNom->text(), "120.0");
    EXPECT_EQ(w.txtFNom->text(), "60.0");
    EXPECT_FALSE(w.chkPhase[1]->isChecked());
    EXPECT_FALSE(w.chkPhase[2]->isChecked());
    EXPECT_FALSE(w.fraPhase->isEnabled());
    EXPECT_FALSE(w.optTestTable[2]->isEnabled());
    // DC: Table 2 is left for Table 1.1.
    w.optTestTable[3]->setChecked(true);
    gOutputMode = ModeDc;
    w.Form_Activate();
    EXPECT_TRUE(w.optTestTable[1]->isChecked());
    EXPECT_EQ(w.txtFNom->text(), "DC");
    EXPECT_FALSE(w.txtFNom->isEnabled());
    EXPECT_EQ(w.lblDim[0]->text(), "Vdc");
    EXPECT_EQ(w.txtVNom->text(), "28.0");
}

TEST_F(SwitchingWindow, FigureSelectionSetsRowsListAndLabels)
{
    frmABD0100Dips w;
    const struct {
        int k;
        int rows;
        int items;
        const char* label;
        bool ms;
    } cases[] = {{0, 5, 10, "Time Tt:", true}, {2, 4, 5, "Type No:", false}, {3, 1, 6, "Type No:", false}, {1, 4, 11, "Type No:", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        w.optTestTable[size_t(c.k)]->setChecked(true);
        EXPECT_EQ(w.grdSettings->maxRows(), c.rows);
        EXPECT_EQ(w.cmbTestNumber->count(), c.items);
        EXPECT_EQ(w.lblTestType->text(), QLatin1String(c.label));
        EXPECT_EQ(w.lblMs->isHidden(), !c.ms);
        EXPECT_EQ(w.cmbTestNumber->currentIndex(), 0);
    }
    w.optTestTable[3]->setChecked(true);
    EXPECT_EQ(w.cmbTestNumber->itemText(3), "IV");
    SwitchingTable t;
    ReadTransientTable(QDir(ProgramFolder()).filePath("ABD010018_TransTable2.ini"), t);
    EXPECT_EQ(w.txtFreqF2->text(), t.freqTexts[0][1]);
    EXPECT_FALSE(SwitchingWindowState().tableChanged);
}

TEST_F(SwitchingWindow, UserFilesThroughTheMenus)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mine");
    {
        frmABD0100Dips w;
        w.grdSettings->commitEdit(2, 1, "77");
        EXPECT_TRUE(SwitchingWindowState().tableChanged);
        w.txtRepeat->setText("3");
        chosen = {path};
        w.mnuFSave_Click();   // no name yet: Save As
        EXPECT_EQ(SwitchingWindowState().userTestFileName, path + ".ABD0100_1_8");
        EXPECT_FALSE(SwitchingWindowState().tableChanged);
        EXPECT_EQ(dialogs.back().title, "Save User Test File...");
    }
    ResetAvionicsSwitchingState();
    frmABD0100Dips w;
    chosen = {path};
    w.mnuFOpen_Click();
    EXPECT_EQ(dialogs.back().title, "Open User Test File...");
    EXPECT_EQ(w.grdSettings->value(2, 1), 77);
    EXPECT_EQ(w.txtRepeat->text(), "3");
    EXPECT_EQ(w.pegoGraphic->title(), "Transient Type N = mine.ABD0100_1_8");
    // A name whose folder holds "." but the file no extension is refused.
    chosen = {dir.filePath("a.b/none")};
    w.mnuFOpen_Click();
    EXPECT_TRUE(Prompts().last().startsWith("File type selected is not a valid for this test mode."));
    // Cancelled Save As on a new table saves nothing and keeps the changed flag.
    w.mnuFNew_Click();
    EXPECT_TRUE(SwitchingWindowState().tableChanged);
    EXPECT_TRUE(SwitchingWindowState().userTestFileName.isEmpty());
    chosen = {""};
    w.mnuFSave_Click();
    EXPECT_TRUE(SwitchingWindowState().tableChanged);
}

TEST_F(SwitchingWindow, CutCopyAndPasteUseTheWindowsRow)
{
    frmABD0100Dips w;
    for (int r = 1; r <= 4; ++r) w.grdSettings->setValue(r, 1, 100 * r);
    w.grdSettings->setActiveCell(1, 1);
    w.mnuEPaste_Click();   // before any Copy: an empty row
    EXPECT_EQ(w.grdSettings->text(1, 1), "");
    EXPECT_EQ(w.grdSettings->value(2, 1), 100);
    w.grdSettings->setActiveCell(3, 1);
    w.mnuECut_Click();
    EXPECT_EQ(SwitchingWindowState().rowClipboard[0], "200");
    EXPECT_EQ(w.grdSettings->value(3, 1), 300);
    EXPECT_EQ(w.grdSettings->maxRows(), 4);
    w.grdSettings->setActiveCell(1, 1);
    w.mnuEPaste_Click();
    EXPECT_EQ(w.grdSettings->value(1, 1), 200);
    w.grdSettings->setActiveCell(4, 1);
    w.mnuECopy_Click();
    EXPECT_EQ(SwitchingWindowState().rowClipboard[0], "300");
    EXPECT_TRUE(SwitchingWindowState().tableChanged);
}

TEST_F(SwitchingWindow, TheOpenerSetsTheCaptionAndHideLeavesAClosedWindowAlone)
{
    Forms::Clear();
    RegisterSwitchingWindows();
    Forms::Run(QStringLiteral("frmABD0100Dips"), Forms::Action::Hide);
    QPointer<frmABD0100Dips> w;
    for (QWidget* t : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<frmABD0100Dips*>(t), nullptr);
    Forms::Run(QStringLiteral("frmABD0100Dips"), Forms::Action::ShowModeless, nullptr, QStringLiteral("ABD 350 Switching Transients"));
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmABD0100Dips*>(t)) w = s;
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->windowTitle(), "ABD 350 Switching Transients");
    Forms::Run(QStringLiteral("frmABD0100Dips"), Forms::Action::ShowModeless);
    EXPECT_EQ(w->windowTitle(), "ABD 350 Switching Transients");
    Forms::Run(QStringLiteral("frmABD0100Dips"), Forms::Action::Hide);
    EXPECT_TRUE(w->isHidden());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    Forms::Clear();
}
