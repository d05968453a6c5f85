#include "avionics/firmware/firmware_logic.h"

#include "core/conversions.h"
#include "shell/stringtable.h"
#include "platform/system/inifile.h"
#include "platform/system/leadingnumber.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

// One table row: suffix and seconds in AC and in DC mode, and the list whose text follows the suffix.
enum class ListText { None, Freq, VMod, Interrupt };
struct Row {
    const char* suffixAc;
    const char* suffixDc;
    int secondsAc;
    int secondsDc;
    ListText list;     // the text appended in AC mode (Interrupt: in both modes)
    const char* captionAc;
    const char* captionDc;
};

const Row kDo160Rows[] = {
    {":NORM:VOLT_FREQ:MIN", ":NORM:VOLT_FREQ:MIN", 1800, 1860, ListText::None, "Voltage and Frequency Minimum", "Voltage Minimum"},
    {":NORM:VOLT_FREQ:MAX", ":NORM:VOLT_FREQ:MAX", 1800, 1860, ListText::None, "Voltage and Frequency Maximum", "Voltage Maximum"},
    {":NORM:VOLT:UNB", ":NORM:VOLT:UNB", 1800, 1800, ListText::None, "Voltage Unbalance", "Voltage Unbalance"},
    {":NORM:FREQ:MOD ", ":NORM:FREQ:MOD ", 120, 120, ListText::Freq, "Frequency Modulation", "Frequency Modulation"},
    {":NORM:WAV:DIST", ":NORM:WAV:DIST", 1800, 1800, ListText::None, "Waveform Distortion", "Waveform Distortion"},
    {":NORM:VOLT:MOD ", ":NORM:VOLT:DC:UND", 120, 32, ListText::VMod, "Voltage Modulation", "Under Voltage"},
    {":NORM:VOLT:SURGE", ":NORM:VOLT:SURGE", 330, 330, ListText::None, "Voltage Surge", "Voltage Surge"},
    {":NORM:VOLT:INT ", ":NORM:VOLT:INT ", 3, 3, ListText::Interrupt, "Power Interruption #", "Power Interruption #"},
    {":NORM:FREQ:TRAN", ":NORM:FREQ:TRAN", 352, 352, ListText::None, "Frequency Transients", "Frequency Transients"},
    {":NORM:FREQ:VAR", ":NORM:FREQ:VAR", 345, 345, ListText::None, "Frequency Variations", "Frequency Variations"},
    {":EMER:VOLT_FREQ:MIN", ":EMER:VOLT_FREQ:MIN", 3600, 3600, ListText::None, "Voltage and Frequency Minimum", "Voltage Minimum"},
    {":EMER:VOLT_FREQ:MAX", ":EMER:VOLT_FREQ:MAX", 3600, 3600, ListText::None, "Voltage and Frequency Maximum", "Voltage Maximum"},
    {":EMER:VOLT:UNB", ":EMER:VOLT:UNB", 1800, 1800, ListText::None, "Voltage Unbalance", "Voltage Unbalance"},
    {":ABN:VOLT:MIN", ":ABN:VOLT:MIN", 300, 300, ListText::None, "Voltage Minimum", "Voltage Minimum"},
    {":ABN:VOLT:MAX", ":ABN:VOLT:MAX", 300, 300, ListText::None, "Voltage Maximum", "Voltage Maximum"},
    {":ABN:VOLT:UND", ":ABN:VOLT:UND", 9, 9, ListText::None, "Voltage Drop", "Voltage Drop"},
    {":ABN:VOLT:OVER", ":ABN:VOLT:OVER", 36, 36, ListText::None, "Voltage Surge", "Voltage Surge"},
    {":ABN:VOLT:DC:LOW", ":ABN:VOLT:DC:LOW", 720, 720, ListText::None, "Voltage Low", "Voltage Low"},
    {":ABN:FREQ:TRAN", ":ABN:FREQ:TRAN", 390, 390, ListText::None, "Frequency Transient", "Frequency Transient"},
};

