// The program settings and the model choice windows.
#include "setuprig.h"

#include "core/globals.h"
#include "core/host.h"
#include "setup/frmGuiSettings.h"
#include "setup/frmModels.h"
#include "setup/setupforms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

class ProgramSettings : public SetupRig {};

TEST_F(ProgramSettings, ResetOnTheNewSyntaxThenCloseStoresTheDefaults)
{
    QLocale::setDefault(QLocale::c());
    gModelIndex = 5;
    gFirmwareRevNum = 4.4f;
    frmGuiSettings w;
    w.Form_Load();
    w.cmdSetDefaults_Click();
    w.accept();
    EXPECT_EQ(gCmdDelay, 0);
    EXPECT_EQ(gArbDownloadDelay, 200);
    EXPECT_EQ(gLanRecDelay, 100);
    EXPECT_EQ(gVSliderDelay, 30);
}

TEST_F(ProgramSettings, EntriesAreRoundedAndTheZnetFrameFollowsItsBox)
{
    QLocale::setDefault(QLocale::c());
    gZnetOption = true;
    host().SetZnetFrameVisible(true);
    frmGuiSettings w;
    w.Form_Load();
    EXPECT_TRUE(w.chkZnetOption->isChecked());
    w.txtCmdDelay->setText(QStringLiteral("12.5"));
    w.txtLANDelay->setText(QStringLiteral("13.5"));
    w.txtArbDelay->setText(QStringLiteral("-5"));
    w.txtVSlider->setText(QStringLiteral("fast"));
    w.chkZnetOption->setChecked(false);
    w.chkAutoRefresh->setChecked(false);
    w.reject();   // every way of closing stores
    EXPECT_EQ(gCmdDelay, 12);
    EXPECT_EQ(gLanRecDelay, 14);
    EXPECT_EQ(gArbDownloadDelay, -5);
    EXPECT_EQ(gVSliderDelay, 30);
    EXPECT_FALSE(gZnetOption);
    EXPECT_FALSE(gAutoRefresh);
    EXPECT_FALSE(host().ZnetFrameVisible());
}

TEST_F(ProgramSettings, ModelChoiceInSimulation)
{
    gManufacturer = QStringLiteral("Korvanth");
    gModelIndex = 5;
    {
        frmModels w;
        w.Form_Activate();
        EXPECT_EQ(w.cmdKQSeries->text(), QStringLiteral("ZT Series"));
        EXPECT_TRUE(w.optModel[5]->isChecked());
        EXPECT_TRUE(w.optModel[5]->isHidden());
        EXPECT_FALSE(w.optModel[48]->isHidden());
        EXPECT_EQ(w.optModel[48]->text(), QStringLiteral("ZT180-2Ze"));
        w.optModel[48]->setChecked(true);
        w.cmdOK_Click();
    }
    EXPECT_EQ(gModelIndex, 48);
    EXPECT_EQ(gDialogResult, 1);

    gModelIndex = 33;   // no button: the layout's selection stays
    {
        frmModels w;
        w.Form_Activate();
        EXPECT_TRUE(w.optModel[19]->isChecked());
        w.cmdOK_Click();
    }
    EXPECT_EQ(gModelIndex, 19);

    gDialogResult = 1;
    {
        frmModels w;
        w.Form_Activate();
        EXPECT_EQ(gDialogResult, 0);
        w.reject();   // the close box is Cancel
    }
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_EQ(gModelIndex, 19);
}

TEST_F(ProgramSettings, AConnectedSourceRefusesTheModelChange)
{
    Connect(5, 4.4f);
    frmModels w;
    w.Form_Activate();
    w.optModel[48]->setChecked(true);
    w.cmdOK_Click();
    EXPECT_EQ(gModelIndex, 5);
    EXPECT_EQ(gDialogResult, 0);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt.split(QLatin1Char('\n')),
              QStringList({"You are not allowed to change models", "as actual unit is connected.", "Switch to simulation mode using",
                           "Source, Interface menu to simulate", "other model numbers."}));
    EXPECT_EQ(MsgBoxLog()[0].style & vbCritical, vbCritical);
}

TEST_F(ProgramSettings, StartUpSelectionLoadsTheModelWindowHiddenBeforeTheEditionIsKnown)
{
    Forms::SelectModelButton(1);
    EXPECT_TRUE(Forms::frmModelsLoaded());
    gManufacturer = QStringLiteral("Haldor");   // known only later
    frmModels w;
    w.Form_Activate();   // loaded already: the activation step only
    EXPECT_TRUE(w.optModel[1]->isChecked());
    EXPECT_EQ(w.cmdKQSeries->text(), QStringLiteral("KQ Series"));
    w.cmdCancel_Click();
    EXPECT_FALSE(Forms::frmModelsLoaded());
}
