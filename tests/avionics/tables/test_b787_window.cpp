// The test-table window on the Boeing 787 profile: the test frequency taken from the present frequency,
// the measurement coupling at opening and closing, the activation's group replacement, the revision's
// captions on the options, the output panel and the look of the window.
#include "common/windowcheck.h"
#include "tableswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class B787Window : public TablesWindowRig {
protected:
    std::unique_ptr<frmTestTables> OpenB787()
    {
        return std::make_unique<frmTestTables>(B787Profile(), nullptr, program.path());
    }
};

int Ticked(const frmTestTables& w)
{
    for (size_t g = 0; g < w.optTestTable.size(); ++g)
        if (w.optTestTable[g]->isChecked()) return int(g);
    return -1;
}

} // namespace

TEST_F(B787Window, TestFrequencyFromThePresentFrequencyAndCouplingAtOpeningAndClosing)
{
    const struct {
        float freq;
        int entry;
        QString programmed;
    } cases[] = {{400, 2, "400.0"}, {50, 1, "360.0"}, {1000, 12, "800.0"}, {340, 1, "360.0"}, {380, 2, "400.0"}};
    for (const auto& c : cases) {
        gFreq = c.freq;
        gMeasCoupling = 0;
        Connect();
        auto w = OpenB787();
        EXPECT_EQ(w->cmbTestFrequency->currentIndex(), c.entry) << c.freq;
        EXPECT_TRUE(w->cmbTestFrequency->isEnabled());
        EXPECT_FLOAT_EQ(gFreq, c.programmed.toFloat());
        const QStringList lines = Lines(0);
        EXPECT_EQ(lines.value(0), QStringLiteral("freq:slew 440;:freq ") + c.programmed) << c.freq;
        EXPECT_EQ(lines.count(QStringLiteral("sens:coup dc")), 1);
        EXPECT_EQ(gMeasCoupling, 1);
        EXPECT_EQ(Ticked(*w), 0);
        EXPECT_EQ(w->cmbAirFrame->currentText(), QStringLiteral("B787_RevA"));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Boeing 787B3-0147 Test Tables"));
        // Closing puts the coupling of the opening back.
        link.Source().ClearLog();
        EXPECT_TRUE(w->close());
        EXPECT_EQ(gMeasCoupling, 0);
        EXPECT_EQ(Lines(0).filter(QStringLiteral("sens:coup")), QStringList{"sens:coup ac"});
        EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    }
    // The old syntax: nothing about the coupling is sent, and it stays as it was.
    gFirmwareRevNum = 3.0f;
    gMeasCoupling = 0;
    link.Source().ClearLog();
    {
        auto w = OpenB787();
        EXPECT_EQ(gMeasCoupling, 0);
        EXPECT_TRUE(w->close());
    }
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("sens:coup")).isEmpty());
}