const Row kMil704Rows[] = {
    {":SST:VOLT:LEV", ":SST:VOLT:LEV", 180, 180, ListText::None, "Voltage Test", "Voltage Test"},
    {":SST:VOLT:MOD", ":SST:VOLT:MOD", 121, 121, ListText::None, "Voltage Modulation Test", "Voltage Modulation Test"},
    {":SST:VOLT:UNB", ":SST:VOLT:RIPP", 180, 123, ListText::None, "Voltage Unbalance Test", "Voltage Ripple Test"},
    {":SST:PHAS:DIFF", ":SST:PHAS:DIFF", 121, 121, ListText::None, "Voltage Phase Unbalance", "Voltage Phase Unbalance"},
    {":SST:WAV:DIST", ":SST:WAV:DIST", 121, 121, ListText::None, "Waveform Distortion", "Waveform Distortion"},
    {":SST:FREQ:LEV", ":SST:FREQ:LEV", 180, 180, ListText::None, "Frequency Test", "Frequency Test"},
    {":SST:FREQ:MOD", ":SST:FREQ:MOD", 242, 242, ListText::None, "Frequency Modulation Test", "Frequency Modulation Test"},
    {":TRAN:VOLT:HIGH", ":TRAN:VOLT:HIGH", 15, 15, ListText::None, "Voltage High", "Voltage High"},
    {":TRAN:VOLT:LOW", ":TRAN:VOLT:LOW", 7, 7, ListText::None, "Voltage Low", "Voltage Low"},
    {":TRAN:FREQ:HIGH", ":TRAN:FREQ:HIGH", 20, 20, ListText::None, "Frequency High", "Frequency High"},
    {":TRAN:FREQ:LOW", ":TRAN:FREQ:LOW", 20, 20, ListText::None, "Frequency Low", "Frequency Low"},
    {":EMER:VOLT", ":EMER:VOLT", 180, 180, ListText::None, "Voltage Test", "Voltage Test"},
    {":EMER:FREQ", ":EMER:FREQ", 180, 180, ListText::None, "Frequency Test", "Frequency Test"},
    {":ABN:VOLT:OVER", ":ABN:VOLT:OVER", 111, 111, ListText::None, "Over Voltage Test", "Over Voltage Test"},
    {":ABN:VOLT:UND", ":ABN:VOLT:UND", 101, 101, ListText::None, "Under Voltage Test", "Under Voltage Test"},
    {":ABN:FREQ:OVER", ":ABN:FREQ:OVER", 19, 19, ListText::None, "Over Frequency Test", "Over Frequency Test"},
    {":ABN:FREQ:UND", ":ABN:FREQ:UND", 19, 19, ListText::None, "Under Frequency Test", "Under Frequency Test"},
};

const Row* RowsOf(const FirmwareProfile& p) { return p.kind == FirmwareKind::Do160 ? kDo160Rows : kMil704Rows; }

const FirmwareProfile kDo160{
    FirmwareKind::Do160,
    "frmRTCA",
    "RTCA-DO160",
    "*OPC 1;:DO160",
    "DO160",
    19,
    {{"Normal State", "Test selections for Normal State Tests", "chkNormal", "Normal State test", 0, 10},
     {"Emergency", "Test selections for Emergency tests", "chkEmergency", "Emergency State test", 10, 3},
     {"Abnormal", "Test selections for Abnormal tests", "chkAbnormal", "Abnormal State test", 13, 6}},
    "User observations made during test",
    "Observations:",
    "Standard:",
    {QStringLiteral("DO160D - 1997"), QStringLiteral("EUROCAE"), QStringLiteral("AIRBUS")},
    StdDo160D,
    ".160",
    "DO-160 Immunity Tests (*.160)|*.160|All Files (*.*)|*.*",
    "DO 160 Immunity Tests (*.160)|*.160|All Files (*.*)|*.*",
    "Save DO160 Test File As...",
    360,
};

