// The unread sweep of the calibration windows: the source answers one coefficient or reading query with
// "x", with SCPI's "not a number" (9.91E37), with an empty line, or not at all. In every case nothing goes to the source but the queries, the
// window's own steps and what the operator typed; no coefficient of the source and no correction factor
// changes; the box or label of the value shows that it was not read; and a save question comes only
// after a coefficient command went out.
#include "calrig.h"
#include "when.h"

#include "calibration/calocis_logic.h"
#include "calibration/frmCalOutputuQS2.h"
#include "calibration/frmHighFreqCal.h"
#include "calibration/frmMcuqs.h"
#include "calibration/frmOcis.h"
#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "core/types.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <vector>
#include <functional>
#include <memory>

namespace {

enum class Unread { NotNumber, NotANumberCode, Empty, NoReply };

const char* UnreadName(Unread how)
{
    switch (how) {
    case Unread::NotNumber: return "x";
    case Unread::NotANumberCode: return "9.91E37";
    case Unread::Empty: return "empty";
    case Unread::NoReply: return "no reply";
    }
    return "";
}

// The source leaves the `nth` and every later query matching `pattern` unread (`nth` 1: every one); the
// ones before it get `before`.
void LeaveUnread(FakeSource& source, const QString& pattern, Unread how, int nth = 1, const QString& before = {})
{
    auto asked = std::make_shared<int>(0);
    source.Register(pattern, [how, nth, before, asked](FakeSource& s, const ScpiCommand&) {
        if (++*asked < nth) return s.Reply(before);
        if (how == Unread::NotNumber) s.Reply(QStringLiteral("x"));
        else if (how == Unread::NotANumberCode) s.Reply(QStringLiteral("9.91E37"));
        else if (how == Unread::Empty) s.Reply(QString());
        // Unread::NoReply: nothing at all.
    });
}

// Whether a line sends a value with one of `commands` (the command, a blank, anything).
bool SendsValue(const QStringList& lines, const QStringList& commands)
{
    for (const QString& line : lines)
        for (const QString& c : commands)
            if (line.startsWith(c + QLatin1Char(' '), Qt::CaseInsensitive)) return true;
    return false;
}

bool AskedSaving()
{
    for (const MsgBoxRequest& r : MsgBoxLog())
        if (r.prompt.contains(QStringLiteral("save"), Qt::CaseInsensitive)) return true;
    return false;
}

// One row of the sweep: the window, the value it leaves unread (and the fake source's pattern of its
// query), and how the source leaves it unread. Each row runs on a source of its own.
struct UnreadCase {
    const char* window;   // "new", "old", "measurement", "highfrequency"
    const char* what;
    const char* pattern;
    Unread how;
};

// The window as the operator sees it with a value not read: checked, and kept as a picture.
void Rendered(QWidget* window, const UnreadCase& c)
{
    if (c.how != Unread::NotNumber) return;
    EXPECT_WINDOW_OK(window);
    std::string name = std::string("unread-") + c.window + "-" + c.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') ch = '_';
    SaveWindowImage(window, QDir(RenderingFolder()).filePath(QString::fromStdString(name) + QStringLiteral(".png")));
}

class CalUnreadSweep : public CalRig, public ::testing::WithParamInterface<UnreadCase> {
protected:
    void SetUp() override
    {
        CalRig::SetUp();
        UseGpib(1, PhaseSingle);
        answer = vbYes;
    }
    void OutputNewer(const UnreadCase& c);
    void OutputOlder(const UnreadCase& c);
    void Measurement(const UnreadCase& c);
    void HighFrequency(const UnreadCase& c);
};

// The coefficient commands of the newer window, and the keys the source keeps them under (phase A), as
// set and as saved ("nv:").
const QStringList kOutputCommands = {"cal:volt:hran", "cal:volt:hran:zero", "cal:volt:lran:zero", "cal:phas"};
const QStringList kOutputKeys = {"cal:gain", "cal:hzero", "cal:lzero", "cal:dczero", "cal:phase"};

} // namespace

