/*
 * Turns the six regenerate settings into SCPI command lists and decides what the source's replies
 * and the operator's entries mean for them. The row table gives each setting its command, number
 * format and labels, and a window profile picks the variant of a rule. Entries pass through
 * RegEntryValue or RegBoxValue into a RegValues array, from which RegExecuteCommands and
 * RegClosingCommands build the strings for the ticked phases. Nothing here sends a command: the
 * functions return text or verdicts, and only StoreRegValues and WriteRegFlag change state that
 * outlives the call.
 */
#include "setup/regcontrol_logic.h"

#include "core/conversions.h"
#include "setup/state.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

// Rows stand in RegSetting order because RegRow indexes them by that enum. Each command ends in a
// space since RegSetCommand appends the value directly.
const RegSettingRow kRows[kRegSettings] = {
    {"txtUnderVolt", "UNDER VOLT", "VAC", "REG:UND:VOLT ", "##0.0", "REG:UND:VOLT?", "UnderVoltage Trip Point"},
    {"txtOverVolt", "OVER VOLT", "VAC", "REG:OVER:VOLT ", "##0.0", "REG:OVER:VOLT?", "OverVoltage Trip Point"},
    {"txtDFreq", "dFREQ", "Hz", "REG:DEV:FREQ ", "##0.00", "REG:DEV:FREQ?", "Delta Frequency +/- (0.01 - 5.00 Hz)"},
    {"txtDelayF", "DELAY F", "Sec.", "REG:DEL:FREQ ", "##0.000", "REG:DEL:FREQ?", "Delays (250mSec - 20 Sec)"},
    {"txtDelayR", "DELAY R", "Sec.", "REG:DEL:OUTP ", "##0.000", "REG:DEL:OUTP?", "Delays (250mSec - 20 Sec)"},
    {"txtRegenCurr", "REGEN. CURR.", "Amp.", "REG:CURR ", "##0.0", "REG:CURR?", "Current Trip Point"},
};

// The initializers are positional: swapping two neighbouring bools in RegWindowProfile would
// exchange their values here without a compile error.
const RegWindowProfile kRegControl{"frmRegControl", "REGENERATE CONTROL", "VAC", "RegSinkSettings",
                                   false, true, true, false, RegRelayAction::SendAndSwitch, true, false};
const RegWindowProfile kDCRegControl{"frmDCRegControl", "DC REGENERATE CONTROL", "VDC", "DCRegSinkSettings",
                                     true, false, false, true, RegRelayAction::ReselectAndSwitch, false, true};
const RegWindowProfile kACRegControl{"frmACRegControl", "AC REGENERATE CONTROL", "VAC", "ACRegSinkSettings",
                                     true, false, true, false, RegRelayAction::Switch, true, false};

// Serves as both organisation and application name of the INI store, so ReadRegFlag and
// WriteRegFlag reach the same file.
QString StoreName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() : name;
}

// "INST:NSEL n" and the set commands of each ticked phase.
QStringList PerPhase(const RegValues& values, const RegPhases& ticked, bool withDFreq)
{
    // Uncoupling comes first so that each INST:NSEL addresses a single phase. With A and C ticked
    // and dFREQ included, the list has 15 entries: the uncoupling, then twice a selection and six
    // settings. With no phase ticked only the uncoupling remains.
    QStringList out{QStringLiteral("INST:COUP NONE")};
    for (int p = 0; p < 3; ++p) {
        if (!ticked[size_t(p)]) continue;
        out << QStringLiteral("INST:NSEL %1").arg(p + 1);
        out << RegSetCommands(values, withDFreq);
    }
    return out;
}

QStringList Coupled(const RegValues& values, bool withDFreq)
{
    return QStringList{QStringLiteral("INST:COUP ALL")} + RegSetCommands(values, withDFreq);
}

bool AllTicked(const RegPhases& t) { return t[0] && t[1] && t[2]; }

} // namespace

