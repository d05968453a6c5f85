// The DC ripple window: load and close on the source's log, the output selection by phase mode and
// model, the entry checks through the boxes, File New/Open/Save As, and the window check.
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "iec417rig.h"
#include "measure/state.h"
#include "platform/widgets/graph.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {

class Iec417Window : public Iec417Rig {
protected:
    static void Type(QLineEdit* box, const QString& text)
    {
        box->setEnabled(true);
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Saves a rendering when KQZT_GRAB_DIR names a folder (to look at the window).
    static void Grab(QWidget& w, const char* name)
    {
        const QString dir = qEnvironmentVariable("KQZT_GRAB_DIR");
        if (!dir.isEmpty()) w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
};

TEST_F(Iec417Window, SinglePhaseLoadOnTheWire)
{
    UseGpib(1);
    gPhase[0].DcOffset = 10;
    gAlcState = AlcOn;
    gFreqMin = 45;
    frmNewIEC417 w;
    const QStringList sent = Sent();
    EXPECT_EQ(sent, (QStringList{"sens:swe:tint 20.8", "sens:swe:tint?", "sens:swe:tint?", "sens:swe:offs 0",
                                 "trig:sync:sour phase", "trig:sync:phas 0.0", "trig:acq:sour sync", "fetc:array:volt? 0,8",
                                 "*cls", "*cls", "meas:volt:dc?", "fetch:curr:dc?", "fetch:power:ac?", "volt:alc reg"}));
    EXPECT_TRUE(w.optPhase[0]->isChecked());
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(w.optPhase[size_t(i)]->isEnabled());
    EXPECT_FALSE(w.fraPhase->isEnabled());
    EXPECT_EQ(w.txtDCVolt[0]->text(), QStringLiteral("10.0"));
    EXPECT_EQ(w.txtDCVolt[1]->text(), QStringLiteral("11.0"));
    EXPECT_EQ(w.txtDCVolt[2]->text(), QStringLiteral("9.0"));
    EXPECT_EQ(w.txtLineFreq->text(), QStringLiteral("90.0"));   // 50 Hz lies below 2 x 45 Hz
    EXPECT_FLOAT_EQ(gAcqInterval, 20.8f);
    EXPECT_FALSE(w.SettingsChanged);
    EXPECT_TRUE(w.lblDemoMode->isHidden());
    EXPECT_TRUE(w.lblWaveDownLoad->isHidden());
    EXPECT_FALSE(w.cmdPrint->isEnabled());
    EXPECT_FALSE(w.mnuFPrint->isEnabled());
    EXPECT_FALSE(w.cmdAbort->isEnabled());
    EXPECT_EQ(w.cmdStart->text(), QStringLiteral("&Start"));

    // Closing without a completed download restores only the frequency, the regulation and the interval.
    Unit(0).ClearLog();
    w.close();
    EXPECT_EQ(Sent(), (QStringList{"freq 50.0", "volt:alc on", "sens:swe:tint min"}));
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(Iec417Window, SplitPhaseModelInThreePhaseMode)
{
    UseGpib(1, true);
    gModelIndex = 0;
    gPhaseMode = PhaseThree;
    gAlcState = AlcOff;
    frmNewIEC417 w;
    const QStringList sent = Sent();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), QStringLiteral("inst:coup all"));
    EXPECT_FALSE(sent.contains(QStringLiteral("sens:swe:tint 20.8")));
    EXPECT_FALSE(sent.contains(QStringLiteral("volt:alc reg")));
    EXPECT_TRUE(w.optPhase[0]->isChecked());
    EXPECT_FALSE(w.optPhase[1]->isEnabled());
    EXPECT_TRUE(w.optPhase[2]->isEnabled());
    EXPECT_TRUE(w.fraPhase->isEnabled());
    Unit(0).ClearLog();
    w.close();
    EXPECT_EQ(Sent(), (QStringList{"freq 50.0"}));
}

TEST_F(Iec417Window, ThreePhaseOtherModelChoosesAll)
{
    gPhaseMode = PhaseThree;
    frmNewIEC417 w;
    EXPECT_TRUE(w.optPhase[3]->isChecked());
    EXPECT_FALSE(w.lblDemoMode->isHidden());
    EXPECT_FLOAT_EQ(gAcqInterval, 31.2f);
}

TEST_F(Iec417Window, OffsetBeyondTheRangeAdjustsEachBox)
{
    gPhase[0].DcOffset = 210;   // 210, 231 and 189 V: only the high level exceeds 220 V
    frmNewIEC417 w;
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Requested test voltage exceeds voltage range.\r\nUser entry adjusted.")});
    EXPECT_EQ(w.txtDCVolt[1]->text(), QStringLiteral("220.0"));
    prompts.clear();
    gPhase[0].DcOffset = -300;
    frmNewIEC417 w2;
    EXPECT_EQ(prompts.size(), 3);
    EXPECT_EQ(w2.txtDCVolt[0]->text(), QStringLiteral("-220.0"));
}

TEST_F(Iec417Window, EntryChecksThroughTheBoxes)
{
    frmNewIEC417 w;
    w.show();
    Type(w.txtTestTime, QStringLiteral("0"));
    EXPECT_EQ(w.txtTestTime->text(), QStringLiteral("0.1"));
    EXPECT_FLOAT_EQ(w.Settings.TestTime, 0.1f);
    Type(w.txtTestTime, QStringLiteral("12.34"));
    EXPECT_EQ(w.txtTestTime->text(), QStringLiteral("12.34"));
    EXPECT_FLOAT_EQ(w.Settings.TestTime, 12.34f);
    Type(w.txtUserFreq, QStringLiteral("2.5"));
    EXPECT_EQ(w.Settings.FreqMult, 2);
    EXPECT_EQ(w.txtUserFreq->text(), QStringLiteral("2.5"));
    Type(w.txtUserFreq, QStringLiteral("3.5"));
    EXPECT_EQ(w.Settings.FreqMult, 4);
    Type(w.txtUserFreq, QStringLiteral("25"));
    EXPECT_EQ(w.Settings.FreqMult, 20);
    EXPECT_EQ(w.txtUserFreq->text(), QStringLiteral("20"));

    w.SettingsChanged = false;
    w.UserLevelChanged = false;
    Type(w.txtUserLevel, QStringLiteral("30"));
    EXPECT_EQ(w.txtUserLevel->text(), QStringLiteral("25"));
    EXPECT_FLOAT_EQ(w.Settings.DCRippleLevel, 25);
    EXPECT_FALSE(w.SettingsChanged);
    EXPECT_TRUE(w.UserLevelChanged);
    w.close();
}

TEST_F(Iec417Window, CommaLocaleReadsTheTypedDecimal)
{
    GermanLocale german;
    frmNewIEC417 w;
    w.show();
    Type(w.txtDCVolt[0], QStringLiteral("26,4"));
    EXPECT_FLOAT_EQ(w.Settings.DCVoltNom[0], 26.4f);
    EXPECT_EQ(w.txtDCVolt[0]->text(), QStringLiteral("26,4"));
    Type(w.txtTestTime, QStringLiteral("2.5"));
    EXPECT_FLOAT_EQ(w.Settings.TestTime, 2.5f);
    w.SettingsChanged = false;
    w.close();
}

TEST_F(Iec417Window, FilesThroughTheMenus)
{
    TempDir dir;
    frmNewIEC417 w;
    w.optLevel[2]->setChecked(true);
    w.optFreq[3]->setChecked(true);
    w.txtDCVolt[0]->setText(QStringLiteral("24"));
    w.chkVoltDC[1]->setChecked(true);
    w.txtDCVolt[1]->setText(QStringLiteral("26.4"));
    w.txtEUT->setText(QStringLiteral("PSU-1"));
    const QString path = dir.file(QStringLiteral("ripple.417"));
    chosen = {dir.file(QStringLiteral("ripple"))};
    EXPECT_TRUE(w.mnuFSAs_Click());
    EXPECT_EQ(w.TestFilePath, path);
    EXPECT_FALSE(w.SettingsChanged);
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Save IEC Test File As..."));
    EXPECT_TRUE(ReadText(path).contains(QStringLiteral("DCVoltNom1=26.4")));

    // Save As onto the existing file asks; No keeps the file and the path.
    const QByteArray before = ReadBytes(path);
    w.txtDCVolt[0]->setText(QStringLiteral("12"));
    chosen = {dir.file(QStringLiteral("other.417"))};
    WriteText(dir.file(QStringLiteral("other.417")), QStringLiteral("x"));
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_TRUE(prompts.last().startsWith(QStringLiteral("File specified already exists.")));
    EXPECT_EQ(w.TestFilePath, path);
    EXPECT_EQ(ReadBytes(path), before);

    // A Save As that cannot write: the message, and the window still names the file it had (the report
    // would otherwise name a file never written).
    prompts.clear();
    const QString unwritable = dir.file(QStringLiteral("no/such/folder/lost.417"));
    chosen = {unwritable};
    w.SettingsChanged = true;
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(w.TestFilePath, path);
    EXPECT_TRUE(w.SettingsChanged);
    EXPECT_FALSE(QFile::exists(unwritable));

    // File New, then Open: the file's settings in the controls, printing off.
    w.mnuFNew_Click();
    EXPECT_TRUE(w.TestFilePath.isEmpty());
    EXPECT_TRUE(w.optLevel[0]->isChecked());
    EXPECT_EQ(w.txtDCVolt[0]->text(), QStringLiteral("0.0"));
    w.txtEUT->clear();
    chosen = {path};
    w.mnuFOpen_Click();
    EXPECT_EQ(w.TestFilePath, path);
    EXPECT_TRUE(w.optLevel[2]->isChecked());
    EXPECT_TRUE(w.optFreq[3]->isChecked());
    EXPECT_TRUE(w.chkVoltDC[1]->isChecked());
    EXPECT_TRUE(w.txtDCVolt[1]->isEnabled());
    EXPECT_EQ(w.txtDCVolt[1]->text(), QStringLiteral("26.4"));
    EXPECT_EQ(w.txtEUT->text(), QStringLiteral("PSU-1"));
    EXPECT_FALSE(w.SettingsChanged);
    EXPECT_FALSE(w.cmdPrint->isEnabled());

    // Another type of file is refused with its message.
    prompts.clear();
    chosen = {dir.file(QStringLiteral("settings.txt"))};
    w.mnuFOpen_Click();
    EXPECT_EQ(prompts, QStringList{Iec417WrongTypeMessage()});
    EXPECT_EQ(w.TestFilePath, path);

    // Changed settings: the closing question once; Yes saves through Save As.
    w.txtTestTime->setText(QStringLiteral("3"));
    w.CheckTestTime();
    prompts.clear();
    answers = {vbYes};
    chosen = {dir.file(QStringLiteral("closing.417"))};
    w.close();
    EXPECT_EQ(prompts.first(), QStringLiteral("You made changes to the test parameters.\rWould you like to save these changes?"));
    EXPECT_TRUE(ReadText(dir.file(QStringLiteral("closing.417"))).contains(QStringLiteral("TestTime=3")));
}

TEST_F(Iec417Window, ScopeAxisFollowsTheVoltage)
{
    frmNewIEC417 w;
    w.SetupScopeDisplay(kScopePoints, -48, 10.4f);
    EXPECT_NEAR(w.pegoScope->yMin(), -57.6, 1e-4);
    EXPECT_NEAR(w.pegoScope->yMax(), -38.4, 1e-4);
}

TEST_F(Iec417Window, WindowCheckInEachPhaseModeAndTab)
{
    for (int mode : {PhaseSingle, PhaseThree}) {
        SCOPED_TRACE(mode);
        gPhaseMode = mode;
        frmNewIEC417 w;
        for (int tab = 0; tab < 3; ++tab) {
            w.TabStrip1->setCurrentIndex(tab);
            EXPECT_WINDOW_OK(&w);
            Grab(w, mode == PhaseSingle ? (tab == 0 ? "iec417_single_setup" : tab == 1 ? "iec417_single_scope" : "iec417_single_obs")
                                        : (tab == 0 ? "iec417_three_setup" : tab == 1 ? "iec417_three_scope" : "iec417_three_obs"));
        }
        w.close();
    }
}

} // namespace