// Output calibration, newer firmware: a coefficient not read leaves its box empty and its slider where
// it stood; Enter on the empty box sends nothing and sets nothing, so closing asks nothing. A number the
// operator then types goes out, and only then does closing ask to save it.
void CalUnreadSweep::OutputNewer(const UnreadCase& c)
{
    struct Typed {
        const char* what;
        const char* typed;      // what the operator types afterwards
        const char* command;    // what that sends
        const char* key;        // where the source keeps it
    };
    static const Typed kTyped[] = {
        {"gain", "28100", "cal:volt:hran 28100", "cal:gain"},
        {"dc offset", "5", "cal:volt:lran:zero 5", "cal:lzero"},
        {"phase offset", "1.5", "cal:phas 1.5", "cal:phase"},
    };
    const Typed* typed = nullptr;
    for (const Typed& t : kTyped)
        if (qstrcmp(t.what, c.what) == 0) typed = &t;
    gFirmwareRevNum = 4.4f;
    gFreq = 60;
    gOutputOn = 1;
    // Coefficients that place the sliders away from the middle when they are read.
    link.Source().SelectPhase(1);
    link.Source().SetPhaseValue(QStringLiteral("cal:hzero"), QStringLiteral("7"));
    link.Source().SetPhaseValue(QStringLiteral("cal:phase"), QStringLiteral("-0.4"));
    QMap<QString, QString> before;
    for (const QString& key : kOutputKeys) before[key] = link.Source().PhaseValue(key, 1);
    LeaveUnread(link.Source(), QLatin1String(c.pattern), c.how);
    frmCalOutputuQS2 w;
    w.Form_Load();
    const QString coefficient = QLatin1String(c.what);
    QLineEdit* box = coefficient == QLatin1String("gain")           ? w.txtGainSetting[0]
                     : coefficient == QLatin1String("dc offset")    ? w.txtDCOffsetSetting[0]
                     : coefficient == QLatin1String("phase offset") ? w.txtPhaseOffset[0]
                                                                    : nullptr;
    const auto commit = [&] {
        if (box == w.txtGainSetting[0]) w.txtGainSetting_Commit(0);
        else if (box == w.txtDCOffsetSetting[0]) w.txtDCOffsetSetting_Commit(0);
        else w.txtPhaseOffset_Commit(0);
    };
    if (box) {
        EXPECT_TRUE(box->text().isEmpty()) << box->text().toStdString();
        EXPECT_TRUE(w.StatusText().contains(QStringLiteral("Not read"))) << w.StatusText().toStdString();
    } else {
        EXPECT_EQ(w.lblPhaseMeas[0]->text(), QStringLiteral("n/a"));
    }
    Rendered(&w, c);
    // A slider whose coefficient was not read stays where it stood (the middle).
    EXPECT_EQ(w.hscDCAdjust[0]->value(), coefficient == QLatin1String("dc offset") ? 0 : 7);
    EXPECT_EQ(w.hscPhaseAdjust[0]->value(), coefficient == QLatin1String("phase offset") ? 0 : -4);

    // The operator: custom values, Enter on the box as it stands, the measurement.
    ClearLogs();
    w.optFactorySet[1]->setChecked(true);
    w.optFactorySet_Click(1);
    if (box) commit();
    w.cmdMeasPhase_Click();
    if (!box) {
        EXPECT_EQ(w.lblPhaseMeas[0]->text(), QStringLiteral("n/a"));
    }
    const QStringList sent = Lines();
    // The gain read goes back as the source gave it (custom values); nothing unread goes out.
    const QStringList never = coefficient == QLatin1String("gain") ? kOutputCommands : kOutputCommands.mid(1);
    EXPECT_FALSE(SendsValue(sent, never)) << sent.join(QLatin1Char('|')).toStdString();
    if (box) {
        EXPECT_TRUE(box->text().isEmpty());
    }
    const bool gainSent = SendsValue(sent, {QStringLiteral("cal:volt:hran")});
    EXPECT_EQ(w.Changed, gainSent);
    for (const QString& key : kOutputKeys) {
        if (key == QLatin1String("cal:gain") && gainSent) continue;
        EXPECT_EQ(link.Source().PhaseValue(key, 1), before[key]) << key.toStdString();
    }

    if (typed) {
        box->setText(QLatin1String(typed->typed));
        ClearLogs();
        commit();
        EXPECT_EQ(Lines(), QStringList({QLatin1String(typed->command)}));
        EXPECT_TRUE(w.Changed);
    }
    // Closing: the question only where a command went out; the save goes while calibration is still
    // open, then the lock.
    const bool changed = w.Changed;
    ClearLogs();
    ClearMsgBoxLog();
    w.reject();
    EXPECT_EQ(AskedSaving(), changed);
    EXPECT_EQ(Lines(), changed ? QStringList({"cal:save", "cal:pass 0"}) : QStringList({"cal:pass 0"}));
    if (typed) {
        EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("nv:") + QLatin1String(typed->key), 1), QLatin1String(typed->typed));
    }
}