const char* const kRegRelayMessage = "Output Relay must be OFF before activating REGENERATE MODE\r\n";
const char* const kRegFrequencyMessage = "Frequency must be between 40Hz and 80Hz before activating REGENERATE MODE\r\n";

// An index out of range is clamped, so -1 gives the UNDER VOLT row and 9 the REGEN. CURR. row.
const RegSettingRow& RegRow(int setting) { return kRows[qBound(0, setting, kRegSettings - 1)]; }

const RegWindowProfile& RegControlProfile() { return kRegControl; }
const RegWindowProfile& DCRegControlProfile() { return kDCRegControl; }
const RegWindowProfile& ACRegControlProfile() { return kACRegControl; }

const RegWindowProfile& RegProfile(const QString& window)
{
    for (const RegWindowProfile* p : {&kRegControl, &kDCRegControl, &kACRegControl})
        if (window == QLatin1String(p->window)) return *p;
    // An unknown window name falls back to the plain regenerate profile instead of failing.
    return kRegControl;
}

// The list is positional and must follow RegSetting, since StoreRegValues and RegSetCommands pick
// the values out by that enum.
RegValues CurrentRegValues() { return {gRegUnderVolt, gRegOverVolt, gRegDFreq, gRegDelayF, gRegDelayR, gRegCurr}; }

void StoreRegValues(const RegValues& v)
{
    gRegUnderVolt = v[RegUnderVolt];
    gRegOverVolt = v[RegOverVolt];
    gRegDFreq = v[RegDFreq];
    gRegDelayF = v[RegDelayF];
    gRegDelayR = v[RegDelayR];
    gRegCurr = v[RegCurr];
}

QString RegSetCommand(int setting, float value)
{
    const RegSettingRow& r = RegRow(setting);
    return QLatin1String(r.command) + FormatNumber(value, QLatin1String(r.format));
}

QStringList RegSetCommands(const RegValues& values, bool withDFreq)
{
    QStringList out;
    for (int s = 0; s < kRegSettings; ++s)
        if (withDFreq || s != RegDFreq) out << RegSetCommand(s, values[size_t(s)]);
    return out;
}

QStringList RegExecuteCommands(const RegWindowProfile& p, const RegValues& values, const RegPhases& ticked)
{
    // For the DC window phase A alone decides: A ticked gives one coupled list even with B and C
    // clear, while B and C without A are programmed one by one.
    if (p.dcProgramming) {
        // The DC window couples the phases whenever phase A is ticked and never sends dFREQ here.
        if (ticked[0]) return Coupled(values, false);
        return PerPhase(values, ticked, false);
    }
    if (AllTicked(ticked)) return Coupled(values, true);
    return PerPhase(values, ticked, true);
}

// Unlike Execute, closing couples only when all three phases are ticked, in every window. A
// partial selection carries dFREQ for the DC profile too; only its coupled list leaves it out.
QStringList RegClosingCommands(const RegWindowProfile& p, const RegValues& values, const RegPhases& ticked)
{
    if (AllTicked(ticked)) return Coupled(values, !p.dcProgramming);
    return PerPhase(values, ticked, true);
}

QList<int> RegQuerySettings(const RegWindowProfile& p)
{
    QList<int> out;
    for (int s = 0; s < kRegSettings; ++s)
        if (!p.dcProgramming || s != RegDFreq) out << s;
    return out;
}

QStringList RegQuerySelection(int phase)
{
    // The phase is counted from 0 and the instrument's number from 1, so phase 2 gives "INST:NSEL
    // 3"; a larger phase is held at 2.
    return {QStringLiteral("INST:COUP NONE"), QStringLiteral("INST:NSEL %1").arg(qBound(0, phase, 2) + 1)};
}

QString RegBoxText(int setting, float value) { return FormatDisplay(value, QLatin1String(RegRow(setting).format)); }