const FirmwareProfile kMil704{
    FirmwareKind::Mil704,
    "frmMil704",
    "MIL-STD 704D / MIL-STD 704E",
    "*OPC 1;:MIL704",
    "MIL704",
    17,
    {{"Steady State", "Test selections for Steady State Tests", "chkNormal", "Normal State test", 0, 7},
     {"Transient", "Test selections for Transient State Tests", "chkTransient", "Transient State test", 7, 4},
     {"Emergency", "Test selections for Emergency tests", "chkEmergency", "Emergency State test", 11, 2},
     {"Abnormal", "Test selections for Abnormal tests", "chkAbnormal", "Abnormal State test", 13, 4}},
    "User observations during the test",
    "Observations:\r\n",
    "&Revision:",
    {QStringLiteral("704D-1980"), QStringLiteral("704E-1991")},
    Rev704E,
    ".704",
    "MIL-STD 704 Immunity Tests (*.704)|*.704|All Files (*.*)|*.*",
    "MIL-STD 704 Immunity Tests (*.704)|*.704|All Files (*.*)|*.*",
    "Save MIL-STD 704 Test File As...",
    358,
};

bool Eurocae(const PanelConditions& c) { return c.standard == StdEurocae; }

const char* const kGeneral = "General Settings";
const char* const kParameters = "Normal State Parameters";
const char* const kUserData = "UserData";
const char* const kNominal = "Nominal Settings";

// The whole-number value of a text, halves to the even neighbour.
double WholeValue(const QString& text) { return std::nearbyint(LeadingNumber(text)); }

} // namespace

const FirmwareProfile& FirmwareProfileFor(FirmwareKind kind) { return kind == FirmwareKind::Do160 ? kDo160 : kMil704; }

// ---- Test tables.

FirmwareTable LoadTestTable(const FirmwareProfile& p, const PanelConditions& c)
{
    FirmwareTable table;
    const Row* rows = RowsOf(p);
    for (int i = 0; i < p.entries; ++i) {
        const Row& r = rows[i];
        FirmwareTest t;
        t.suffix = QLatin1String(c.Ac() ? r.suffixAc : r.suffixDc);
        t.seconds = c.Ac() ? r.secondsAc : r.secondsDc;
        if (r.list == ListText::Interrupt) t.suffix += c.intText;
        else if (c.Ac() && r.list == ListText::Freq) t.suffix += c.freqText;
        else if (c.Ac() && r.list == ListText::VMod) t.suffix += c.vmodText;
        table << t;
    }
    return table;
}

void AdjustTestDurations(const FirmwareProfile& p, const PanelConditions& c, FirmwareTable& table)
{
    if (table.size() < p.entries) table = LoadTestTable(p, c);
    if (p.kind == FirmwareKind::Do160) {
        if (!Eurocae(c) || !c.Ac()) {
            table = LoadTestTable(p, c);
            return;
        }
        const bool group1 = c.group == 0;
        for (int e : {0, 1, 2, 12}) table[e].seconds = group1 ? 1800 : 3600;
        table[6].seconds = group1 ? 330 : 391;
        table[13].seconds = table[14].seconds = group1 ? 900 : 600;
        table[8].seconds = table[9].seconds = 360;
        return;
    }
    table[15].seconds = table[16].seconds = c.standard == Rev704E ? 19 : 14;
    if (c.phase == PhaseOptAll) table[3].seconds = 362;
    else if (c.phase == PhaseOptB || c.phase == PhaseOptC) table[3].seconds = 180;
    else table[3].seconds = 2;
    if (c.Ac()) table[2].seconds = c.phase == PhaseOptAll ? 542 : 180;
}

FirmwareTable RunTable(const FirmwareProfile& p, const PanelConditions& c)
{
    FirmwareTable t = LoadTestTable(p, c);
    AdjustTestDurations(p, c, t);
    return t;
}

// ---- What the panel offers.