// Output calibration, older firmware: the step's coefficient not read leaves the adjustment inert: the
// scroll bar and the box send nothing, and the source's coefficient stays as it was.
void CalUnreadSweep::OutputOlder(const UnreadCase& c)
{
    gFirmwareRevNum = 3.1f;
    gVacLowMax = 150;
    gVacHighMax = 300;
    LeaveUnread(link.Source(), QLatin1String(c.pattern), c.how);
    auto w = std::make_unique<frmOcis>();
    w->Form_Load();
    w->optRange[0]->setChecked(true);
    w->optParam[0]->setChecked(true);
    w->optPhs[0]->setChecked(true);
    frmOcis* raw = w.get();
    QString status;
    bool adjusting = true;
    When(raw, [raw] { return raw->WaitingForDone(); }, [raw, &status, &adjusting] {
        status = raw->StatusText();
        adjusting = raw->Adjusting;
        raw->hscAdjust->setValue(7);
        raw->txtAdjust->setText(QStringLiteral("12"));
        raw->txtAdjust_Enter();
        raw->cmdDone_Click();
    });
    raw->cmdCal_Click();
    if (c.how == Unread::NoReply) {
        // A coefficient the source leaves unanswered loses the step its source: the step ends at once, said in
        // one box and the status, and nothing is adjusted.
        EXPECT_TRUE(raw->StatusText().startsWith(QLatin1String("Source lost: no reply from the source to \"")))
            << raw->StatusText().toStdString();
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, raw->StatusText());
        EXPECT_FALSE(raw->Adjusting);
    } else {
        EXPECT_EQ(status, QLatin1String(kOcisReadFailed));
        EXPECT_FALSE(adjusting);
        EXPECT_TRUE(MsgBoxLog().isEmpty());
    }
    const QStringList sent = Lines();
    EXPECT_FALSE(SendsValue(sent, {QStringLiteral("CAL:VOLT:AC:LRAN:ZERO")})) << sent.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(link.Source().PhaseValue(QStringLiteral("CAL:VOLT:AC:LRAN:ZERO"), 1).isEmpty());
}

// Measurement calibration: a temperature not read ends Set Output before anything is sent where the old
// syntax needs it to choose the point; the new syntax shows it not read and goes on. A coefficient not
// read shows "n/a", never 0.
void CalUnreadSweep::Measurement(const UnreadCase& c)
{
    const bool oldSyntax = QLatin1String(c.what).contains(QLatin1String("old syntax"));
    if (oldSyntax) gFirmwareRevNum = 3.1f;
    LeaveUnread(link.Source(), QLatin1String(c.pattern), c.how);
    gOutputOn = 0;
    auto w = std::make_unique<frmMcuqs>();
    w->Form_Load();
    w->optMode[0]->setChecked(true);
    w->optParam[0]->setChecked(true);
    w->optPhs[0]->setChecked(true);
    ClearLogs();
    ClearMsgBoxLog();
    w->cmdCal_Click();
    const QStringList sent = Lines();
    Rendered(w.get(), c);
    const bool temperature = QLatin1String(c.pattern).startsWith(QLatin1String("SYST"));
    if (temperature) {
        EXPECT_EQ(w->lblHSTemp->text(), QStringLiteral("n/a"));
    }
    if (temperature && oldSyntax) {
        ASSERT_EQ(sent.size(), 1) << sent.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(sent[0].startsWith(QStringLiteral("syst:temp?")));
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("temperature was not read"))) << MsgBoxLog()[0].prompt.toStdString();
        EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("syst:temp?"))) << MsgBoxLog()[0].prompt.toStdString();
        EXPECT_EQ(gOutputOn, 0);
        EXPECT_TRUE(w->cmdCal->isEnabled());
        EXPECT_TRUE(w->cmdOk->isEnabled());
        EXPECT_TRUE(w->cmdDone->isHidden());
    } else {
        // The ambient point is set up and read; nothing is calibrated until the operator says so.
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        EXPECT_TRUE(w->optTemp[0]->isChecked());
        EXPECT_EQ(sent.last(), QStringLiteral("cal:meas:volt:amb:ac?"));
        EXPECT_FALSE(SendsValue(sent, {QStringLiteral("cal:meas:volt:amb:ac")}));
        EXPECT_EQ(w->lblCoef->text(), temperature ? QStringLiteral("28000.0") : QStringLiteral("n/a"));
    }
    EXPECT_TRUE(link.Source().PhaseValue(QStringLiteral("CAL:MEAS:VOLT:AMB:AC"), 1).isEmpty());
}

