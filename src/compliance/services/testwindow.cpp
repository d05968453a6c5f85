#include "compliance/services/testwindow.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "io/queryanswer.h"
#include "link/runerrors.h"
#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "platform/system/inifile.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/system/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <cmath>
#include <stdexcept>

// ---- Window services.

int EutStatusHelpTopic(const QString& title)
{
    static const struct { const char* mark; int topic; } kTopics[] = {
        {"4-11", 650}, {"4-14", 660}, {"4-17", 665}, {"4-28", 670}, {"4-29", 675}};
    for (const auto& t : kTopics)
        if (title.contains(QLatin1String(t.mark), Qt::CaseInsensitive)) return t.topic;
    return 0;
}

QString AskEUTStatus(const QString& title)
{
    const int answer = MsgBoxWithHelp(QStringLiteral("Is the equipment under test still functional?"),
                                      vbYesNo | vbQuestion, title, EutStatusHelpTopic(title),
                                      [](int topic) { ShowHelp(topic); });
    return answer == vbYes ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

namespace {

struct UserDataKey {
    const char* section;
    const char* readKey;
    const char* writeKey;
    QString UserData::*field;
    const char* control;
};

const UserDataKey kUserDataKeys[] = {
    {"UserData", "TestedBy", "TestedBy", &UserData::testedBy, "txtTestedBy"},
    {"UserData", "EUT", "EUT", &UserData::eut, "txtEUT"},
    {"UserData", "Comment", "Comment", &UserData::comment, "txtComment"},
    {"Nominal", "Voltage", "Voltage", &UserData::voltage, "txtParm_0"},
    {"Nominal", "Frequency", "frequency", &UserData::frequency, "txtParm_1"},
};

// The text of a text box of any of the kinds the windows use; throws when the window has none of that name.
QWidget* TextControl(QWidget* window, const char* name)
{
    QWidget* w = window ? window->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QTextEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w))
        throw std::runtime_error(QStringLiteral("Control '%1' not found").arg(QLatin1String(name)).toStdString());
    return w;
}

QString ControlText(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<QTextEdit*>(w)) return e->toPlainText();
    return qobject_cast<QPlainTextEdit*>(w)->toPlainText();
}

void SetControlText(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto* e = qobject_cast<QTextEdit*>(w)) e->setPlainText(text);
    else qobject_cast<QPlainTextEdit*>(w)->setPlainText(text);
}

void ShowUserDataError(const QString& text)
{
    MsgBox(text, vbCritical, gAppTitle);
}

} // namespace

void ReadUserData(const QString& path, UserData& data)
{
    const IniFile ini(path);
    for (const UserDataKey& k : kUserDataKeys) {
        const QString v = ini.ReadString(QLatin1String(k.section), QLatin1String(k.readKey));
        if (!v.isEmpty()) data.*k.field = v;
    }
}

bool WriteUserData(const QString& path, const UserData& data, QString* error)
{
    IniFile ini(path);
    for (const UserDataKey& k : kUserDataKeys)
        ini.WriteString(QLatin1String(k.section), QLatin1String(k.writeKey), data.*k.field);
    return ini.Save(error);
}

void LoadUserData(QWidget* window, const QString& path)
{
    try {
        const IniFile ini(path);
        for (const UserDataKey& k : kUserDataKeys) {
            QWidget* box = TextControl(window, k.control);
            const QString v = ini.ReadString(QLatin1String(k.section), QLatin1String(k.readKey));
            if (!v.isEmpty()) SetControlText(box, v);
        }
    } catch (const std::exception& e) {
        ShowUserDataError(QString::fromStdString(e.what()));
    }
}

void SaveUserData(QWidget* window, const QString& path)
{
    try {
        UserData data;
        for (const UserDataKey& k : kUserDataKeys) data.*k.field = ControlText(TextControl(window, k.control));
        QString error;
        if (!WriteUserData(path, data, &error)) throw std::runtime_error(error.toStdString());
    } catch (const std::exception& e) {
        ShowUserDataError(QString::fromStdString(e.what()));
    }
}

// ---- The setup file behind File > Open, Save and Save As.

bool MayOverwriteFile(const QString& name, const QString& question)
{
    return !QFileInfo::exists(name) || MsgBox(question, vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) == vbYes;
}

