// The high-frequency output correction: the factor arithmetic, typing, Reset, Calibrate on the fake
// source and in simulation, and the closing question with the factor file.
#include "calrig.h"

#include "calibration/frmHighFreqCal.h"
#include "calibration/hfcal_logic.h"
#include "common/privatefolders.h"
#include "common/captioncheck.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "shell/programfiles.h"
#include "core/types.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <optional>

namespace {
// A factor file of the test's own (tests run side by side).
struct FactorFileGuard {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("HFVolt_CalFactors.ini"));
};
// What Calibrate sends with the window's default set frequency and voltage, on phase A.
QStringList DefaultCalibrateSequence()
{
    QStringList expected = {QStringLiteral("inst:nsel 1"), QStringLiteral("source:mode ac"), QStringLiteral("FREQ 800.0"),
                            QStringLiteral("outp 1"), QStringLiteral("volt:mode step"), QStringLiteral("volt:trig 115.0"),
                            QStringLiteral("init")};
    for (int i = 0; i < 8; ++i) expected << QStringLiteral("meas:volt:ac?");
    return expected << QStringLiteral("volt:mode fix");
}
} // namespace

class HfCal : public CalRig {};

TEST_F(HfCal, JudgementTable)
{
    struct Case {
        float set, measured;
        bool accepted;
        const char* factor;
        bool zeroMessage;
    } cases[] = {
        {115.0f, 110.0f, true, "1.0455", false},  {115.0f, 103.0f, false, nullptr, false},
        {115.0f, 126.0f, true, "0.9127", false},  {0.0f, 110.0f, false, nullptr, true},
        {-115.0f, -110.0f, false, nullptr, true}, {115.0f, 0.0f, false, nullptr, false},
        {115.0f, -110.0f, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        const HfJudgement j = JudgeHfCalibration(c.set, c.measured);
        EXPECT_EQ(j.accepted, c.accepted);
        if (c.accepted) EXPECT_EQ(FormatHfFactor(j.factor), QLatin1String(c.factor));
        else EXPECT_EQ(j.message, c.zeroMessage ? HfZeroVoltMessage() : HfDiscrepancyMessage());
    }
    EXPECT_EQ(TypedHfFactor(QStringLiteral("0")), 1.0f);
    EXPECT_EQ(TypedHfFactor(QStringLiteral("1.05")), 1.05f);
}

TEST_F(HfCal, TypingResetAndTheClosingQuestion)
{
    FactorFileGuard guard;
    gPhaseMode = PhaseThree;
    frmHighFreqCal w;
    w.factorFile = guard.path;
    w.Form_Load();
    w.show();
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmHighFreqCal.png")));
    EXPECT_EQ(w.txtFHVCoef[3]->text(), QStringLiteral("1.0000"));
    EXPECT_FALSE(w.txtFHVCoef[0]->isEnabled());

    // Typing without Enter changes nothing; Enter stores; 0 stands for 1.0.
    w.optPhs[2]->click();
    w.txtFHVCoef[2]->setText(QStringLiteral("1.05"));
    EXPECT_EQ(gHFVoltCorr[2][1], 1.0f);
    EXPECT_FALSE(w.factorsChanged);
    QTest::keyClick(w.txtFHVCoef[2], Qt::Key_Return);
    EXPECT_FLOAT_EQ(gHFVoltCorr[2][1], 1.05f);
    EXPECT_EQ(w.txtFHVCoef[2]->text(), QStringLiteral("1.0500"));
    EXPECT_TRUE(w.factorsChanged);
    w.txtFHVCoef[1]->setText(QStringLiteral("0"));
    QTest::keyClick(w.txtFHVCoef[1], Qt::Key_Return);
    EXPECT_EQ(w.txtFHVCoef[1]->text(), QStringLiteral("1.0000"));

    // Reset alone: nothing to ask at closing.
    w.factorsChanged = false;
    w.cmdReset_Click();
    EXPECT_EQ(gHFVoltCorr[2][1], 1.0f);
    ClearMsgBoxLog();
    EXPECT_TRUE(w.Form_QueryUnload());
    EXPECT_TRUE(MsgBoxLog().isEmpty());

    // The frequency options set the frequency box.
    w.optFreqRange[1]->click();
    EXPECT_EQ(w.txtSetFreq->text(), QStringLiteral("600.0"));
    EXPECT_EQ(w.freqStep, 1);
}

TEST_F(HfCal, DisabledRelayButtonsKeepAReadableCaption)
{
    FactorFileGuard guard;
    frmHighFreqCal w;
    w.factorFile = guard.path;
    w.Form_Load();
    w.show();
    // Relay closed: "On" red and disabled; open: "Off" green and disabled. Each caption as drawn.
    for (int relay : {1, 0}) {
        gOutputOn = relay;
        w.ShowOutputRelayState();
        QPushButton* disabled = relay == 1 ? w.cmdOutputOn : w.cmdOutputOff;
        ASSERT_FALSE(disabled->isEnabled());
        EXPECT_GE(RenderedCaptionContrast(disabled), 4.5) << qPrintable(disabled->text());
    }
}

TEST_F(HfCal, CalibrateOnTheSourceSendsTheSequenceAndStoresTheFactor)
{
    UseGpib(1, PhaseSingle);
    link.Source().SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("110,110,110,110,110,110,110,110"));
    FactorFileGuard guard;
    frmHighFreqCal w;
    w.factorFile = guard.path;
    w.Form_Load();
    EXPECT_FALSE(w.optPhs[2]->isEnabled());
    EXPECT_EQ(w.lblMeasVolt->text(), QStringLiteral("n/a"));   // nothing measured yet
    w.cmdAutoCal_Click();
    EXPECT_EQ(Lines(), DefaultCalibrateSequence());
    EXPECT_EQ(w.lblMeasVolt->text(), QStringLiteral("110.00"));
    EXPECT_EQ(FormatHfFactor(gHFVoltCorr[3][0]), QStringLiteral("1.0455"));
    EXPECT_EQ(w.txtFHVCoef[3]->text(), QStringLiteral("1.0455"));
    EXPECT_TRUE(w.factorsChanged);
    EXPECT_EQ(gOutputOn, 1);

    // A measurement 10.4 % low is refused with the message; the factor stays.
    ClearLogs();
    gHFVoltCorr[3][0] = 1.0f;
    link.Source().SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("103,103,103,103,103,103,103,103"));
    ClearMsgBoxLog();
    w.cmdAutoCal_Click();
    EXPECT_EQ(gHFVoltCorr[3][0], 1.0f);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().first().prompt, HfDiscrepancyMessage());

    // A set voltage of 0 or below: only the phase selection goes out.
    ClearLogs();
    w.txtSetVolt->setText(QStringLiteral("-5"));
    w.cmdAutoCal_Click();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("inst:nsel 1")});
}