QList<BoxLook> BoxLooks(const FirmwareProfile& p, const PanelConditions& c)
{
    QList<BoxLook> looks;
    const Row* rows = RowsOf(p);
    for (int i = 0; i < p.entries; ++i) looks << BoxLook{QLatin1String(c.Ac() ? rows[i].captionAc : rows[i].captionDc), true, true};
    const bool ac = c.Ac();
    if (p.kind == FirmwareKind::Do160) {
        looks[2].shown = looks[12].shown = ac && c.threePhase;
        looks[3].shown = looks[4].shown = ac;
        looks[8].shown = looks[18].shown = ac && Eurocae(c) && c.group == 0;
        looks[9].shown = ac && Eurocae(c) && c.group != 0;
        looks[17].shown = !ac && !c.voltageLowHidden;
        return looks;
    }
    looks[2].shown = !ac || c.threePhase;
    for (int e : {1, 3, 4, 5, 6, 9, 10, 12, 15, 16}) looks[e].shown = ac;
    looks[7].enabled = looks[13].enabled = !(ac && c.voltRange == 0);
    return looks;
}

BoxPlace PlaceOfEntry(const FirmwareProfile& p, int entry)
{
    for (int t = 0; t < p.tabs.size(); ++t) {
        const FirmwareTab& tab = p.tabs[t];
        if (entry >= tab.firstEntry && entry < tab.firstEntry + tab.count) return {t, entry - tab.firstEntry};
    }
    return {-1, -1};
}

Do160Frames Do160FramesFor(const PanelConditions& c)
{
    Do160Frames f;
    f.categoryFrame = !c.Ac();
    f.groupFrame = c.Ac() && Eurocae(c);
    f.modulationLists = c.Ac();
    return f;
}

PhaseOptions PhaseOptionsFor(bool threePhase, bool splitPhase)
{
    PhaseOptions o;
    if (threePhase) {
        o.enabled[PhaseOptB] = !splitPhase;
        o.selected = PhaseOptAll;
        return o;
    }
    o.frameEnabled = false;
    o.enabled[PhaseOptB] = o.enabled[PhaseOptC] = o.enabled[PhaseOptAll] = false;
    o.selected = PhaseOptA;
    return o;
}

QStringList InterruptNumbers(int standard, int group)
{
    QStringList list;
    for (int i = 1; i <= 18; ++i) list << QString::number(i);
    if (standard == StdEurocae && (group == 1 || group == 2))
        for (int i = 21; i <= 26; ++i) list << QString::number(i);
    return list;
}

int RepeatCount(const QString& text)
{
    const double v = std::nearbyint(ToDouble(text));   // as typed; halves to even
    if (v <= 0) return 2;
    if (v >= 10) return 9;
    return int(v);
}

int TotalSeconds(const FirmwareProfile& p, const FirmwareTable& table, const QList<bool>& ticked, int repeat)
{
    qint64 total = 0;
    for (int e = 0; e < table.size() && e < ticked.size(); ++e) {
        if (!ticked[e]) continue;
        total += table[e].seconds;
        if (p.kind == FirmwareKind::Do160 && e == 7) total += qint64(repeat - 1) * table[e].seconds;
    }
    return int(total);
}

