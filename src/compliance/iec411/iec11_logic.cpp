#include "compliance/iec411/iec11_logic.h"

#include "compliance/services/gridcaption.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "core/conversions.h"
#include "platform/system/inifile.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

namespace {

Iec11Column Int(const char* header, double min, double max, double width)
{
    return {QLatin1String(header), CellKind::Integer, min, max, 0, width};
}
Iec11Column Num(const char* header, double min, double max, int decimals, double width)
{
    return {QLatin1String(header), CellKind::Number, min, max, decimals, width};
}
Iec11Column Select() { return {QStringLiteral("Select"), CellKind::CheckBox, 0, 1, 0, 7}; }

// A nominal value of the user data file: written as the box showed it, so with either decimal character.
bool ParseNominal(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);   // point form, no grouping
    if (ok) return true;
    return TryParseDouble(text, value);     // the locale's form
}

// The width a column is given: the table's, and at least what its caption needs and, for the check
// box column, what the box and its caption need in the grid's font, so that neither "Repeat" nor
// "Include" is ever cut.
double DisplayWidth(const Grid& grid, const Iec11Column& column, int col)
{
    const double caption = CaptionWidth(grid, col);
    if (column.kind != CellKind::CheckBox) return std::max(column.width, caption);
    const QFontMetrics fm(grid.font());
    const int box = grid.style()->pixelMetric(QStyle::PM_IndicatorWidth) + 14;
    const double need = double(fm.horizontalAdvance(QStringLiteral("Include")) + box) / std::max(1, fm.averageCharWidth());
    return std::max({column.width, need, caption});
}

const char* const kSectionUser = "UserData";
const char* const kSectionNominal = "Nominal";

} // namespace

QList<Iec11Column> Iec11Columns(int layout, int edition)
{
    if (layout == Iec11Dips) {
        return {Int("Dip to % Unom", 0, 100, 10.8), Num("Ts (Cycles)", 0.5, 2000, 1, 8),
                Num("Start Phase", -360, 360, 2, 10), Int("Repeat", 1, 100, 7), Int("Gap (s)", 3, 60, 6),
                Int("Delay (s)", -1, 60, 6), Select()};
    }
    if (edition == Iec411Ed2004) {
        return {Int("Var to % Unom", 0, 100, 10), Num("Td (cycles)", 0, 500, 1, 8.6),
                Num("Ts (cycles)", 0, 6000, 1, 8.6), Num("Ti (cycles)", 0, 500, 1, 8.6), Int("Repeat", 1, 100, 6),
                Int("Delay (s)", -1, 60, 6.8), Select()};
    }
    return {Int("Var to % Unom", 0, 100, 10), Num("Fall Time (s)", 0.02, 10, 3, 8.6),
            Num("Hold Time (s)", 0.02, 120, 3, 8.6), Num("Rise Time (s)", 0.02, 10, 3, 8.6), Int("Repeat", 1, 100, 6),
            Int("Delay (s)", -1, 60, 6.8), Select()};
}

void SetupSequenceGrid(Grid& grid, int layout, int edition, QChar decimal)
{
    const bool wasHidden = grid.isHidden();
    grid.setHidden(true);
    grid.setDecimalChar(decimal == QLatin1Char(',') ? QLatin1Char(',') : QLatin1Char('.'));
    grid.setMaxRows(kIec11GridRows);
    grid.setMaxCols(kIec11GridCols);
    grid.setEnabled(true);
    const QList<Iec11Column> columns = Iec11Columns(layout, edition);
    for (int c = 1; c <= columns.size(); ++c) {
        const Iec11Column& s = columns[c - 1];
        grid.setText(0, c, s.header);
        switch (s.kind) {
        case CellKind::Integer: grid.setIntegerCell(Grid::All, c, int(s.min), int(s.max), true); break;
        case CellKind::Number: grid.setNumberCell(Grid::All, c, s.min, s.max, s.decimals); break;
        case CellKind::CheckBox:
            grid.setCheckCell(Grid::All, c, QStringLiteral("Include"));
            grid.setAlignment(Grid::All, c, Qt::AlignLeft | Qt::AlignVCenter);
            grid.setBackColor(Grid::All, c, QColor(192, 192, 192));
            for (int r = 1; r <= grid.maxRows(); ++r) grid.setChecked(r, c, true);
            break;
        default: grid.setTextCell(Grid::All, c); break;
        }
        grid.setColWidth(c, DisplayWidth(grid, s, c));
    }
    grid.setHidden(wasHidden);
}

