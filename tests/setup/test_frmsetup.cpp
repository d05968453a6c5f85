// The harmonic display setup: the maximum entry rule, what "Cl&ose" stores and "&Cancel" keeps, stored
// values outside the lists, and the window at its default size.
#include "setuprig.h"

#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "setup/frmSetup.h"
#include "setup/harmsetup_logic.h"
#include "setup/state.h"
#include "setup/windows.h"
#include "platform/widgets/graph.h"

#include <QDir>
#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

class HarmonicSetup : public SetupRig {};

TEST_F(HarmonicSetup, MaximumEntryWithEnterAndClose)
{
    struct Case {
        const char* typed;
        const char* shown;
        int stored;
    };
    for (const Case& c : {Case{"2500", "1000.00", 1000}, Case{"0", "0.01", 0}, Case{"12.5", "12.50", 12},
                          Case{"13.5", "13.50", 14}, Case{"abc", "0.01", 0}, Case{"0.5", "0.50", 0}}) {
        SCOPED_TRACE(c.typed);
        ResetSetupState();
        frmSetup w;
        w.optScale[1]->setChecked(true);
        w.txtScale[0]->setText(QString::fromLatin1(c.typed));
        w.txtScale[0]->setFocus();
        emit w.txtScale[0]->returnPressed();
        EXPECT_EQ(w.txtScale[0]->text(), QString::fromLatin1(c.shown));
        w.cmdOk_Click();
        EXPECT_EQ(gDialogResult, 1);
        EXPECT_EQ(gGraphYMax[0], c.stored);
        EXPECT_EQ(gGraphYScale[0], 2);
        EXPECT_EQ(gGraphYScale[1], 0);
    }
    // Closed without Enter: taken as typed, unless it does not fit the 16-bit maximum.
    EXPECT_EQ(HarmonicScaleMaximum(QStringLiteral("5000")), 5000);
    EXPECT_EQ(HarmonicScaleMaximum(QStringLiteral("40000")), 1000);
    EXPECT_EQ(HarmonicScaleMaximum(QStringLiteral("-40000")), 0);
    EXPECT_EQ(HarmonicScaleMaximum(QStringLiteral("-5")), -5);
}

TEST_F(HarmonicSetup, CancelAndEscChangeNothing)
{
    for (bool esc : {false, true}) {
        ResetSetupState();
        gDialogResult = 1;
        frmSetup w;
        for (QComboBox* c : w.cmbColor) c->setCurrentIndex(9);
        w.cmbGrid->setCurrentIndex(3);
        w.optScale[1]->setChecked(true);
        w.optScale[3]->setChecked(true);
        w.txtScale[0]->setText(QStringLiteral("17"));
        w.optGP[1]->setChecked(true);
        if (esc) w.reject();
        else w.cmdCancel_Click();
        EXPECT_EQ(gDialogResult, 0);
        EXPECT_EQ(gGraphColor, SetupDefaults::GraphColor);
        EXPECT_EQ(gGraphYScale, SetupDefaults::GraphYScale);
        EXPECT_EQ(gGraphYMax, SetupDefaults::GraphYMax);
        EXPECT_EQ(gGraphGrid, 0);
        EXPECT_EQ(gGraphPrintMode, 0);
    }
}

TEST_F(HarmonicSetup, OpensOnTheStoredValuesAndStoresTheChoice)
{
    gGraphColor = {5, 6, 7, 15};
    gGraphYScale = {2, 0};
    gGraphYMax = {250, 100};
    gGraphGrid = 2;
    gGraphPrintMode = 3;
    frmSetup w;
    EXPECT_EQ(w.cmbColor[3]->currentText(), PaletteColorNames()[15]);
    EXPECT_TRUE(w.optScale[1]->isChecked());
    EXPECT_TRUE(w.txtScale[0]->isEnabled());
    EXPECT_EQ(w.txtScale[0]->text(), QStringLiteral("250"));
    EXPECT_TRUE(w.optScale[2]->isChecked());
    EXPECT_FALSE(w.txtScale[1]->isEnabled());
    EXPECT_EQ(w.cmbGrid->currentText(), QStringLiteral("Vertical"));
    EXPECT_TRUE(w.optGP[1]->isChecked());
    EXPECT_TRUE(w.chkBorder->isChecked());
    EXPECT_TRUE(w.chkBorder->isHidden());
    // "Auto" disables its own frame's box only.
    w.optScale[3]->setChecked(true);
    EXPECT_TRUE(w.txtScale[1]->isEnabled());
    w.optScale[0]->setChecked(true);
    EXPECT_FALSE(w.txtScale[0]->isEnabled());
    EXPECT_TRUE(w.txtScale[1]->isEnabled());
    w.cmbColor[0]->setCurrentIndex(12);
    w.cmdOk_Click();
    EXPECT_EQ(gGraphColor, (std::array<int, 4>{12, 6, 7, 15}));
    EXPECT_EQ(gGraphYScale, (std::array<int, 2>{0, 2}));
    EXPECT_EQ(gGraphYMax, (std::array<int, 2>{250, 100}));
    EXPECT_EQ(gGraphGrid, 2);
    EXPECT_EQ(gGraphPrintMode, 3);
}

TEST_F(HarmonicSetup, PrintModeKeepsTheBorderBit)
{
    struct Case {
        int stored;
        bool colour;
        int after;
    };
    for (const Case& c : {Case{3, true, 3}, Case{2, false, 2}, Case{1, true, 1}, Case{0, false, 0}, Case{-1, false, 0}}) {
        ResetSetupState();
        gGraphPrintMode = c.stored;
        frmSetup w;
        EXPECT_EQ(w.optGP[1]->isChecked(), c.colour) << c.stored;
        EXPECT_EQ(w.optGP[0]->isChecked(), !c.colour) << c.stored;
        w.cmdOk_Click();
        EXPECT_EQ(gGraphPrintMode, c.after) << c.stored;
    }
}

TEST_F(HarmonicSetup, StoredValuesOutsideTheListsOpenOnTheFirstEntry)
{
    gGraphColor = {16, -1, 3, 99};
    gGraphGrid = 7;
    frmSetup w;
    EXPECT_EQ(w.cmbColor[0]->currentIndex(), 0);
    EXPECT_EQ(w.cmbColor[1]->currentIndex(), 0);
    EXPECT_EQ(w.cmbColor[2]->currentIndex(), 3);
    EXPECT_EQ(w.cmbColor[3]->currentIndex(), 0);
    EXPECT_EQ(w.cmbGrid->currentIndex(), 0);
    w.cmdOk_Click();
    EXPECT_EQ(gGraphColor, (std::array<int, 4>{0, 0, 3, 0}));
    EXPECT_EQ(gGraphGrid, 0);
}

TEST_F(HarmonicSetup, OpenedByNameModallyAndAtItsDefaultSize)
{
    {
        frmSetup w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Harmonic Data Display Setup"));
        EXPECT_WINDOW_OK(&w);
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmSetup.png")));
    }
    Forms::Clear();
    RegisterSetupWindows();
    ASSERT_TRUE(Forms::Has(QStringLiteral("frmSetup")));
    // The opener returns when the dialog has closed: pick colour 8 and close.
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmSetup*>(top)) {
                d->cmbColor[0]->setCurrentIndex(8);
                d->cmdOk_Click();
            }
    });
    gDialogResult = 0;
    EXPECT_TRUE(Forms::Run(QStringLiteral("frmSetup"), Forms::Action::ShowModal));
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_EQ(gGraphColor[0], 8);
    Forms::Clear();
}