// High-frequency correction: the third of the eight readings not taken ends Calibrate naming it; no
// factor changes, nothing is marked changed, and closing neither asks nor writes the factor file.
void CalUnreadSweep::HighFrequency(const UnreadCase& c)
{
    LeaveUnread(link.Source(), QLatin1String(c.pattern), c.how, 3, QStringLiteral("110"));
    QTemporaryDir dir;
    frmHighFreqCal w;
    w.factorFile = dir.filePath(QStringLiteral("HFVolt_CalFactors.ini"));
    w.Form_Load();
    gHFVoltCorr[3][0] = 1.02f;
    w.txtFHVCoef[3]->setText(QStringLiteral("1.0200"));
    ClearLogs();
    ClearMsgBoxLog();
    w.cmdAutoCal_Click();
    QStringList expected = {"inst:nsel 1", "source:mode ac", "FREQ 800.0", "outp 1", "volt:mode step", "volt:trig 115.0",
                            "init", "meas:volt:ac?", "meas:volt:ac?", "meas:volt:ac?", "volt:mode fix"};
    EXPECT_EQ(Lines(), expected);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    const QString message = MsgBoxLog()[0].prompt;
    EXPECT_TRUE(message.contains(QStringLiteral("reading 3 of 8 was not taken"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("meas:volt:ac?"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No correction factor was changed"))) << message.toStdString();
    EXPECT_EQ(gHFVoltCorr[3][0], 1.02f);
    EXPECT_EQ(w.txtFHVCoef[3]->text(), QStringLiteral("1.0200"));
    EXPECT_EQ(w.lblMeasVolt->text(), QStringLiteral("n/a"));
    Rendered(&w, c);
    EXPECT_FALSE(w.factorsChanged);
    ClearMsgBoxLog();
    EXPECT_TRUE(w.Form_QueryUnload());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(w.factorFile));
}

TEST_P(CalUnreadSweep, NothingUnreadGoesBackOrChangesAFactor)
{
    const UnreadCase& c = GetParam();
    const QString window = QLatin1String(c.window);
    if (window == QLatin1String("new")) OutputNewer(c);
    else if (window == QLatin1String("old")) OutputOlder(c);
    else if (window == QLatin1String("measurement")) Measurement(c);
    else HighFrequency(c);
}

namespace {

// The table: each value a window reads, left unread in each of the three ways.
std::vector<UnreadCase> UnreadCases()
{
    struct Row { const char* window; const char* what; const char* pattern; };
    static const Row kRows[] = {
        {"new", "gain", "CALibration:VOLTage:HRANge?"},
        {"new", "dc offset", "CALibration:VOLTage:HRANge:ZERO?"},
        {"new", "phase offset", "CALibration:PHASe?"},
        {"new", "measured angle", "MEASure:PHASe?"},
        {"old", "ac zero offset", "CAL:VOLT:AC:LRAN:ZERO?"},
        {"measurement", "temperature, old syntax", "SYSTem:TEMPerature?"},
        {"measurement", "temperature, new syntax", "SYSTem:TEMPerature?"},
        {"measurement", "coefficient", "CAL:MEAS:VOLT:AMB:AC?"},
        {"highfrequency", "third voltage reading", "MEASure:VOLTage:AC?"},
    };
    std::vector<UnreadCase> cases;
    for (const Row& r : kRows)
        for (Unread how : {Unread::NotNumber, Unread::NotANumberCode, Unread::Empty, Unread::NoReply})
            cases.push_back({r.window, r.what, r.pattern, how});
    return cases;
}

std::string UnreadCaseName(const ::testing::TestParamInfo<UnreadCase>& info)
{
    std::string name = std::string(info.param.window) + "_" + info.param.what + "_" + UnreadName(info.param.how);
    name.erase(std::remove(name.begin(), name.end(), ','), name.end());
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Calibration, CalUnreadSweep, ::testing::ValuesIn(UnreadCases()), UnreadCaseName);