void ClearSequenceGrid(Grid& grid, int layout, int edition, QChar decimal)
{
    grid.clearTexts(1, 1, grid.maxRows(), grid.maxCols());
    if (grid.maxRows() > 0 && grid.maxCols() > 0) grid.setActiveCell(1, 1);
    SetupSequenceGrid(grid, layout, edition, decimal);
}

bool ApplyMinimumDipDuration(Grid& grid, int layout, int row, int col)
{
    if (layout != Iec11Dips || col != 2) return false;
    if (grid.text(row, col).trimmed().isEmpty() || grid.value(row, col) < 0.5) {
        grid.setText(row, col, QStringLiteral("0.5"));
        return true;
    }
    return false;
}

float LineToLineThreshold(bool newSyntax) { return newSyntax ? 4.17f : 1.13f; }

Iec11Choices Iec11PhaseChoices(const Iec11ChoiceInput& in)
{
    Iec11Choices out;
    out.edition2Enabled = !(in.firmware < 0.32f);
    out.edition = out.edition2Enabled && in.edition == Iec411Ed2004 ? Iec411Ed2004 : Iec411Ed1994;
    const bool belowThreshold = in.firmware < LineToLineThreshold(in.newSyntax);
    out.lineToLineShown = !belowThreshold;
    out.enabled.fill(true);
    out.enabled[PhaseChoiceAll] = belowThreshold || out.edition == Iec411Ed1994;
    const bool lineToLine = out.lineToLineShown && out.edition == Iec411Ed2004;
    for (int i = PhaseChoiceAB; i <= PhaseChoiceBC; ++i) out.enabled[size_t(i)] = lineToLine;
    out.selected = in.selected;
    if (!in.threePhase) {
        out.phaseFrameEnabled = false;
        for (int i = PhaseChoiceB; i < PhaseChoiceCount; ++i) out.enabled[size_t(i)] = false;
        out.selected = PhaseChoiceA;
    }
    if (out.selected >= 0 && out.selected < PhaseChoiceCount && !out.enabled[size_t(out.selected)])
        out.selected = PhaseChoiceA;
    if (in.splitPhase) {
        out.enabled[PhaseChoiceB] = false;
        if (out.selected == PhaseChoiceB) out.selected = -1;
    }
    if (out.selected >= PhaseChoiceCount) out.selected = PhaseChoiceA;
    return out;
}

int SelectedPhaseIndex(int selected) { return selected >= 0 && selected < PhaseChoiceCount ? selected : 0; }

QString Iec11SetupExtension(int layout)
{
    return layout == Iec11Dips ? QStringLiteral(".411_Dips") : QStringLiteral(".411_Vars");
}

QString Iec11FileFilter(int layout)
{
    const QString ext = Iec11SetupExtension(layout);
    return (layout == Iec11Dips ? QStringLiteral("EN 61000-4-11 Dips Test (*") : QStringLiteral("EN 61000-4-11 Variations Test (*"))
        + ext + QStringLiteral(")|*") + ext + QStringLiteral("|All Files (*.*)|*.*");
}

QString CompleteSetupFileName(const QString& name, int layout)
{
    if (QFileInfo(name).fileName().contains(QLatin1Char('.'))) return name;
    return name + Iec11SetupExtension(layout);
}

bool HasLayoutExtension(const QString& name, int layout)
{
    return name.contains(Iec11SetupExtension(layout), Qt::CaseInsensitive);
}

QString WrongFileTypeMessage(int layout)
{
    return QStringLiteral("File type selected is not a valid for this test mode.\r\nEN 61000-4-11 file type must be ")
        + Iec11SetupExtension(layout) + QLatin1Char('.');
}