SetupFileKind OneExtensionKind(const QString& extension, const QString& openFilter, const QString& saveFilter,
                               std::function<QString(const QString&)> complete, std::function<bool(const QString&)> ofKind,
                               const QString& wrongKind)
{
    return SetupFileKind{.extension = extension,
                         .openFilter = openFilter,
                         .saveFilter = saveFilter,
                         .completeOpen = complete,
                         .completeSave = complete,
                         .ofKind = std::move(ofKind),
                         .wrongKind = wrongKind,
                         .overwriteQuestion = QLatin1String(kOverwriteQuestion)};
}

std::optional<QString> SetupFileCommands::AskName(bool save, const SetupFileKind& kind)
{
    const QString first = QDir(QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test"))).filePath(QLatin1Char('*') + kind.extension);
    QString preset = mDialogName.isEmpty() || (!save && kind.openProposesFolder) ? first : mDialogName;
    if (save && !mDialogName.isEmpty() && kind.saveProposal) preset = kind.saveProposal(mDialogName);
    FileDialogRequest r;
    r.kind = save ? FileDialogKind::Save : FileDialogKind::Open;
    r.title = save ? kind.saveTitle : kind.openTitle;
    r.filter = save ? kind.saveFilter : kind.openFilter;
    r.overwritePrompt = false;   // MayOverwriteFile asks
    r.initialDir = QFileInfo(preset).absolutePath();
    r.defaultName = QFileInfo(preset).fileName();
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen) return std::nullopt;
    mDialogName = (save ? kind.completeSave : kind.completeOpen)(*chosen);
    return mDialogName;
}