// Under a comma locale the boxes show the locale's format, read a point or a comma alike, and the
// source receives the same bytes as under "C".
TEST_F(HfCal, BoxesReadEitherSeparatorAndSendTheSameBytesInEveryLocale)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de_DE" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        auto shown = [german](const char* text) {
            return german ? QString::fromLatin1(text).replace(u'.', u',') : QString::fromLatin1(text);
        };
        UseGpib(1, PhaseSingle);
        link.Source().SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("110,110,110,110,110,110,110,110"));
        FactorFileGuard guard;
        frmHighFreqCal w;
        w.factorFile = guard.path;
        w.Form_Load();
        EXPECT_EQ(w.txtSetFreq->text(), shown("800.0"));
        EXPECT_EQ(w.txtSetVolt->text(), shown("115.0"));
        ClearLogs();
        w.cmdAutoCal_Click();
        EXPECT_EQ(Lines(), DefaultCalibrateSequence());
        EXPECT_EQ(w.lblMeasVolt->text(), shown("110.00"));
        EXPECT_EQ(w.txtFHVCoef[3]->text(), shown("1.0455"));

        // The operator's separator, either one, is read as the decimal character.
        for (const char* typed : {"1.05", "1,05"}) {
            w.txtFHVCoef[2]->setText(QLatin1String(typed));
            w.txtFHVCoef_Enter(2);
            EXPECT_FLOAT_EQ(gHFVoltCorr[2][0], 1.05f) << typed;
            EXPECT_EQ(w.txtFHVCoef[2]->text(), shown("1.0500"));
        }
        w.optFreqRange[1]->click();
        EXPECT_EQ(w.txtSetFreq->text(), shown("600.0"));
        w.txtSetVolt->setText(QStringLiteral("120.5"));
        ClearLogs();
        w.cmdAutoCal_Click();
        const QStringList sent = Lines();
        EXPECT_TRUE(sent.contains(QStringLiteral("FREQ 600.0")));
        EXPECT_TRUE(sent.contains(QStringLiteral("volt:trig 120.5")));
        w.factorsChanged = false;
    }
}

TEST_F(HfCal, SimulationCalibratesToOneAndYesWritesTheFileWithPoints)
{
    FactorFileGuard guard;
    GermanLocale german;
    gPhaseMode = PhaseThree;
    frmHighFreqCal w;
    w.factorFile = guard.path;
    w.Form_Load();
    w.optPhs[3]->click();
    gHFVoltCorr[3][2] = 1.2f;
    w.cmdAutoCal_Click();
    EXPECT_FLOAT_EQ(gHFVoltCorr[3][2], 1.0f);
    EXPECT_EQ(w.txtFHVCoef[3]->text(), QStringLiteral("1,0000"));
    EXPECT_TRUE(w.factorsChanged);
    gHFVoltCorr[1][0] = 1.0455f;
    answer = vbYes;
    ClearMsgBoxLog();
    EXPECT_TRUE(w.Form_QueryUnload());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().first().prompt, HfSaveQuestion());
    QFile f(guard.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("1.0455")) << text.constData();
    EXPECT_FALSE(text.contains("1,0455"));
}

TEST_F(HfCal, AFactorFileThatCannotBeWrittenKeepsTheWindowAndTheChanges)
{
    FactorFileGuard guard;
    // A folder where the file should be: the write fails.
    ASSERT_TRUE(QDir().mkpath(guard.path));
    frmHighFreqCal w;
    w.factorFile = guard.path;
    w.Form_Load();
    w.factorsChanged = true;
    answer = vbYes;
    ClearMsgBoxLog();
    EXPECT_FALSE(w.Form_QueryUnload());
    EXPECT_TRUE(w.factorsChanged);
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_TRUE(MsgBoxLog()[1].prompt.contains(guard.path));
}