QString RegBoxTextForReply(int setting, const SourceReading& reply)
{
    if (const std::optional<float> v = reply.Value()) return RegBoxText(setting, *v);
    return reply.Quoted();
}

QString RegNotTakenNote(int setting, const SourceReading& reading, float kept)
{
    const QString sent = reading.SentText();
    return QLatin1String(RegRow(setting).label) + QStringLiteral(" keeps ") + RegBoxText(setting, kept) + QStringLiteral(": ")
         + (sent.isEmpty() ? reading.Cause() : sent) + QLatin1Char('.');
}

std::optional<float> RegBoxValue(const QString& text)
{
    float v = 0;
    // Two gates: the text must parse, and the number must count as a reading, so a typed SCPI code
    // is not stored as a setting.
    if (!TryParseSingle(text, v) || !IsReadingValue(v)) return std::nullopt;
    return v;
}

std::optional<float> RegEntryValue(const QString& text, const std::optional<QString>& shownReply)
{
    // The comparison is on the exact text, so any edit to the box makes it an entry again.
    if (shownReply && text == *shownReply) return std::nullopt;
    return RegBoxValue(text);
}

std::optional<bool> RegRelayFromReply(const StateReply& reply)
{
    if (reply.Is(QStringLiteral("1")) || reply.Is(QStringLiteral("ON"), Qt::CaseInsensitive)) return true;
    if (reply.Is(QStringLiteral("0")) || reply.Is(QStringLiteral("OFF"), Qt::CaseInsensitive)) return false;
    return std::nullopt;
}

// False covers "0" and unexpected text alike; RegStateNotReadNote is what tells a reply that never
// came.
bool RegModeFromReply(const StateReply& reply) { return reply.Is(QStringLiteral("1")); }

bool RegRelayReplyPasses(const RelayReply& reply) { return reply.Open(); }

QString RegStateNotReadNote(const char* what, const AnswerOutcome& answer)
{
    if (answer.Came()) return {};
    return QLatin1String(what) + QStringLiteral(" stays as shown: ") + answer.Cause() + QLatin1Char('.');
}

bool RegRelayCheckPasses(const QString& stateText)
{
    // The match is exact, so "false" in lower case or a padded "0" refuses.
    return stateText == QLatin1String("False") || stateText == QLatin1String("0");
}

bool RegFrequencyCheckPasses(const QString& text)
{
    float f = 0;
    // Blank text skips the parse and leaves f at 0, which the range test below then refuses.
    if (!text.trimmed().isEmpty() && !TryParseSingle(text, f)) return false;   // no number: refused
    return f > 40.0f && f < 80.0f;
}

bool RegFrequencyReplyPasses(const SourceReading& reply)
{
    const std::optional<double> f = reply.Exact();
    // An absent reading fails first, so the value is dereferenced only when there is one. Both
    // limits are exclusive: 40 and 80 themselves refuse.
    return f && *f > 40.0 && *f < 80.0;
}

bool RegSinglePhaseModel(const QString& modelName)
{
    return modelName == QLatin1String("KQ15-1Z") || modelName == QLatin1String("KQ15-1Ze");
}

bool ReadRegFlag(const QString& section, const QString& key, bool fallback)
{
    const QString app = StoreName();
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, app, app);
    // A missing key reads as empty text, matches neither word, fails the number conversion and so
    // ends at the fallback.
    const QString t = store.value(section + QLatin1Char('/') + key).toString().trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double n = t.toDouble(&ok);
    // Numeric flags are accepted as well: "-1" or "1" reads as true, "0" as false.
    return ok ? n != 0 : fallback;
}

void WriteRegFlag(const QString& section, const QString& key, bool value)
{
    const QString app = StoreName();
    QSettings store(QSettings::IniFormat, QSettings::UserScope, app, app);
    store.setValue(section + QLatin1Char('/') + key, value ? QStringLiteral("True") : QStringLiteral("False"));
    // Writes the change out before returning, so a later read sees it even from another process.
    store.sync();
}