QString FormatHms(qint64 seconds)
{
    if (seconds < 0) seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TestTimesCaption(int totalSeconds, const QTime& now)
{
    const qint64 end = (qint64(now.msecsSinceStartOfDay() / 1000) + totalSeconds) % 86400;
    return QStringLiteral("Times: hh:mm:ss\nTotal:   ") + FormatHms(totalSeconds) + QStringLiteral("\nEnds:   ")
        + FormatHms(end);
}

// ---- The run.

QString PhasePrefix(int phase, bool multiUnit)
{
    if (multiUnit) return {};
    if (phase == PhaseOptAll) return QStringLiteral(";:INST:COUP ALL");
    return QStringLiteral(";:INST:COUP NONE;:INST:NSEL ") + QString::number(phase < 0 ? 1 : phase + 1);
}

QString TestCommand(const FirmwareProfile& p, const FirmwareTest& test)
{
    return QLatin1String(p.commandPrefix) + test.suffix;
}

bool IsFlaggedTest(const FirmwareProfile& p, const PanelConditions& c, int entry)
{
    if (p.kind == FirmwareKind::Do160) return (entry == 6 || entry == 16) && c.outputMode == 0 && c.voltRange == 0;
    return entry == 2 && !c.Ac();
}

QList<SetupCommand> RunSetupCommands(const FirmwareProfile& p, const PanelConditions& c, bool multiUnit)
{
    const QString abort = QStringLiteral("ABORT") + PhasePrefix(c.phase, multiUnit);
    if (p.kind == FirmwareKind::Mil704)
        return {{abort, false, 0},
                {QStringLiteral("mil704:vers ") + (c.standard == Rev704D ? QLatin1Char('D') : QLatin1Char('E')), false, 0}};
    static const char* const kStandards[] = {"do160:stan rtca", "do160:stan eur", "do160:stan airb"};
    QList<SetupCommand> out;
    out << SetupCommand{QLatin1String(kStandards[qBound(0, c.standard, 2)]), false, 0.1};
    if (Eurocae(c)) out << SetupCommand{QStringLiteral("do160:gro ") + QString::number(c.group + 1), false, 0.1};
    out << SetupCommand{abort, true, 0};
    if (!c.Ac()) {
        static const char kCategories[] = {'A', 'B', 'Z'};
        out << SetupCommand{QStringLiteral("DO160:CAT ") + QLatin1Char(kCategories[qBound(0, c.dcCategory, 2)]), false, 0.1};
    }
    return out;
}

QList<int> TestUnits(int phase, bool multiUnit, bool splitPhase)
{
    if (!multiUnit) return {0};
    if (phase == PhaseOptAll) return splitPhase ? QList<int>{0, 2} : QList<int>{0, 1, 2};
    return {qBound(0, phase, 2)};
}

QString AbortFailureText(const FirmwareProfile& p, bool multiUnit, bool allPhases, int offset)
{
    const QString head = QStringLiteral("COMMAND ERROR : Failed to ABORT ") + QLatin1String(p.abortName);
    if (!multiUnit) return head + QStringLiteral(" Test for phase.");
    if (allPhases) return head + QStringLiteral(" Test for phase") + QChar(QLatin1Char('A').unicode() + offset) + QLatin1Char('.');
    return head + QStringLiteral(" Test.");
}

QStringList FirmwareNoteLines(const FirmwareSourceNote& note)
{
    return QStringList{QStringLiteral("source reported ") + note.when + QLatin1Char(':')} + note.entries;
}

QString FirmwareTestStatus(const QString& status, const QList<FirmwareSourceNote>& notes)
{
    QString text = status;
    for (const FirmwareSourceNote& note : notes) {
        if (!text.isEmpty()) text += text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ");
        text += QStringLiteral("Source reported ") + note.when + QStringLiteral(": ") + note.entries.join(QStringLiteral("; "));
    }
    return text;
}

FirmwareEndTexts FirmwareEndTextsFor(const RunEnd& end, bool unfinished)
{
    FirmwareEndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed:
        texts.result = QLatin1String(unfinished ? kResultNotCompleted : kResultCompleted);
        if (unfinished) texts.status = QLatin1String(kStatusNotEveryTest);
        texts.endTimeKnown = true;
        break;
    case RunEnd::Kind::Stopped:
        texts.result = QLatin1String(end.outputOpened ? kRunStoppedOutputOpenedResult : kResultAborted);
        texts.status = QLatin1String(end.outputOpened ? kRunStoppedOutputOpenedText : kStatusAborted);
        break;
    case RunEnd::Kind::LinkLost:
        // Aborted, and why: the lost source as every report names it; the status names the way back.
        texts.result = LostRunResult(end);
        texts.status = LostRunStatus(end);
        break;
    // The run takes no refusal as its end (what the source reports is noted beside the test); were it
    // one, the run did not complete.
    case RunEnd::Kind::Refused:
    case RunEnd::Kind::Failed: texts.result = QLatin1String(kResultNotCompleted); break;
    }
    return texts;
}

std::optional<float> InterruptionVoltage(float firmware, float setting)
{
    if (!(firmware <= 0.31f)) return std::nullopt;
    const float rounded = std::nearbyint(setting);
    if (rounded == setting) return std::nullopt;
    return rounded;
}

