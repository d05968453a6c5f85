#include "compliance/fluc/fluc_logic.h"

#include "compliance/services/gridcaption.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "core/conversions.h"
#include "link/reading.h"
#include "shell/stringtable.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

FlucColumn Int(int header, double min, double max, double width) { return {header, CellKind::Integer, min, max, width}; }
FlucColumn Num(int header, double min, double max, double width) { return {header, CellKind::Number, min, max, width}; }

FlucProfile MakeVoltageProfile()
{
    FlucProfile p;
    p.test = FlucVoltage;
    p.window = QStringLiteral("frmNewIEC414");
    p.caption = QStringLiteral("EN/IEC 61000-4-14 Voltage Fluctuations Test");
    p.frameName = QStringLiteral("fraIEC414");
    p.extension = QStringLiteral(".414_Fluc");
    p.userExtension = QStringLiteral(".414_User");
    p.shortExtension = QStringLiteral(".414");
    p.filter = QStringLiteral("EN 61000-4-14 Voltage Fluctuations Test (*.414_Fluc)|*.414_Fluc|All Files (*.*)|*.*");
    p.helpTopic = 550;
    p.questionTitle = QStringLiteral("EN 61000-4-14");
    p.titleString = 2110;
    p.typeString = 2111;
    p.standardEdition = QStringLiteral(" ");
    p.listMode = 0;
    p.errorCode = QStringLiteral("E1050");
    p.tabs = {QStringLiteral("Test Setup"), QStringLiteral("Voltage Fluctuation Levels"),
              QStringLiteral("Operator Observations")};
    p.tabTips = {QStringLiteral("Nominal settings and test method"), QStringLiteral("Set test levels and durations"),
                 QStringLiteral("Operator observations made during the test")};
    p.columns = {Int(2100, 50, 150, 10), Int(2101, -20, 20, 12), Int(2102, 1, 100, 12), Num(2103, 0, 1000, 9),
                 Int(2104, 1, 100, 8)};
    p.levelRepeatsCol = 3;
    p.delayCol = 4;
    p.repeatCol = 5;
    return p;
}

FlucProfile MakeFrequencyProfile()
{
    FlucProfile p;
    p.test = FlucFrequency;
    p.window = QStringLiteral("frmNewIEC428");
    p.caption = QStringLiteral("EN/IEC 61000-4-28 Frequency Variations Test");
    p.frameName = QStringLiteral("fraIEC428");
    p.extension = QStringLiteral(".428_Vars");
    p.userExtension = QStringLiteral(".428_User");
    p.shortExtension = QStringLiteral(".428");
    p.filter = QStringLiteral("EN 61000-4-28 Frequency Variations Test (*.428_Vars)|*.428_Vars|All Files (*.*)|*.*");
    p.helpTopic = 600;
    p.questionTitle = QStringLiteral("EN 61000-4-28");
    p.titleString = 2112;
    p.typeString = 2113;
    p.standardEdition = QString();
    p.listMode = 1;
    p.errorCode = QStringLiteral("E1051");
    p.tabs = {QStringLiteral("Test Setup"), QStringLiteral("Frequency Variations"), QStringLiteral("Operator Observations")};
    p.tabTips = {QStringLiteral("General test settings"), QStringLiteral("Test sequence, levels and durations"),
                 QStringLiteral("Observations regarding the EUT during test")};
    p.columns = {Int(2105, -20, 20, 11), Num(2107, 0, 100, 8), Int(2106, 0, 360, 11), Int(2102, 1, 100, 12),
                 Num(2103, 0, 1000, 8), Int(2104, 1, 100, 8)};
    p.levelRepeatsCol = 4;
    p.delayCol = 5;
    p.repeatCol = 6;
    return p;
}

QString Join(const QList<float>& values, const QString& mask)
{
    QStringList out;
    for (float v : values) out << FormatNumber(v, mask);
    return out.join(QLatin1Char(','));
}

} // namespace

const FlucProfile& FlucProfileFor(FlucTest test)
{
    static const FlucProfile voltage = MakeVoltageProfile();
    static const FlucProfile frequency = MakeFrequencyProfile();
    return test == FlucFrequency ? frequency : voltage;
}

// ---- The grid.

