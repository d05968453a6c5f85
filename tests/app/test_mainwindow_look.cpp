// The main window as the operator sees it: the window check on each model variant, with the widest
// values its boxes show.
#include "panelrig.h"

#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "core/globals.h"
#include "link/idn.h"
#include "link/modeltable.h"

#include <QApplication>
#include <QDir>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

struct LookCase {
    int modelCode;
    bool options;      // the impedance and AC+DC options installed
    int mode;          // ModeAc or ModeDc
};

std::string CaseName(const ::testing::TestParamInfo<LookCase>& info)
{
    const ModelRow* row = FindModelRow(info.param.modelCode);
    std::string n = row ? row->name : "code" + std::to_string(info.param.modelCode);
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n + (info.param.options ? "_Options" : "_Plain") + (info.param.mode == ModeDc ? "_Dc" : info.param.mode == ModeAcDc ? "_AcDc" : "_Ac");
}

// A window for the model, showing the largest values each box can show.
void ShowModel(PanelRig& rig, const LookCase& c)
{
    const ModelRow* row = FindModelRow(c.modelCode);
    ASSERT_NE(row, nullptr);
    gModelIndex = c.modelCode;
    SetModelParameters(c.modelCode);
    gModelName = QString::fromLatin1(row->name);
    gSeries = SeriesOfIdnModel(gModelName);
    gOption[OptMode] = c.options ? 1 : 0;
    gOption[OptAdv] = c.options ? 1 : 0;
    gZnetOption = c.options;
    gOutputMode = c.mode;
    for (PhaseSetting& p : gPhase) {
        p.Voltage = c.mode == ModeDc ? -150.0f : 150.0f;
        p.DcOffset = -150.0f;
        p.CurrLimit = 125.0f;
        p.PhaseAngle = -120.0f;
    }
    rig.w->UpdateMainWindow();
    if (c.mode != ModeAc && !rig.w->optMode[c.mode]->isHidden()) rig.w->ShowModeFrames(c.mode);
    // The widest texts the value labels and boxes show.
    for (int i = 0; i < 3; ++i) {
        rig.w->lblAmp[i]->setText(QStringLiteral("-150.0"));
        rig.w->lblCur[i]->setText(QStringLiteral("125.00"));
        rig.w->lblPhs[i]->setText(QStringLiteral("-120.0"));
        rig.w->lblOffset[i]->setText(QStringLiteral("-150.00"));
    }
    rig.w->txtAmpc->setText(QStringLiteral("-150.0"));
    rig.w->txtCurc->setText(QStringLiteral("125.00"));
    // The logos as start-up shows them.
    gManufacturer = QStringLiteral("Korvanth");
    rig.w->SetLogo();
}

class MainWindowLook : public ::testing::TestWithParam<LookCase> {};

} // namespace

TEST_P(MainWindowLook, PassesTheWindowCheck)
{
    PanelRig rig(InterfaceSimulation);
    ShowModel(rig, GetParam());
    EXPECT_WINDOW_OK(rig.w.get());
    if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
        SaveWindowImage(rig.w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmMain_%1.png"))
                                         .arg(QString::fromStdString(CaseName({GetParam(), 0}))));
}

INSTANTIATE_TEST_SUITE_P(
    Models, MainWindowLook,
    ::testing::Values(LookCase{2, false, ModeAc}, LookCase{2, true, ModeAc}, LookCase{2, true, ModeDc},
                      LookCase{15, false, ModeAc}, LookCase{15, true, ModeDc}, LookCase{17, true, ModeAc},
                      LookCase{40, false, ModeAc}, LookCase{40, true, ModeDc}, LookCase{35, false, ModeAc},
                      LookCase{35, true, ModeDc}, LookCase{19, false, ModeAc}, LookCase{19, true, ModeDc},
                      LookCase{2, true, ModeAcDc}, LookCase{40, true, ModeAcDc}),
    CaseName);

