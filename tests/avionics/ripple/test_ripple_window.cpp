// The ripple windows as the operator sees them: the window check per profile and phase mode, the
// controls each profile shows, the phase boxes and the registry's names.
#include "avionics/ripple/ripplerig.h"
#include "avionics/ripple/windows.h"
#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "shell/forms.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {
class RippleWindow : public RippleRig {};
} // namespace

TEST_F(RippleWindow, PassesTheWindowCheckForEachProfile)
{
    gInterfaceType = InterfaceSimulation;
    struct Case {
        RippleKind kind;
        int phaseMode;
        const char* name;
    };
    const Case cases[] = {{RippleKind::Do160, PhaseThree, "do160"}, {RippleKind::Amd24, PhaseThree, "amd24"},
                          {RippleKind::B787, PhaseSingle, "b787"}};
    for (const Case& c : cases) {
        gPhaseMode = c.phaseMode;
        frmDCRipple w(c.kind);
        w.lblProgressTest->setText(RippleProgressText(4500, 4500));
        EXPECT_EQ(w.windowTitle(), QLatin1String(w.Profile().title));
        EXPECT_WINDOW_OK(&w) << c.name;
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("ripple_%1.png").arg(QLatin1String(c.name))));
    }
}

TEST_F(RippleWindow, EachProfileShowsItsChoices)
{
    gInterfaceType = InterfaceSimulation;
    gPhaseMode = PhaseSingle;
    frmDCRipple d(RippleKind::Do160);
    EXPECT_FALSE(d.optVDCNom[1]->isHidden());
    EXPECT_FALSE(d.optCategory[1]->isHidden());
    EXPECT_TRUE(d.optCategory[2]->isHidden());
    EXPECT_TRUE(d.chkDCLevel[0]->isHidden());
    EXPECT_TRUE(d.optVDCNom[0]->isChecked() && d.optCategory[0]->isChecked());
    EXPECT_TRUE(d.chkPhase[0]->isChecked());
    EXPECT_FALSE(d.chkPhase[1]->isEnabled());
    EXPECT_FALSE(d.cmdStart->isEnabled());
    EXPECT_EQ(d.StatusText(), "Setting up power source, please wait...");
    EXPECT_TRUE(d.isModal());

    gPhaseMode = PhaseThree;
    frmDCRipple a(RippleKind::Amd24);
    EXPECT_TRUE(a.chkPhase[2]->isEnabled());
    EXPECT_TRUE(a.optVDCNom[0]->isHidden());
    EXPECT_FALSE(a.lblVnom->isHidden());
    EXPECT_EQ(a.lblVnom->text(), "28.0 Vdc");
    EXPECT_EQ(a.chkDCLevel[0]->text(), "32.0 Vdc");
    EXPECT_EQ(a.chkDCLevel[1]->text(), "24.0 Vdc");
    EXPECT_TRUE(a.chkDCLevel[0]->isChecked() && a.chkDCLevel[1]->isChecked());
    EXPECT_EQ(a.optCategory[2]->text(), "LDC302");

    frmDCRipple b(RippleKind::B787);
    EXPECT_TRUE(b.optVDCNom[1]->isHidden());
    EXPECT_EQ(b.optCategory[0]->text(), "Figure 7");
    EXPECT_TRUE(b.optCategory[1]->isHidden());
    EXPECT_TRUE(b.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
}

namespace {
// Whether `w` stands in `layout` or in a layout nested in it.
bool InLayout(const QLayout* layout, const QWidget* w)
{
    if (!layout) return false;
    if (layout->indexOf(w) >= 0) return true;
    for (int i = 0; i < layout->count(); ++i)
        if (InLayout(layout->itemAt(i)->layout(), w)) return true;
    return false;
}
} // namespace

// The nominal-voltage row is laid out in the settings frame of every window, so the frame owns its layout
// (the AMD24 window, whose buttons stay hidden, once made it and never attached it).
TEST_F(RippleWindow, TheNominalRowBelongsToTheSettingsFrameInEachProfile)
{
    gInterfaceType = InterfaceSimulation;
    for (RippleKind kind : {RippleKind::Do160, RippleKind::Amd24, RippleKind::B787}) {
        frmDCRipple w(kind);
        SCOPED_TRACE(w.objectName().toStdString());
        for (QRadioButton* b : w.optVDCNom) EXPECT_TRUE(InLayout(w.fraSettings->layout(), b)) << b->objectName().toStdString();
    }
}

TEST_F(RippleWindow, RegisteredUnderTheThreeNames)
{
    RegisterRippleWindows();
    for (const char* name : {"frmDCRipple", "frmAMD_DCRipple", "frmB787DCRipple"}) EXPECT_TRUE(Forms::Has(QLatin1String(name))) << name;
}