void SetupFlucGrid(Grid& grid, const FlucProfile& profile, QChar decimal)
{
    const bool wasHidden = grid.isHidden();
    grid.setHidden(true);
    grid.setDecimalChar(decimal == QLatin1Char(',') ? QLatin1Char(',') : QLatin1Char('.'));
    grid.setMaxRows(kFlucGridRows);
    grid.setMaxCols(int(profile.columns.size()));
    for (int c = 1; c <= profile.columns.size(); ++c) {
        const FlucColumn& s = profile.columns[c - 1];
        grid.setText(0, c, LoadResString(s.header));
        if (s.kind == CellKind::Integer) grid.setIntegerCell(Grid::All, c, int(s.min), int(s.max), true);
        else grid.setNumberCell(Grid::All, c, s.min, s.max, 1);
        grid.setColWidth(c, std::max(s.width, CaptionWidth(grid, c)));   // the caption always whole
    }
    grid.setHidden(wasHidden);
}

void ClearFlucGrid(Grid& grid)
{
    grid.clearAllTexts();
    if (grid.maxRows() > 0 && grid.maxCols() > 0) grid.setActiveCell(1, 1);
}

void ReadRowParams(const Grid& grid, int row, const FlucProfile& profile, RowParams& params)
{
    for (int c = 1; c < int(params.size()); ++c) {
        const bool inGrid = c <= profile.columns.size() && c <= grid.maxCols();
        params[size_t(c)] = inGrid && !grid.text(row, c).trimmed().isEmpty() ? float(grid.value(row, c)) : 0.0f;
    }
}

bool EndsSequence(const Grid& grid, int row)
{
    return row > grid.maxRows() || grid.text(row, 1).trimmed().isEmpty();
}

// ---- Row checks.

bool CheckRowParameters414(const RowParams& p)
{
    return p[1] >= 50 && p[1] <= 150 && p[2] >= -20 && p[2] <= 20 && p[3] > 0 && p[4] > 0 && p[5] > 0;
}

bool CheckRowParameters428(const RowParams& p)
{
    return p[1] >= -25 && p[1] <= 25 && p[1] != 0 && p[2] >= 0 && p[3] > 0 && p[4] > 0 && p[5] > 0 && p[6] > 0;
}

bool CheckRowParameters(FlucTest test, const RowParams& p)
{
    return test == FlucFrequency ? CheckRowParameters428(p) : CheckRowParameters414(p);
}

int WholeSeconds(float seconds) { return int(std::nearbyint(seconds)); }

// ---- The voltage fluctuation row.

float FluctuationCycleTime(float freq)
{
    if (!(freq > 0) || !std::isfinite(freq)) return 0;
    return 2.0f * (5.0f / freq) + 2.04f;
}

Fluc414Row DeriveRow414(const RowParams& p, float freq)
{
    Fluc414Row r;
    const float unom = p[0];
    r.B = unom * p[1] / 100.0f;
    r.e = (p[2] / 100.0f) * unom / 5.0f;
    r.mirrored = p[1] == 100.0f;
    r.T = freq > 0 ? std::max(1.0f / freq, 0.001f) : 0.001f;
    r.S = std::fabs(r.e * 16.0f * freq);
    r.C = FluctuationCycleTime(freq);
    r.R = 5.0f - r.C;
    return r;
}

QStringList ListCommands414(const Fluc414Row& row, int levelRepeats, bool hvtSeries)
{
    const float B = row.B, e = row.e;
    QList<float> points = {B + e, B + 2 * e, B + 3 * e, B + 4 * e, B + 5 * e, B + 4 * e, B + 3 * e, B + 2 * e, B + e, B};
    if (row.mirrored)
        points << QList<float>{B - e, B - 2 * e, B - 3 * e, B - 4 * e, B - 5 * e, B - 4 * e, B - 3 * e, B - 2 * e, B - e, B};
    const QString volt = QStringLiteral(":list:volt ") + Join(points, QStringLiteral("##0.0"));

    QString slew = QStringLiteral(":list:volt:slew ") + FormatNumber(row.S, QStringLiteral("###0.0"));
    if (!hvtSeries) {
        slew += QStringLiteral(";:list:ttlt 1,0,0,0,0,0,0,0,0,0");
        if (row.mirrored) slew += QStringLiteral(",0,0,0,0,0,0,0,0,0,0");
    }
    slew += QStringLiteral(";:list:rep 0");

    const float T = row.T;
    QList<float> dwell = {T, T, T, T, 2.04f, T, T, T, T, row.R};
    if (row.mirrored) dwell << dwell;
    const QString dw = QStringLiteral(":list:dwell ") + Join(dwell, QStringLiteral("0.000"));
    return {QStringLiteral("list:coun ") + QString::number(levelRepeats), volt, slew, dw};
}