TEST_F(B787Window, DcOpeningSelectsDcAndTypeOneAndTheSaveQuestionKeepsTheWindow)
{
    gOutputMode = ModeDc;
    gMeasCoupling = 1;
    gFreq = 60;
    Connect();
    auto w = OpenB787();
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("DC"));
    EXPECT_FALSE(w->cmbTestFrequency->isEnabled());
    EXPECT_EQ(Ticked(*w), 4);
    EXPECT_FLOAT_EQ(gFreq, 60.0f);
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("freq")).isEmpty());

    link.Source().ClearLog();
    w->Engine().SetStepTableChanged(true);
    answers = {vbYes};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(Lines(0), (QStringList{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    answers = {vbNo};
    link.Source().ClearLog();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Lines(0).filter(QStringLiteral("sens:coup")), QStringList{"sens:coup dc"});
    EXPECT_EQ(Lines(0).mid(Lines(0).size() - 2), (QStringList{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
}

TEST_F(B787Window, RevisionCaptionsAndTheStartRevision)
{
    gB787TestRev = 5;   // past the three entries: revision C
    auto w = OpenB787();
    EXPECT_EQ(w->cmbAirFrame->count(), 3);
    EXPECT_EQ(w->cmbAirFrame->currentIndex(), 2);
    EXPECT_EQ(w->optTestTable[1]->text(), QStringLiteral("AC: 235V / 360 - 800 Hz VF"));
    EXPECT_EQ(w->optTestTable[8]->text(), QString::fromUtf8("DC Type 5: \u00B1 270 Vdc"));
    EXPECT_FALSE(w->optTestTable[9]->isHidden());
    EXPECT_TRUE(w->optTestTable[10]->isHidden());
    w->optTestTable[2]->setChecked(true);
    w->SelectRevision(0);
    EXPECT_EQ(w->optTestTable[1]->text(), QStringLiteral("AC: 230V / 360 - 800 Hz VF"));
    EXPECT_EQ(w->optTestTable[5]->text(), QStringLiteral("DC Type 2: 24 Vdc"));
    EXPECT_EQ(w->optTestTable[6]->text(), QStringLiteral("DC Type 3: 24 Vdc"));
    EXPECT_FALSE(w->optTestTable[2]->isEnabled());
    EXPECT_FALSE(w->optTestTable[3]->isEnabled());
    EXPECT_FALSE(w->optTestTable[9]->isEnabled());
    EXPECT_TRUE(w->optTestTable[2]->isChecked());
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("B787A, GHE115VAC"));
    // The activation does not change the availability (no phase-mode rule).
    gPhaseMode = PhaseSingle;
    w->Form_Activate();
    EXPECT_TRUE(w->optTestTable[0]->isEnabled());
    EXPECT_TRUE(w->optTestTable[1]->isEnabled());
    EXPECT_FALSE(w->optTestTable[2]->isEnabled());
    w->SelectRevision(1);
    EXPECT_EQ(w->optTestTable[1]->text(), QStringLiteral("AC: 235V / 360 - 800 Hz VF"));
    EXPECT_TRUE(w->optTestTable[2]->isEnabled());
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("B787B, GHE115VAC"));
    w->optTestTable[1]->setChecked(true);
    EXPECT_EQ(w->lblGroupLabel->text(), QStringLiteral("B787B, 235VAC"));
}

TEST_F(B787Window, ActivationReplacesAGroupThatDoesNotFitTheOutputMode)
{
    Connect();
    auto w = OpenB787();
    EXPECT_EQ(Ticked(*w), 0);
    w->optTestTable[1]->setChecked(true);
    gOutputMode = ModeDc;
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_EQ(Ticked(*w), 4);
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_EQ(Prompts()[0].split(QStringLiteral("\r\n")).value(1), QStringLiteral("to DC mode. Power group DC Type 1: 28 Vdc has been"));
    EXPECT_EQ(Prompts()[0].split(QStringLiteral("\r\n")).size(), 6);
    EXPECT_EQ(w->lblUnBal->text(), QStringLiteral("Total W         "));
    ClearMsgBoxLog();
    w->Form_Activate();
    EXPECT_TRUE(Prompts().isEmpty());

    gOutputMode = ModeAcDc;
    link.Source().ClearLog();
    w->Form_Activate();
    EXPECT_EQ(Ticked(*w), 0);
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_EQ(Prompts()[0].split(QStringLiteral("\r\n")).value(1),
              QStringLiteral("to AC or AC+DC mode. Power group AC: 115V / 360 - 800 Hz VF has"));
    EXPECT_EQ(Prompts()[0].split(QStringLiteral("\r\n")).value(2), QStringLiteral("been selected since previously selected group"));
    EXPECT_EQ(w->lblUnBal->text(), QStringLiteral("Total VA                Unbal."));
    // Choosing an AC group selects 400 Hz and programs it.
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("400_Hz"));
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("freq:slew 440;:freq 400.0")));
    // A DC group in AC+DC output is refused.
    ClearMsgBoxLog();
    w->optTestTable[7]->setChecked(true);
    EXPECT_EQ(Ticked(*w), 0);
    EXPECT_EQ(Prompts(), QStringList{QLatin1String(kMsgAcModeRefusal)});
}

TEST_F(B787Window, OutputPanelSelectsEachPhasesWaveformAtEveryRefresh)
{
    gWaveNames = {};
    gWaveNames[0] = QStringLiteral("SINEWAVE");
    gWaveNames[1] = QStringLiteral("SQUARE");
    gWaveNames[2] = QStringLiteral("CLIPSINE");
    gWaveCount = 2;
    gPhase[0].Waveform = 1;
    gPhase[1].Waveform = 2;
    gPhase[2].Waveform = 0;
    auto w = OpenB787();
    w->Form_Activate();
    EXPECT_EQ(w->cmbWaveform[0]->currentText(), QStringLiteral("SQUARE"));
    EXPECT_EQ(w->cmbWaveform[1]->currentText(), QStringLiteral("CLIPSINE"));
    EXPECT_EQ(w->cmbWaveform[2]->currentText(), QStringLiteral("SINEWAVE"));
    // Changed elsewhere: the next refresh shows it without a pick.
    gPhase[0].Waveform = 2;
    w->Form_Activate();
    EXPECT_EQ(w->cmbWaveform[0]->currentText(), QStringLiteral("CLIPSINE"));
    // An index equal to the list's length: the catalogue's new names appended and the waveform selected.
    gWaveNames[3] = QStringLiteral("B787DIST");
    gWaveCount = 3;
    gPhase[1].Waveform = 3;
    w->Form_Activate();
    EXPECT_EQ(w->cmbWaveform[1]->count(), 4);
    EXPECT_EQ(w->cmbWaveform[1]->currentText(), QStringLiteral("B787DIST"));
}

TEST_F(B787Window, WindowCheckAndRendering)
{
    const struct {
        int mode, phase, adv;
        const char* file;
    } cases[] = {{ModeAc, PhaseThree, 1, "b787_ac3.png"}, {ModeDc, PhaseThree, 1, "b787_dc3.png"},
                 {ModeDc, PhaseSingle, 0, "b787_dc1.png"}};
    for (const auto& c : cases) {
        gOutputMode = c.mode;
        gPhaseMode = c.phase;
        gOption[OptAdv] = c.adv;
        auto w = OpenB787();
        w->Form_Activate();
        CheckEachPage(*w, QLatin1String(c.file));
    }
}