TEST(MainWindowLook, CaptionsAsDesigned)
{
    PanelRig rig(InterfaceSimulation);
    frmMain& w = *rig.w;
    EXPECT_EQ(w.lblVolt->text(), "Amplitude (&V)");
    EXPECT_EQ(w.lblCLim->text(), "&Current Limit (A)");
    EXPECT_EQ(w.optMode[2]->text(), "AC + DC");
    EXPECT_EQ(w.lblWave[0]->text(), "A:");
    EXPECT_EQ(w.lblWave[1]->text(), "B:");
    EXPECT_EQ(w.lblWave[2]->text(), "C:");
    auto* thd = w.fraClip->findChild<QLabel*>(QStringLiteral("lblTHD"));
    ASSERT_NE(thd, nullptr);
    EXPECT_EQ(thd->text(), "THD:");
}

TEST(MainWindowLook, TheDcOffsetRowShowsWholeOrNotAtAll)
{
    PanelRig rig(InterfaceSimulation);
    gOption[OptAdv] = 1;
    rig.w->show();
    rig.w->ShowModeFrames(ModeAc);
    EXPECT_FALSE(rig.w->txtOffset->isVisible());
    EXPECT_FALSE(rig.w->lblOffset[0]->isVisible());
    rig.w->ShowModeFrames(ModeAcDc);
    EXPECT_TRUE(rig.w->txtOffset->isVisible());
    EXPECT_TRUE(rig.w->fraOutput->rect().contains(
        QRect(rig.w->hscOffset->mapTo(rig.w->fraOutput, QPoint(0, 0)), rig.w->hscOffset->size())));
}

// A screen reader announces the tool bars and the logo buttons of every maker's logo in words.
TEST(MainWindowLook, ToolBarsAndLogosAreNamedForEveryMaker)
{
    for (const char* maker : {"Korvanth", "Haldor", "Pellix", "Quenta", "Other"}) {
        SCOPED_TRACE(maker);
        PanelRig rig(InterfaceSimulation);
        gManufacturer = QLatin1String(maker);
        rig.w->SetLogo();
        // Start-up hides the logo tool bar where the partner logo stands in its place.
        rig.w->Toolbar2->setHidden(gManufacturer == QLatin1String("Pellix"));
        const std::vector<QString> problems = CheckAccessibleNames(rig.w.get());
        QStringList lines;
        for (const QString& p : problems) lines << p;
        EXPECT_TRUE(problems.empty()) << lines.join(QLatin1Char('\n')).toStdString();
        for (QToolBar* bar : rig.w->findChildren<QToolBar*>()) {
            if (!bar->isVisible()) continue;
            const QString name = QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty() || name == bar->objectName() || name.contains(QRegularExpression(QStringLiteral("\\d")))) << name.toStdString();
        }
    }
}

TEST(MainWindowLook, TheLogoBarRunsAlongTheBottom)
{
    PanelRig rig(InterfaceSimulation);
    rig.w->show();
    EXPECT_EQ(rig.w->toolBarArea(rig.w->Toolbar2), Qt::BottomToolBarArea);
    EXPECT_EQ(rig.w->toolBarArea(rig.w->Toolbar1), Qt::TopToolBarArea);
    EXPECT_GT(rig.w->Toolbar2->y(), rig.w->panel->geometry().bottom());
}

// Panel 1 of the status bar shows a long message of the program whole, over further lines, the controls
// above it still inside the window; and back on one line with a short one.
TEST(MainWindowLook, StatusPanelOneShowsALongMessageWhole)
{
    PanelRig rig(InterfaceSimulation);
    ShowModel(rig, LookCase{2, true, ModeAc});
    rig.w->BuildStatusBar();
    rig.w->show();
    auto* panel = rig.w->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel1"));
    ASSERT_NE(panel, nullptr);
    const int oneLine = panel->height();
    const QString text = QStringLiteral("Reading the settings: the source did not answer the program's check within "
                                        "2 seconds; the settings shown are the ones read before (\"volt?\", \"freq?\")");
    rig.w->SetStatusText(1, text);
    QApplication::processEvents();
    EXPECT_EQ(panel->text(), text);
    EXPECT_GE(panel->height(), panel->heightForWidth(panel->width()));
    EXPECT_GT(panel->height(), oneLine);
    EXPECT_WINDOW_OK(rig.w.get());
    if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
        SaveWindowImage(rig.w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmMain_longstatus.png")));
    rig.w->SetStatusText(1, QStringLiteral("Ready"));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_LE(panel->height(), oneLine);
    rig.w->close();
}