QStringList ResetCommands414(float unom, bool hvtSeries)
{
    QStringList out = {QStringLiteral("volt:ac ") + FormatNumber(unom, QStringLiteral("##0.0")), QStringLiteral("list:coun 1")};
    if (!hvtSeries) out << QStringLiteral("list:ttlt 0");
    return out;
}

// ---- The frequency variation row.

Fluc428Row DeriveRow428(const RowParams& p)
{
    Fluc428Row r;
    r.d = (p[1] / 100.0f) * p[0];
    r.T = std::max(p[2], 0.001f);
    r.S = std::fabs(r.d / r.T);
    r.H = p[3];
    return r;
}

QString ListCommand428(const Fluc428Row& row, float fnom, bool hvtSeries)
{
    const QString s = FormatNumber(row.S, QStringLiteral("##0.000"));
    QString p = QStringLiteral(":list:freq ") + Join({fnom + row.d, fnom + row.d, fnom}, QStringLiteral("##0.0"))
        + QStringLiteral(";:list:freq:slew ") + s + QStringLiteral(",MAX,") + s
        + QStringLiteral(";:list:dwell ") + Join({row.T, row.H, row.T}, QStringLiteral("0.000"));
    if (!hvtSeries) p += QStringLiteral(";:list:ttlt 1,0,0");
    return p + QStringLiteral(";:list:rep 0,0,0");
}

// ---- Shared by both rows.

float AcquisitionWaitMs(float tint, int phaseMode, float freqMin)
{
    const float period = freqMin > 0 ? 1000.0f / freqMin : 0.0f;
    return tint * 4096.0f * float(2 * phaseMode + 1) / 1000.0f + period + 200.0f;
}

std::optional<float> AcquisitionInterval(const SourceReading& tint, int row, QString* why)
{
    if (tint.state() != SourceReading::State::NotNumber) return tint.ValueOr(0);
    if (why) *why = QStringLiteral("Test aborted at row %1: %2.").arg(row).arg(tint.Cause());
    return std::nullopt;
}

float RegulationDeviation(float expected, float measured, float unom)
{
    if (unom == 0) return 100.0f;
    return std::fabs((expected - measured) / unom) * 100.0f;
}

bool RegulationPasses(const QList<float>& deviations)
{
    for (float d : deviations)
        if (!(d <= 2.0f)) return false;
    return true;
}

namespace {
// A reading taken, within the check's 2 %.
bool ReadingWithin(const RegulationReading& r, float unom) { return RegulationPasses({RegulationDeviation(r.expected, r.measured, unom)}); }
} // namespace

RegulationOutcome JudgeRegulation(const QList<RegulationReading>& readings, float unom)
{
    bool unread = false;
    for (const RegulationReading& r : readings) {
        if (!r.read) {
            unread = true;
            continue;
        }
        if (!ReadingWithin(r, unom)) return RegulationOutcome::Failed;
    }
    return unread ? RegulationOutcome::NotMeasured : RegulationOutcome::Passed;
}

QString RegulationCheckText(FlucTest test, const QString& verdict, const QList<RegulationReading>& readings, float unom)
{
    const QString line = LoadResString(2056) + verdict;
    const RegulationOutcome outcome = JudgeRegulation(readings, unom);
    const bool anyRead = std::any_of(readings.cbegin(), readings.cend(), [](const RegulationReading& r) { return r.read; });
    if (outcome == RegulationOutcome::Passed || !anyRead) return line;
    const auto level = [test](float set) {
        return (test == FlucFrequency ? FormatDisplay(set, QStringLiteral("##0.00")) + QStringLiteral(" Hz")
                                      : FormatDisplay(set, QStringLiteral("##0.0")) + QStringLiteral(" V"))
               + QStringLiteral(" set");
    };
    QStringList beyond, within, unread;
    for (const RegulationReading& r : readings) {
        if (!r.read) {
            unread << level(r.set);
            continue;
        }
        const bool ok = ReadingWithin(r, unom);
        (ok ? within : beyond) << FormatDisplay(r.measured, QStringLiteral("##0.0")) + QStringLiteral(" V at ") + level(r.set)
                                      + (ok ? QStringLiteral(" is within 2 %") : QStringLiteral(" is beyond 2 %"));
    }
    if (outcome == RegulationOutcome::Failed) {
        // The readings that failed it, then what was not read.
        QStringList parts = beyond;
        for (const QString& u : unread) parts << QLatin1String(kNotMeasuredText) + QStringLiteral(" at ") + u;
        return line + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
    }
    // Not judged: where it was not measured, then the readings taken.
    return line + QStringLiteral(" at ") + unread.join(QStringLiteral(" and ")) + QStringLiteral("; ") + within.join(QStringLiteral("; "));
}