QString InterruptionVoltageCommand(int outputMode, float value)
{
    return (outputMode == 1 ? QStringLiteral("volt:dc ") : QStringLiteral("volt:ac ")) + FormatNumber(value, QStringLiteral("##0.0"));
}

// ---- Setup files.

QString NominalText(float value) { return QString::number(double(value), 'g', 7); }

bool WriteFirmwareSetup(const FirmwareProfile& p, const QString& path, const FirmwareSetup& setup,
                        const QStringList& keys, const FirmwareNominal& nominal, QString* error)
{
    IniFile ini(path);
    const QString general = QLatin1String(kGeneral);
    ini.WriteString(general, QStringLiteral("Test_Standard"), QString::number(setup.standard));
    if (p.kind == FirmwareKind::Do160) {
        ini.WriteString(general, QStringLiteral("Eurocae_Group"), QString::number(setup.group));
        ini.WriteString(general, QStringLiteral("DC_Category"), QString::number(setup.dcCategory));
    }
    for (int t = 0; t < p.tabs.size(); ++t) {
        const FirmwareTab& tab = p.tabs[t];
        const QString section = QLatin1String(tab.section);
        for (int i = 0; i < tab.count; ++i) {
            const int e = tab.firstEntry + i;
            ini.WriteString(section, keys.value(e), setup.ticked.value(e) ? QStringLiteral("1") : QStringLiteral("0"));
        }
        if (p.kind == FirmwareKind::Do160 && t == 0) {
            const QString par = QLatin1String(kParameters);
            ini.WriteString(par, QStringLiteral("Frequency_Modulation"), setup.freq.value_or(QString()));
            ini.WriteString(par, QStringLiteral("Voltage_Modulation"), setup.vmod.value_or(QString()));
            ini.WriteString(par, QStringLiteral("Power_Interrupts"), setup.interrupts.value_or(QString()));
            ini.WriteString(par, QStringLiteral("Power_Repeat"), setup.repeat.value_or(QString()));
        }
    }
    const QString user = QLatin1String(kUserData);
    ini.WriteString(user, QStringLiteral("Test Site"), setup.site.value_or(QString()));
    ini.WriteString(user, QStringLiteral("TestedBy"), setup.testedBy.value_or(QString()));
    ini.WriteString(user, QStringLiteral("EUT"), setup.eut.value_or(QString()));
    ini.WriteString(user, QStringLiteral("Comment"), setup.comment.value_or(QString()));
    const QString nom = QLatin1String(kNominal);
    ini.WriteString(nom, QStringLiteral("AC_Voltage"), NominalText(nominal.acVoltage));
    ini.WriteString(nom, QStringLiteral("DC_Voltage"), NominalText(nominal.dcVoltage));
    ini.WriteString(nom, QStringLiteral("Frequency"), NominalText(nominal.frequency));
    QString why;
    if (ini.Save(&why)) return true;
    if (error) *error = QStringLiteral("The test file could not be written: ") + QDir::toNativeSeparators(path) + QStringLiteral("\r\n") + why;
    return false;
}