void SetupFileCommands::Open()
{
    try {
        const SetupFileKind kind = mWindow.kind();
        const std::optional<QString> name = AskName(false, kind);
        if (!name) return;
        if (!kind.ofKind(*name)) {
            MsgBox(kind.wrongKind, vbInformation, gAppTitle);
            return;
        }
        const bool read = mWindow.read(*name);
        if (mWindow.afterRead) mWindow.afterRead();
        if (!read) return;
        mWindow.fileName() = *name;
        if (mWindow.opened) mWindow.opened(*name);
        *mWindow.changed = false;
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
}

void SetupFileCommands::Save()
{
    const QString name = mWindow.fileName();
    if (name.isEmpty()) {
        SaveAs();
        return;
    }
    try {
        if (mWindow.write(name)) *mWindow.changed = false;
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
}

bool SetupFileCommands::SaveAs()
{
    try {
        const SetupFileKind kind = mWindow.kind();
        const std::optional<QString> name = AskName(true, kind);
        if (!name || !MayOverwriteFile(*name, kind.overwriteQuestion)) return false;
        if (!mWindow.write(*name)) return false;
        mWindow.fileName() = *name;
        *mWindow.changed = false;
        return true;
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
        return false;
    }
}

// ---- Source-programming services.

QList<int> UnitOffsets() { return SourceUnitOffsets(); }

namespace {

// The queues a procedure reads after its commands: those of the units `run` commanded, or outside a run
// those of the units (address offsets) the procedure sent to.
RunErrors ServiceQueuesRead(RunOutcome* run, const QList<int>& offsets)
{
    if (run) return run->ReadErrors();
    QList<int> units;
    for (int offset : offsets)
        if (!units.contains(QueueUnitOf(offset))) units << QueueUnitOf(offset);
    return ReadRunErrors(units);
}

} // namespace

void SendToAllUnits(const QString& command, RunOutcome* run)
{
    for (int unit : UnitOffsets()) {
        SendNoCheckFor(run, unit, command);
        WaitSeconds(0.05f);
    }
}

bool bOpcDone(RunOutcome& run)
{
    if (!SourceConnected()) return true;
    return run.Ask(0, QStringLiteral("*opc?"), 0).Opc().Complete();
}

bool bOpcDoneAllUnits(RunOutcome& run)
{
    if (!SourceConnected()) return true;
    if (!bIsMultiController(gModelIndex)) return bOpcDone(run);
    // Every unit is asked, so each one's pending reply is collected, and a single busy unit keeps the answer
    // false; a unit that leaves its reply out loses the run the source, and the units after it are not asked.
    bool all = true;
    for (int unit : UnitOffsets())
        if (!run.Ask(unit, QStringLiteral("*opc?"), 0).Opc().Complete()) all = false;
    return all;
}

QStringList ArmAcquisitionCommands()
{
    return {QStringLiteral("init:cont 0;:init:acq"), QStringLiteral(":init;*opc 1")};
}

QString SyncPhaseCommand(float degrees)
{
    return QStringLiteral("trig:sync:phase ") + FormatNumber(degrees, QStringLiteral("#0.0"))
        + QStringLiteral(";:trig:sync:sour phas");
}

void ArmAcquisitionAll(RunOutcome* run)
{
    if (!SourceConnected()) return;
    for (const QString& c : ArmAcquisitionCommands()) SendToAllUnits(c, run);
}

void SetSyncPhaseAll(float degrees, RunOutcome* run)
{
    if (!SourceConnected()) return;
    SendToAllUnits(SyncPhaseCommand(degrees), run);
}

ListModeCommands BuildListModeCommands(int mode, bool hvtSeries)
{
    const QString v = mode == ListModeVoltage ? QStringLiteral(" LIST") : QStringLiteral(" FIX");
    const QString f = mode == ListModeFrequency ? QStringLiteral(" LIST") : QStringLiteral(" FIX");
    ListModeCommands c;
    if (mode == ListModeVoltage || mode == ListModeFrequency) {
        c.voltage = QStringLiteral("ABORT;:INST:COUP ALL;:TRIG:TRAN:SOURCE IMM;:LIST:STEP AUTO;")
            + QStringLiteral(":OUTP:TTLT:SOUR LIST;:OUTP:TTLT 1;:TRIG:ACQ:SOUR TTLT")
            + QStringLiteral(";:VOLT:MODE") + v + QStringLiteral(";:VOLT:SLEW:MODE") + v;
    } else {
        c.voltage = QStringLiteral(":VOLT:MODE") + v + QStringLiteral(";:VOLT:SLEW:MODE") + v
            + QStringLiteral(";:OUTP:TTLT 0;:TRIG:ACQ:SOUR IMM");
    }
    c.frequency = hvtSeries ? QStringLiteral(":FREQ:SLEW:MODE") + f
                            : QStringLiteral(":FREQ:MODE") + f + QStringLiteral(";:FREQ:SLEW:MODE") + f;
    return c;
}

namespace {

// The units the voltage command of a list-mode change goes to: unit 0 alone for a frequency list on a
// multi-unit system, else every unit.
QList<int> ListModeVoltageUnits(int mode)
{
    if (bIsMultiController(gModelIndex) && mode == ListModeFrequency) return {0};
    return UnitOffsets();
}

} // namespace

void SendListModeCommands(int mode, RunOutcome* run)
{
    if (!SourceConnected()) return;
    const ListModeCommands c = BuildListModeCommands(mode, gSeries == QLatin1String("HVT"));
    const QList<int> units = ListModeVoltageUnits(mode);
    if (units == QList<int>{0})
        SendNoCheckFor(run, 0, c.voltage);
    else
        SendToAllUnits(c.voltage, run);
    WaitSeconds(0.05f);
    SendNoCheckFor(run, 0, c.frequency);
    WaitSeconds(0.05f);
}

RunErrors bSetupListMode(int mode, RunOutcome* run)
{
    if (!SourceConnected()) return {};
    SendListModeCommands(mode, run);
    return ServiceQueuesRead(run, ListModeVoltageUnits(mode));
}

const char* const kNominalExceedsRange =
    "ERROR: Requested nominal voltage exceeds selected\r\nvoltage range maximum. Change voltage range\r\n"
    "from steady state control screen. Test aborted.";
const char* const kNominalNotProgrammed =
    "ERROR: Output RMS voltage could not be programmed.\r\nCould be caused out of range value. Check settings\r\n"
    "and retry.";
const char* const kNominalOutsideRange =
    "ERROR: Output RMS voltage is outside expected range.\r\nCould be caused by overload condition or current\r\n"
    "limit set too low for unit under test. Check settings\r\nand retry.";

const char* const kNominalNoReply =
    "ERROR: The source did not reply to the output voltage measurement.\r\nCheck the connection to the source "
    "and retry.";

QString NominalCheckLostText(const QString& errors)
{
    return errors.section(QLatin1Char('\n'), 0, 0).trimmed() + QStringLiteral("\r\nCheck the connection to the source and retry.");
}

QString NominalNoReadingText(const SourceReading& reading)
{
    return QStringLiteral("ERROR: The source gave no reading of the output voltage (it replied \"") + reading.Quoted()
        + QStringLiteral("\").\r\nNothing was measured. Check the source and retry.");
}

bool NominalReadingsPass(const QList<SourceReading>& readings, float nominal, const QString& outsideText,
                         QString& message, bool* unread)
{
    if (unread) *unread = false;
    for (const SourceReading& r : readings) {
        if (r.state() == SourceReading::State::Empty || r.state() == SourceReading::State::NoReply) {
            message = QLatin1String(kNominalNoReply);
            return false;
        }
    }
    // A reading measured outside the range fails the check whatever else came; a reply without a number
    // is no reading of 0 V.
    SourceReading noNumber;
    bool outside = false, gap = false;
    for (const SourceReading& r : readings) {
        if (!r.Taken()) {
            if (!gap) noNumber = r;
            gap = true;
        } else if (!NominalReadingWithin(*r.Value(), nominal)) {
            outside = true;
        }
    }
    if (!outside && gap) {
        if (unread) *unread = true;
        message = NominalNoReadingText(noNumber);
        return false;
    }
    message = outsideText;
    return !outside;
}

float NominalRangeMaximum()
{
    if (gVoltRange == RangeOptional) return float(gRangeOpt);
    if (gVoltRange == RangeHigh) return gVacHighMax;
    return gVacLowMax;
}

bool NominalReadingWithin(float reading, float nominal)
{
    // The difference of two singles, compared as the readings arrive (232.0 against 230.0 passes).
    return !(std::fabs(double(reading) - double(nominal)) > 2.0 + 1e-4);
}

QList<NominalQuery> NominalMeasureQueries()
{
    QList<NominalQuery> out;
    if (bIsMultiController(gModelIndex)) {
        for (int unit = 0; unit < 3; ++unit) out.append({unit, QStringLiteral("MEAS:VOLT:AC?")});
        return out;
    }
    const int step = IsSplitPhase(gModelIndex) ? 2 : 1;
    for (int phase = 0; phase <= 2 * gPhaseMode; phase += step)
        out.append({0, QStringLiteral("INST:NSEL ") + QString::number(phase + 1) + QStringLiteral(";:MEAS:VOLT:AC?")});
    return out;
}

bool Program_Nominal_Voltage(float voltage, float frequency, QString& message, RunOutcome* run, bool* lost, bool* unread)
{
    if (lost) *lost = false;
    if (unread) *unread = false;
    if (voltage > NominalRangeMaximum()) {
        message = QLatin1String(kNominalExceedsRange);
        return false;
    }
    if (!SourceConnected()) {
        for (int i = 0; i <= 2 * gPhaseMode && i < int(gPhase.size()); ++i) gPhase[size_t(i)].Voltage = voltage;
        gFreq = frequency;
        message = QStringLiteral("No Error");
        return true;
    }
    const QString volts = FormatNumber(voltage, QStringLiteral("##0.0"));
    const QString hertz = FormatNumber(frequency, QStringLiteral("##0.0"));
    QList<int> units{0};
    if (bIsMultiController(gModelIndex)) {
        units = {0, 1, 2};
        SendNoCheckFor(run, 0, QStringLiteral("FREQ ") + hertz);
        WaitSeconds(0.05f);
        for (int unit : units) {
            SendNoCheckFor(run, unit, QStringLiteral("SOURCE:MODE AC"));
            WaitSeconds(0.05f);
            SendNoCheckFor(run, unit, QStringLiteral("VOLT:AC ") + volts);
            WaitSeconds(0.05f);
        }
    } else {
        SendNoCheckFor(run, 0, QStringLiteral("SOURCE:MODE AC"));
        Delay(300);
        SendNoCheckFor(run, 0, QStringLiteral("INST:COUP ALL;:VOLT:AC ") + volts);
        WaitSeconds(0.05f);
        SendNoCheckFor(run, 0, QStringLiteral("FREQ ") + hertz);
    }
    const RunErrors errors = ServiceQueuesRead(run, units);
    if (!errors.IsClear()) {
        if (lost) *lost = errors.IsLost();
        // A refusal names what the source said (the entries of each unit the run commanded).
        message = errors.IsLost() ? NominalCheckLostText(errors.text)
                                  : QLatin1String(kNominalNotProgrammed) + QStringLiteral("\r\nThe source reported ")
                                        + errors.Named() + QLatin1Char('.');
        return false;
    }
    WaitSeconds(2.0f);
    QList<SourceReading> readings;
    for (const NominalQuery& q : NominalMeasureQueries()) {
        // A reading the source left out ends the check: nothing more is asked of it (in a run, the run has
        // lost its source).
        readings << AskFor(run, q.offset, q.query, 2).Reading();
        if (readings.back().state() == SourceReading::State::NoReply) {
            if (lost) *lost = true;
            break;
        }
    }
    return NominalReadingsPass(readings, voltage, QLatin1String(kNominalOutsideRange), message, unread);
}