QString Iec11UserFileName(const QString& setupPath)
{
    const QFileInfo info(setupPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString file = base + QLatin1String(kIec11UserExtension);
    const qsizetype slash = setupPath.size() - name.size();
    return setupPath.left(slash) + file;
}

bool WriteIec11UserFile(const QString& path, const Iec11UserData& data, QString* error)
{
    IniFile ini(path);
    const QString user = QLatin1String(kSectionUser), nominal = QLatin1String(kSectionNominal);
    ini.WriteString(user, QStringLiteral("TestedBy"), data.testedBy);
    ini.WriteString(user, QStringLiteral("Test_Location"), data.site);
    ini.WriteString(user, QStringLiteral("EUT"), data.eut);
    ini.WriteString(user, QStringLiteral("Comment"), data.comment);
    ini.WriteString(nominal, QStringLiteral("Volt_RMS"), data.voltage);
    ini.WriteString(nominal, QStringLiteral("Frequency"), data.frequency);
    return ini.Save(error);
}

Iec11UserRead ReadIec11UserFile(const QString& path)
{
    Iec11UserRead out;
    const IniFile ini(path);
    const QString user = QLatin1String(kSectionUser), nominal = QLatin1String(kSectionNominal);
    out.data.testedBy = ini.ReadString(user, QStringLiteral("TestedBy"));
    out.data.site = ini.ReadString(user, QStringLiteral("Test_Location"));
    out.data.eut = ini.ReadString(user, QStringLiteral("EUT"));
    out.data.comment = ini.ReadString(user, QStringLiteral("Comment"));
    struct Nominal { const char* key; const char* fallback; QString* into; };
    for (const Nominal& n : {Nominal{"Volt_RMS", "230", &out.data.voltage}, Nominal{"Frequency", "50", &out.data.frequency}}) {
        const QString v = ini.ReadString(nominal, QLatin1String(n.key), QStringLiteral("-1"));
        if (v.isEmpty()) continue;
        double number = 0;
        if (!ParseNominal(v, number)) {
            out.error = QStringLiteral("Type mismatch: the value \"%1\" of \"%2\" in %3 is not a number.")
                            .arg(v, QLatin1String(n.key), QFileInfo(path).fileName());
            out.data = {};
            out.warning = false;
            return out;
        }
        if (number == -1) {
            *n.into = QLatin1String(n.fallback);
            out.warning = true;
        } else {
            *n.into = v;
        }
    }
    return out;
}

QString Iec11UserReadNote(bool warning)
{
    return (warning ? QStringLiteral("WARNING: Program could not read voltage and/or frequency setting")
                    : QStringLiteral("NOTE: Nominal voltage and frequency for this test were set"))
        + QStringLiteral("\r\nfrom setup file. Check settings in Setup tab before running this test.");
}

void GetStepValues(const Grid& grid, int row, Iec11Step& step)
{
    for (int c = 1; c <= kIec11GridCols; ++c)
        step[size_t(c)] = grid.text(row, c).trimmed().isEmpty() ? 0.0f : float(grid.value(row, c));
}

bool CheckStepValues(int mode, const Iec11Step& v)
{
    if (mode == Iec11Dips) {
        return v[1] >= 0 && v[1] <= 100 && v[2] > 0 && v[3] >= -1 && v[4] > 0 && v[5] > 0 && v[5] >= 3 && v[6] >= -1;
    }
    return v[1] >= 0 && v[1] <= 100 && v[2] >= 0 && v[3] >= 0 && v[4] >= 0 && v[5] >= 0 && v[6] >= -1;
}

float StepDuration(int mode, const Iec11Step& v, int edition, float freq)
{
    if (mode == Iec11Dips) return (v[2] + 1) / freq;
    if (edition == Iec411Ed2004) return v[2] / freq + v[3] / freq + v[4] / freq;
    return v[2] + v[3] + v[4];
}

QStringList StepCommands(int mode, const Iec11Step& v, int edition, float freq)
{
    if (mode == Iec11Dips) {
        const QString g = QStringLiteral("iec411:dips:");
        const QString m = QStringLiteral("##0.0");
        return {g + QStringLiteral("VOLT ") + FormatNumber(v[1], m), g + QStringLiteral("cycl ") + FormatNumber(v[2], m),
                g + QStringLiteral("angl ") + FormatNumber(v[3], m)};
    }
    const QString g = QStringLiteral("iec411:var:");
    QStringList out{g + QStringLiteral("hold:volt ") + FormatNumber(v[1], QStringLiteral("##0.0"))};
    const char* keys[] = {"fall:time ", "hold:time ", "rise:time "};
    for (int i = 0; i < 3; ++i) {
        const float t = v[size_t(2 + i)];
        out << g + QLatin1String(keys[i])
                + (edition == Iec411Ed2004 ? FormatNumber(t / freq, QStringLiteral("##0.000"))
                                           : FormatNumber(t, QStringLiteral("##0.00")));
    }
    return out;
}

QList<Iec11Target> StepTargets(int choice, bool multiUnit)
{
    if (multiUnit) {
        if (choice >= PhaseChoiceAll) return {{0, {}}, {1, {}}, {2, {}}};
        return {{SelectedPhaseIndex(choice), {}}};
    }
    switch (choice) {
    case PhaseChoiceAll: return {{0, QStringLiteral("inst:coup all;:")}};
    case PhaseChoiceAB: return {{0, QStringLiteral("inst:coup none;:inst:nsel 12;:")}};
    case PhaseChoiceAC: return {{0, QStringLiteral("inst:coup none;:inst:nsel 13;:")}};
    case PhaseChoiceBC: return {{0, QStringLiteral("inst:coup none;:inst:nsel 23;:")}};
    default:
        return {{0, QStringLiteral("inst:coup none;:inst:nsel ") + QString::number(SelectedPhaseIndex(choice) + 1)
                        + QStringLiteral(";:")}};
    }
}

QList<int> SelectedUnits(int choice, bool multiUnit)
{
    if (!multiUnit) return {0};
    if (choice >= PhaseChoiceAll) return {0, 1, 2};
    return {SelectedPhaseIndex(choice)};
}

QString RunCommand(int mode)
{
    return QStringLiteral("IEC411") + (mode == Iec11Dips ? QStringLiteral(":DIPS:RUN") : QStringLiteral(":VAR:RUN"))
        + QStringLiteral(":SING;*OPC 1");
}

QString Iec11PhasesText(int choice)
{
    switch (choice) {
    case PhaseChoiceAll: return QStringLiteral("ABC");
    case PhaseChoiceAB: return QStringLiteral("A+B {Vab L-L}");
    case PhaseChoiceAC: return QStringLiteral("A+C {Vac L-L}");
    case PhaseChoiceBC: return QStringLiteral("B+C {Vbc L-L}");
    default: return QString(QChar(u'A' + SelectedPhaseIndex(choice)));
    }
}

bool FrequencyInLimits(float f, float fmin, float fmax) { return f > fmin && f < fmax; }

QList<int> Iec11ProgrammedPhases(int choice, bool splitPhase)
{
    const int s = splitPhase ? 2 : 1;
    QList<int> out;
    for (int i = 0; i <= 2; i += s)
        if (choice >= PhaseChoiceAll || i == SelectedPhaseIndex(choice)) out << i;
    return out;
}

QList<Iec11Command> Iec11TestModeOnCommands(int choice, bool multiUnit)
{
    const QString on = QStringLiteral("inst:coup none;:iec411:stat on");
    QList<Iec11Command> out;
    if (multiUnit) {
        for (int u : SelectedUnits(choice, true)) out.append({u, on});
        return out;
    }
    out.append({0, on});
    switch (choice) {
    case PhaseChoiceAll: out.append({0, QStringLiteral("inst:coup all")}); break;
    case PhaseChoiceAB: out.append({0, QStringLiteral("inst:nsel 12")}); break;
    case PhaseChoiceAC: out.append({0, QStringLiteral("inst:nsel 13")}); break;
    case PhaseChoiceBC: out.append({0, QStringLiteral("inst:nsel 23")}); break;
    default: out.append({0, QStringLiteral("inst:nsel ") + QString::number(SelectedPhaseIndex(choice) + 1)}); break;
    }
    return out;
}

QList<Iec11Command> Iec11ZeroVoltCommands(int choice, bool multiUnit, bool splitPhase)
{
    QList<Iec11Command> out;
    if (multiUnit) {
        for (int i : Iec11ProgrammedPhases(choice, splitPhase)) out.append({i, QStringLiteral("volt 0")});
    } else if (choice >= PhaseChoiceAll) {
        out.append({0, QStringLiteral("inst:coup all;:volt 0")});
    } else {
        for (int i : Iec11ProgrammedPhases(choice, splitPhase))
            out.append({0, QStringLiteral("inst:nsel ") + QString::number(i + 1) + QStringLiteral(";:volt 0")});
    }
    return out;
}

QList<int> Iec11OutputUnits(int choice, bool multiUnit) { return SelectedUnits(choice, multiUnit); }

QList<Iec11Command> Iec11NominalCommands(int choice, bool multiUnit, bool splitPhase, float unom)
{
    const QString v = FormatNumber(unom, QStringLiteral("##0.0"));
    QList<Iec11Command> out;
    if (multiUnit) {
        for (int u : Iec11ProgrammedPhases(choice, splitPhase)) out.append({u, QStringLiteral("volt:ac ") + v});
    } else if (choice >= PhaseChoiceAll) {
        out.append({0, QStringLiteral("inst:coup all;:volt:ac ") + v});
    } else {
        for (int i : Iec11ProgrammedPhases(choice, splitPhase))
            out.append({0, QStringLiteral("inst:nsel ") + QString::number(i + 1) + QStringLiteral(";:volt:ac ") + v});
    }
    return out;
}

QList<Iec11Command> Iec11NominalQueries(int choice, bool multiUnit, bool splitPhase)
{
    QList<Iec11Command> out;
    for (int i : Iec11ProgrammedPhases(choice, splitPhase)) {
        if (multiUnit) out.append({i, QStringLiteral("meas:volt:ac?")});
        else out.append({0, QStringLiteral("inst:nsel ") + QString::number(i + 1) + QStringLiteral(";:meas:volt:ac?")});
    }
    return out;
}

QString Iec11NominalExceedsRange()
{
    return QStringLiteral("ERROR: Requested nominal voltage exceeds selected\r\nvoltage range maximum. Change voltage range\r\n"
                          "from steady state control screen. Test aborted.");
}

QString Iec11NominalErrors(const QString& errors)
{
    return QStringLiteral("ERROR: Setting nominal RMS voltage yielded following error:\r\n") + errors
        + QStringLiteral("\r\nCould be caused by out of range value. Check settings\r\nand retry.");
}

QString Iec11NominalOutsideRange()
{
    return QStringLiteral("ERROR: Output RMS voltage is outside expected range.\r\nCould be caused by overload condition or current\r\n"
                          "limit set too low for unit under test. Check settings\r\nand retry.");
}

QString Iec11TestType(int mode)
{
    return mode == Iec11Dips ? QStringLiteral("Voltage dips test") : QStringLiteral("Voltage variations test");
}

QString Iec11CommentLine(const QString& date, const QString& time, int row, const QString& answer)
{
    return QStringLiteral("\r\n") + date + QLatin1Char(' ') + time + QStringLiteral(" step ") + QString::number(row)
        + QStringLiteral(": ") + answer;
}

QString Iec11InrushText(bool ok, float peak, const QString& mask)
{
    return (ok ? QStringLiteral("Peak inrush current is OK, ") : QStringLiteral("Peak inrush current is TOO HIGH, "))
        + FormatNumber(peak, mask) + QStringLiteral(" Amps");
}

QString Iec11InrushResultText(const QList<std::optional<float>>& readings, float limit)
{
    float peak = 0;
    bool any = false;
    QStringList missing;
    for (qsizetype k = 0; k < readings.size(); ++k) {
        if (!readings[k]) {
            missing << QString::number(k + 1);
            continue;
        }
        peak = any ? std::max(peak, *readings[k]) : *readings[k];
        any = true;
    }
    if (!any) return QLatin1String(kNotMeasuredText);
    if (missing.isEmpty()) return Iec11InrushText(limit >= peak, peak);
    const QString notMeasured = QStringLiteral("; ") + QLatin1String(kNotMeasuredText) +
                                (missing.size() == 1 ? QStringLiteral(" in trial ") : QStringLiteral(" in trials ")) +
                                missing.join(QStringLiteral(", "));
    if (limit < peak) return Iec11InrushText(false, peak) + notMeasured;
    return QStringLiteral("Peak inrush current of the trials measured: ") + FormatNumber(peak, QStringLiteral("###0.000")) +
           QStringLiteral(" Amps") + notMeasured;
}

QString Iec11InrushWarning(float peak, bool simulation)
{
    return QStringLiteral("The source can not handle the peak inrush\r\n")
        + (simulation ? QStringLiteral("current of the EUT. This test may be invalid!")
                      : QStringLiteral("current of the UUT. This test may be invalid!"))
        + QStringLiteral("\r\nThe peak current is = ") + FormatNumber(peak, QStringLiteral("###0.000"))
        + QStringLiteral(" Amps.\r\nClick OK to continue or Cancel to abort ");
}

// ---- Run checks.

const char* const kIec11StepTimeout = "Time-out waiting for Source complete status";

QString Iec11StepTimeoutMessage(int row)
{
    return QLatin1String(kIec11StepTimeout) + QStringLiteral(" at step ") + QString::number(row)
        + QStringLiteral(".\r\nThe source did not report the step complete. Test sequence aborted.");
}

QList<int> Iec11RowsLeftOut(const Grid& grid)
{
    const auto filled = [&](int row) { return !grid.text(row, 1).trimmed().isEmpty(); };
    QList<int> out;
    int end = 0;
    for (int row = 1; row <= grid.maxRows(); ++row) {
        if (!grid.isChecked(row, kIec11SelectCol)) continue;
        if (end == 0) {
            if (!filled(row)) end = row;
        } else if (filled(row)) {
            out << row;
        }
    }
    return out;
}

QString Iec11RowsLeftOutMessage(const QList<int>& rows)
{
    QStringList numbers;
    for (int r : rows) numbers << QString::number(r);
    const QString list = rows.size() == 1 ? QStringLiteral("Step ") + numbers.front()
                                          : QStringLiteral("Steps ") + numbers.join(QStringLiteral(", "));
    return list + QStringLiteral(" will not run: the test sequence ends at the first selected step with an empty "
                                 "first cell.\r\nClick OK to run the steps before it, or Cancel to edit the sequence.");
}

namespace {
const char* const kIec11NominalStatus = "Error reported by Program_Nominal_Voltage function.";
const char* const kIec11FrequencyStatus = "Test aborted. Frequency setting error.";
} // namespace

QString Iec411FailureStatus(const Iec411EndPlace& where)
{
    switch (where.failure) {
    case Iec411Failure::None: break;
    case Iec411Failure::Frequency: return QLatin1String(kIec11FrequencyStatus);
    case Iec411Failure::Nominal: return QLatin1String(kIec11NominalStatus);
    case Iec411Failure::StepValues: return QStringLiteral("Data out of range error at step ") + QString::number(where.row);
    case Iec411Failure::StepTimeout: return QLatin1String(kIec11StepTimeout);
    }
    return {};
}

Iec411EndTexts Iec411EndTextsFor(const RunEnd& end, const Iec411EndPlace& where)
{
    const bool nominal = where.stage == Iec411RunStage::Nominal;
    const QString nominalStatus = QLatin1String(kIec11NominalStatus);
    const QString n = QString::number(where.row);
    Iec411EndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed: break;
    case RunEnd::Kind::Stopped:
        if (end.outputOpened) {
            texts.status = QString::fromLatin1(kRunStoppedOutputOpenedText);
            texts.result = QString::fromLatin1(kRunStoppedOutputOpenedResult);
            break;
        }
        texts.status = where.stopStatus.isEmpty() ? QStringLiteral("Test sequence aborted by user at step ") + n : where.stopStatus;
        // An end the operator chose in a box (not the Stop) is named as the status names it.
        texts.result = where.stopAsked ? QStringLiteral("NONE, User abort") : NoVerdictResult(texts.status);
        break;
    case RunEnd::Kind::Refused:
        texts.status = nominal ? nominalStatus : SourceErrorEndText(end.read);
        texts.box = nominal ? where.nominalMessage
                            : QStringLiteral("The source reported an error ")
                                  + (where.stage == Iec411RunStage::Starting ? QStringLiteral("starting") : QStringLiteral("programming"))
                                  + QStringLiteral(" step ") + n + QStringLiteral(":\r\n") + end.read.text
                                  + QStringLiteral("Test sequence aborted.");
        texts.result = SourceErrorEndText(end.read);
        break;
    case RunEnd::Kind::LinkLost:
        // The status names the way back to the source; the result says the run was aborted and why.
        texts.status = LostRunStatus(end);
        texts.box = nominal ? where.nominalMessage : end.failure;
        texts.result = LostRunResult(end);
        break;
    case RunEnd::Kind::Failed:
        texts.status = where.failure != Iec411Failure::None ? Iec411FailureStatus(where) : nominal ? nominalStatus : end.failure;
        switch (where.failure) {
        case Iec411Failure::None: break;
        case Iec411Failure::Frequency:
            texts.box = QStringLiteral("Test aborted. Selected frequency out of range.\r\nCheck your frequency setting.");
            texts.icon = vbInformation;
            break;
        case Iec411Failure::Nominal: texts.box = where.nominalMessage; break;
        case Iec411Failure::StepValues:
            texts.box = QStringLiteral("One or more data values entered at step number ") + n
                        + QStringLiteral("\r\nare out of range.  Test sequence aborted.");
            texts.icon = vbInformation;
            break;
        case Iec411Failure::StepTimeout: texts.box = Iec11StepTimeoutMessage(where.row); break;
        }
        // The report says why the run did not finish: what its box says, else its status.
        if (texts.result.isEmpty()) texts.result = NoVerdictResult(texts.box.isEmpty() ? texts.status : texts.box);
        break;
    }
    return texts;
}