// ---- Setup files.

QString CompleteFlucName(const QString& name, const FlucProfile& profile)
{
    if (QFileInfo(name).fileName().contains(QLatin1Char('.'))) return name;
    return name + profile.extension;
}

bool HasFlucExtension(const QString& name, const FlucProfile& profile)
{
    return name.contains(profile.extension, Qt::CaseInsensitive);
}

QString SaveAsFlucName(const QString& name, const FlucProfile& profile)
{
    if (name.endsWith(profile.shortExtension, Qt::CaseInsensitive))
        return name.left(name.size() - profile.shortExtension.size()) + profile.extension;
    return CompleteFlucName(name, profile);
}

QString FlucUserFileName(const QString& setupPath, const FlucProfile& profile)
{
    const QString name = QFileInfo(setupPath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    return setupPath.left(setupPath.size() - name.size()) + base + profile.userExtension;
}

QString FlucWrongTypeMessage(const FlucProfile& profile)
{
    return LoadResString(2046) + QStringLiteral("\r\n") + LoadResString(2047) + profile.extension + QLatin1Char('.');
}

FlucEndTexts FlucEndTextsFor(const RunEnd& end, const FlucEndPlace& at)
{
    FlucEndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Refused:
        // A refusal of the rows or of the return to fixed mode in a box; one of the set-up in the status.
        if (at.stage == FlucRunStage::Rows || at.stage == FlucRunStage::FixedMode) {
            const QString where = at.stage == FlucRunStage::Rows ? QStringLiteral("at row ") + QString::number(at.row)
                                                                  : QStringLiteral("returning to fixed mode");
            texts.box = QStringLiteral("The source reported an error ") + where + QStringLiteral(":\r\n") + end.read.text
                        + QStringLiteral("Test sequence aborted.");
        } else {
            texts.status = LoadResString(2038) + QStringLiteral(": the source reported ") + end.read.Named() + QLatin1Char('.');
        }
        texts.resultSet = true;
        texts.result = SourceErrorEndText(end.read);
        break;
    case RunEnd::Kind::LinkLost:
        // The result says the run was aborted and why, the status names the way back to the source; the
        // nominal programming's message, also for a reading the source left out, or else the window's report.
        texts.status = LostRunStatus(end);
        texts.resultSet = true;
        texts.result = LostRunResult(end);
        if (at.stage == FlucRunStage::Nominal) texts.box = at.nominalMessage;
        else texts.lostReport = true;
        break;
    case RunEnd::Kind::Failed:
        // The report says why the run did not finish: "NONE, " and the cause as its box or status tells it.
        texts.resultSet = true;
        if (at.stage == FlucRunStage::Nominal) {
            if (at.nominalStatus) texts.status = at.nominalFailed;
            texts.box = at.nominalMessage;
            texts.result = NoVerdictResult(at.nominalMessage.isEmpty() ? end.failure : at.nominalMessage);
        } else {
            texts.box = at.box;
            texts.icon = vbInformation;
            texts.result = NoVerdictResult(end.failure);
        }
        break;
    case RunEnd::Kind::Stopped:
        if (end.outputOpened) {
            texts.status = QString::fromLatin1(kRunStoppedOutputOpenedText);
            texts.resultSet = true;
            texts.result = QString::fromLatin1(kRunStoppedOutputOpenedResult);
            break;
        }
        if (at.stage == FlucRunStage::Rows) texts.status = LoadResString(1517) + QString::number(at.row);
        break;
    case RunEnd::Kind::Completed: break;
    }
    return texts;
}