bool ReadFirmwareSetup(const FirmwareProfile& p, const QString& path, const QStringList& keys,
                       FirmwareSetup& setup, QString* error)
{
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || !info.isReadable())) {
        if (error) *error = QStringLiteral("The test file cannot be read: ") + QDir::toNativeSeparators(path);
        return false;
    }
    const IniFile ini(path);
    if (info.exists() && !ini.Exists()) {
        if (error) *error = QStringLiteral("The test file cannot be read: ") + QDir::toNativeSeparators(path);
        return false;
    }
    FirmwareSetup read = setup;
    const QString general = QLatin1String(kGeneral);
    // An option index: the whole-number value of the text; one its group lacks spoils the whole file.
    auto option = [&](const char* key, int count, int& out) {
        const QString v = ini.ReadString(general, QLatin1String(key), QStringLiteral("0"));
        const double n = WholeValue(v);
        if (n < 0 || n >= count) {
            if (error)
                *error = QStringLiteral("Invalid value \"%1\" for \"%2\" in section \"%3\" of the test file %4.")
                             .arg(v, QLatin1String(key), general, QDir::toNativeSeparators(path));
            return false;
        }
        out = int(n);
        return true;
    };
    if (!option("Test_Standard", int(p.standards.size()), read.standard)) return false;
    if (p.kind == FirmwareKind::Do160) {
        if (!option("Eurocae_Group", 3, read.group)) return false;
        if (!option("DC_Category", 3, read.dcCategory)) return false;
    }
    read.ticked = QList<bool>(p.entries, false);
    for (const FirmwareTab& tab : p.tabs)
        for (int i = 0; i < tab.count; ++i) {
            const int e = tab.firstEntry + i;
            const std::optional<QString> v = ini.Value(QLatin1String(tab.section), keys.value(e));
            bool digits = false;
            read.ticked[e] = v && LeadingNumber(*v, &digits) == 1.0 && digits;
        }
    // A present key with an empty value leaves its control; an absent one gives the default.
    auto parameter = [&](const char* section, const char* key, const char* fallback) -> std::optional<QString> {
        const std::optional<QString> v = ini.Value(QLatin1String(section), QLatin1String(key));
        if (!v) return fallback ? std::optional<QString>(QLatin1String(fallback)) : std::nullopt;
        if (v->isEmpty()) return std::nullopt;
        return v;
    };
    if (p.kind == FirmwareKind::Do160) {
        read.freq = parameter(kParameters, "Frequency_Modulation", "0.014");
        read.vmod = parameter(kParameters, "Voltage_Modulation", "0.01");
        read.interrupts = parameter(kParameters, "Power_Interrupts", "1");
        read.repeat = parameter(kParameters, "Power_Repeat", "2");
    }
    read.site = parameter(kUserData, "Test Site", nullptr);
    read.testedBy = parameter(kUserData, "TestedBy", nullptr);
    read.eut = parameter(kUserData, "EUT", nullptr);
    read.comment = parameter(kUserData, "Comment", nullptr);
    setup = read;
    return true;
}

QString WithSetupExtension(const FirmwareProfile& p, const QString& name)
{
    if (name.contains(QLatin1Char('.'))) return name;
    return name + QLatin1String(p.extension);
}

bool HasSetupExtension(const FirmwareProfile& p, const QString& name)
{
    return name.contains(QLatin1String(p.extension), Qt::CaseInsensitive);
}

QString WrongExtensionText(const FirmwareProfile& p)
{
    return LoadResString(2046) + QStringLiteral("\r\n") + LoadResString(2047) + QLatin1String(p.extension) + QLatin1Char('.');
}

namespace {
QString NotReadText(const QStringList& causes)
{
    return causes.isEmpty() ? QString() : QStringLiteral("Not read: ") + causes.join(QStringLiteral("; ")) + QLatin1Char('.');
}
} // namespace

ModeReadBack Do160ModeReadBack(const QueryAnswer& standard, const QueryAnswer& group)
{
    ModeReadBack back;
    QStringList causes;
    const StateReply stan = standard.State();
    if (stan.Came()) {
        back.standard = stan.Contains(QStringLiteral("EUR"), Qt::CaseInsensitive)    ? StdEurocae
                        : stan.Contains(QStringLiteral("AIRB"), Qt::CaseInsensitive) ? StdAirbus
                                                                                     : StdDo160D;
    } else {
        causes << stan.Cause();
    }
    if (group.Came()) {
        const double n = std::nearbyint(group.Reading().Exact().value_or(0.0));
        if (n >= 1 && n <= 3) back.group = int(n) - 1;
    } else {
        causes << group.Cause();
    }
    back.notRead = NotReadText(causes);
    return back;
}

ModeReadBack Mil704ModeReadBack(const QueryAnswer& revision)
{
    ModeReadBack back;
    const StateReply vers = revision.State();
    if (vers.Came()) back.standard = vers.Contains(QStringLiteral("D"), Qt::CaseInsensitive) ? Rev704D : Rev704E;
    else back.notRead = NotReadText({vers.Cause()});
    return back;
}
