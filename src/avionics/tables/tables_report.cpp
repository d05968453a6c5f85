#include "avionics/tables/tables_report.h"

#include "avionics/tables/profiles.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_run.h"
#include "compliance/services/dcreport.h"
#include "core/conversions.h"
#include "core/listwords.h"
#include "core/globals.h"
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"

#include <algorithm>
#include <span>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

// ---- The report record.

namespace {

// A single-precision number as general text: up to seven significant digits, no trailing zeros, the
// locale's decimal character.
QString GeneralText(float value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(value), 'g', 7);
}

// A path as the report types it: a zero-width space after every separator lets the office suite break a
// path longer than its cell between folder names instead of inside one.
QString BreakablePath(QString path)
{
    path.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
    return path;
}

} // namespace

namespace {

void BlankIfEmpty(QString& field, const QString& replacement = QStringLiteral(" "))
{
    if (field.isEmpty()) field = replacement;
}

} // namespace

void CopyReportUserData(TestReportData& r, const ReportUserData& u)
{
    r.EUT = u.eut;
    r.TestedBy = u.testedBy;
    r.Temperature = u.temperature;
    r.TestSite = u.site;
    r.Humidity = u.humidity;
    r.Pressure = u.pressure;
    r.Comment = u.comment;
}

void FillReportRecord(TestReportData& r, const TableProfile& profile, int mode, const QString& openedStepFile,
                      const QString& stepFilePath, const ReportUserData& user, const QDateTime& now)
{
    r.Header1 = gReportHeader[0];
    r.Header2 = gReportHeader[1];
    r.TestResult = QStringLiteral("Test completed");
    r.Title = QLatin1String(ReportProfileOf(profile).title);
    r.TestFile = openedStepFile.isEmpty() ? stepFilePath : FileNameOfPath(openedStepFile);
    const PhaseSetting& a = gPhase[0];
    if (mode == ModeDc) {
        r.TestType = QStringLiteral("DC Voltage test");
        r.NominalVoltage = GeneralText(a.DcOffset);
        r.NominalFrequency = QStringLiteral("0");
    } else {
        r.TestType = mode == ModeAc ? QStringLiteral("AC Frequency and Voltage test") : QStringLiteral("Unknown");
        r.NominalVoltage = GeneralText(a.Voltage);
        r.NominalFrequency = GeneralText(gFreq);
    }
    CopyReportUserData(r, user);
    r.StartTime = SystemDateTime(now);
}

void UseStepNominal(TestReportData& r, const GridTable& steps, int row, int mode)
{
    if (row < 1 || row > steps.Rows()) return;
    float value = 0;
    const int volt = FindColumn(steps, QStringLiteral("Volt_A"));
    if (volt > 0 && TryParseSingle(steps.Cell(row, volt), value)) r.NominalVoltage = GeneralText(value);
    const int freq = FindColumn(steps, QStringLiteral("Freq"));
    if (mode != ModeDc && freq > 0 && TryParseSingle(steps.Cell(row, freq), value)) r.NominalFrequency = GeneralText(value);
}

void BlankEmptyReportFields(TestReportData& r)
{
    BlankIfEmpty(r.TestResult, QLatin1String(kResultUserAbort));
    for (QString* field : {&r.EUT, &r.Comment, &r.TestSite, &r.Temperature, &r.Humidity, &r.Pressure})
        BlankIfEmpty(*field);
}

// ---- The MIL-STD-704 report.

namespace {

enum Ms704Group { SAC, TAC, SVF, TVF, SXF, LDC, HDC };

QList<MeasurementSlot> Ms704Slots(int group)
{
    switch (group) {
    case SVF:
    case TVF: return {{4, 12}, {3, 7}, {2, 2}, {1, 1}};
    case LDC:
    case HDC: return {{0, 0}};
    default: return {{2, 2}};
    }
}

bool Ms704Reloads(int group) { return group == SVF || group == TVF; }

QString Ms704BlockBookmark(int slot, const QString& code)
{
    return QStringLiteral("Bk%1m").arg(slot) + code;
}

bool Ms704ThreePhaseGroup(int group) { return group == TAC || group == TVF; }

int Ms704HarmonicFirstColumn(int group)
{
    if (group == LDC || group == HDC) return 0;
    return group == SVF || group == TVF ? 1 : 2;
}

QString Ms704GroupText(const TableProfile& profile, const ReportSnapshot& s)
{
    return QStringLiteral("Rev ") + QChar(u'A' + s.testRevision) + QStringLiteral(", ")
           + PowerGroupCode(profile, s.loadedGroup);
}

} // namespace

const TableReportProfile& Ms704ReportProfile()
{
    static const TableReportProfile profile{
        "Mil-Std 704 Test Report",
        "MS704_",
        "Print_MS704T_Word",
        "Print processing: Mil-Std 704 Test Power Group ",
        &Ms704Slots,
        &Ms704Reloads,
        &Ms704BlockBookmark,
        &Ms704ThreePhaseGroup,
        &Ms704HarmonicFirstColumn,
        &Ms704GroupText,
    };
    return profile;
}

const TableReportProfile& ReportProfileOf(const TableProfile& profile)
{
    return profile.report ? *profile.report : Ms704ReportProfile();
}

int ReportLastPhase(const TableProfile& profile, int group, int phaseMode)
{
    return ReportProfileOf(profile).threePhaseGroup(group) && phaseMode == PhaseThree ? 2 : 0;
}

// ---- The builder.

namespace {

class ReportList {
public:
    QList<ReportItem> items;
    void Status(const QString& text) { items.append({ReportItem::Kind::Status, {}, text, {}, {}, {}}); }
    void Text(const QString& bookmark, const QString& text) { items.append({ReportItem::Kind::Text, bookmark, text, {}, {}, {}}); }
    void Paragraph(const QString& bookmark, const QString& text)
    {
        items.append({ReportItem::Kind::Paragraph, bookmark, text, {}, {}, {}});
    }
    void Picture(const QString& bookmark, const QImage& image) { items.append({ReportItem::Kind::Picture, bookmark, {}, image, {}, {}}); }
    void Table(const ReportTableLayout& layout)
    {
        ReportItem item;
        item.kind = ReportItem::Kind::Table;
        item.table = std::make_shared<const ReportTableLayout>(layout);
        items.append(item);
    }
    void Cells(std::shared_ptr<const ReportCells> cells)
    {
        ReportItem item;
        item.kind = ReportItem::Kind::Cells;
        item.cells = std::move(cells);
        items.append(item);
    }
};

// A value of a pass cut short whose reading did not come.
const QString kNotReadMark = QStringLiteral("\u2013");
// What the parts of a report that stay empty say.
const char* const kNoteNotSelected = "Not measured: the test frequency selected has no measurement.";
const char* const kNoteNoSpectrumInDc = "No current spectrum in DC output.";
// The end time's label of a run cut short.
const char* const kLabelTimeAborted = "Time test aborted:";
// The heading over the line that names the test frequencies without a measurement section.
const char* const kSectionsHeading = "EUT measurements";

// The lines of the parts that stay empty: each line said once, where the first of its parts stands; its
// other parts leave the report.
class SaidOnce {
public:
    QString Line(const QString& text)
    {
        if (mSaid.contains(text)) return {};
        mSaid.insert(text);
        return text;
    }

private:
    QSet<QString> mSaid;
};

QString PhaseNotMeasured(int phaseMode)
{
    return phaseMode == PhaseThree ? QStringLiteral("Not measured: this power group has phase A only.")
                                   : QStringLiteral("Not measured: the source is in single-phase mode.");
}

// A table with nothing in it: no rows, or rows of empty cells only.
bool TableIsEmpty(const GridTable& t)
{
    for (const QStringList& row : t.rows)
        for (const QString& cell : row)
            if (!cell.trimmed().isEmpty()) return false;
    return true;
}

QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The observations under the report's own heading: the box's heading line ("Observations:", which the
// box starts with) is not typed again.
QString ObservationsText(const QString& box)
{
    static const QRegularExpression heading(QStringLiteral("^\\s*Observations:[ \\t]*(\\r\\n|\\r|\\n|$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString text = box;
    return text.remove(heading);
}

QString VoltageText(const TestReportData& r)
{
    float frequency = 0;
    const bool ac = TryParseSingle(r.NominalFrequency, frequency) && frequency != 0;
    return FormatDisplay(ToSingle(r.NominalVoltage), QStringLiteral("##0.0")) + (ac ? QStringLiteral(" V AC") : QStringLiteral(" V DC"));
}

QString FrequencyText(const TestReportData& r)
{
    const float frequency = ToSingle(r.NominalFrequency);
    return frequency != 0 ? FormatDisplay(frequency, QStringLiteral("##0.0")) + QStringLiteral(" Hz") : QStringLiteral("DC");
}

QString PhaseModeText(int outputMode, int phaseMode)
{
    const bool dc = outputMode == ModeDc;
    if (phaseMode == PhaseThree) return dc ? QStringLiteral("Three outputs") : QStringLiteral("Three phase mode");
    return dc ? QStringLiteral("Output A") : QStringLiteral("Phase A");
}

void Summary(ReportList& out, const TableProfile& profile, const ReportSnapshot& s, const TestReportData& r)
{
    out.Status(QStringLiteral("Print processing: Summary Information."));
    out.Text(QStringLiteral("Bk102"), r.Title);
    out.Text(QStringLiteral("Bk300"), ReportDate(s.printed) + QLatin1Char(' ') + ReportTime(s.printed));
    out.Text(QStringLiteral("Bk301"), s.appTitle + QStringLiteral(" ,version: ") + s.appVersion);
    out.Text(QStringLiteral("Bk302"), ReportSourceIdentity(r.Source.Reported()));
    out.Text(QStringLiteral("Bk107"), r.TestResult);
    out.Text(QStringLiteral("Bk112"), r.StartTime);
    // A run cut short did not complete: its end time is labelled as what it is (the template's label is
    // the completed test's).
    if (s.endCutShort) out.Paragraph(QStringLiteral("Bk113"), QLatin1String(kLabelTimeAborted) + QLatin1Char('\t') + r.EndTime);
    else out.Text(QStringLiteral("Bk113"), r.EndTime);
    out.Text(QStringLiteral("Bk103"), BreakablePath(r.TestFile));
    out.Text(QStringLiteral("Bk104"), r.TestType);
    out.Text(QStringLiteral("Bk109"), r.TestedBy);
    out.Text(QStringLiteral("Bk108"), r.EUT);
    out.Text(QStringLiteral("Bk110"), r.Comment);
    out.Text(QStringLiteral("Bk500"), r.TestSite);
    out.Text(QStringLiteral("Bk501"), r.Temperature);
    out.Text(QStringLiteral("Bk502"), r.Humidity);
    out.Text(QStringLiteral("Bk503"), r.Pressure);
    if (ReportProfileOf(profile).inputBookmark)
        out.Text(QStringLiteral("bkInput"), s.input.isEmpty() ? QStringLiteral(" ") : s.input);
    out.Text(QStringLiteral("Bk105"), VoltageText(r));
    out.Text(QStringLiteral("Bk106"), FrequencyText(r));
    out.Text(QStringLiteral("Bk114"), PhaseModeText(s.outputMode, s.phaseMode));
    out.Text(QStringLiteral("Bk504"), ReportProfileOf(profile).groupText(profile, s));
    out.Text(QStringLiteral("Bk511"), s.airFrameItem);
    out.Text(QStringLiteral("Bk512"), s.testLabel);
    out.Text(QStringLiteral("Bk513"), FileNameOfPath(r.TestFile));
}

void TestTableStage(ReportList& out, const TableProfile& profile, const ReportSnapshot& s)
{
    const TableReportProfile& rp = ReportProfileOf(profile);
    out.Status(QLatin1String(rp.groupStage)
               + (rp.groupStageName ? rp.groupStageName(s.powerGroup) : PowerGroupCode(profile, s.powerGroup)));
    const GridTable& t = s.testTable;
    ReportTableLayout layout;
    layout.pattern = QStringLiteral("Ts{rr}{cc}");
    layout.what = QStringLiteral("the test table");
    if (TableIsEmpty(t)) {
        layout.replaceWith = QStringLiteral("No test table was loaded.");
        out.Table(layout);
        return;
    }
    layout.rows = t.Rows();
    layout.cols = t.Cols();
    for (int c = 1; c <= t.Cols(); ++c) {
        layout.columns << c;
        layout.titles.insert(c, t.titles.value(c));
    }
    out.Table(layout);
    for (int r = 1; r <= t.Rows(); ++r)
        for (int c = 1; c <= t.Cols(); ++c) out.Text(QStringLiteral("Ts") + TwoDigits(r) + TwoDigits(c), t.Cell(r, c));
}

// Which grid column each bookmark column of the step table gets, in writing order: the first 14 columns,
// the phase-angle columns, the last visible column (placed so that it stands in the same template column
// whether or not the table has the phase-angle and "Trig" columns), then the step's description; each
// grid column once. The last visible column stands at its place among the first 14 only where that place
// is taken by another column: a three-phase table of 15 columns without "PhsB" and "PhsC" has its notes
// (column 14) in column 16, not under the template's column of the phase angles as well, and its
// description after them.
QList<std::pair<int, int>> StepTableColumns(const TableReportProfile& rp, const ReportSnapshot& s)
{
    const GridTable& t = s.stepTable;
    QList<std::pair<int, int>> columns;
    if (rp.stepTableSkipsTrig) {
        // Every column but the last (the description); the Trig column's bookmark takes the column after it.
        for (int c = 1; c <= t.Cols() - 1; ++c) {
            columns.append({c, c == s.trigColumn ? c + 1 : c});
            if (c == s.trigColumn) ++c;
        }
        return columns;
    }
    int b = 0, c3 = 0, addB = rp.stepOffsetOtherGroups, addC = rp.stepOffsetOtherGroups;
    if (rp.stepPhaseColumns ? rp.stepPhaseColumns(s.powerGroup) : rp.threePhaseGroup(s.powerGroup)) {
        b = FindColumn(t, QStringLiteral("PhsB"));
        c3 = FindColumn(t, QStringLiteral("PhsC"));
        addB = b == 0 ? 1 : 0;
        addC = c3 == 0 ? 1 : 0;
    }
    const int d = t.Cols() - 1;   // the last visible column (the last one holds the hidden description)
    const int k = d + addB + addC - (s.trigColumn > 0 ? 1 : 0);
    // Each grid column once: a column already written is not written again elsewhere, and a bookmark
    // column already holding another grid column is not taken over (the next free one is).
    auto written = [&](int gridColumn) {
        return std::any_of(columns.cbegin(), columns.cend(), [&](const auto& c) { return c.second == gridColumn; });
    };
    auto nextFree = [&](int bookmarkColumn) {
        int last = 0;
        for (const auto& c : std::as_const(columns)) {
            if (c.first == bookmarkColumn) bookmarkColumn = 0;
            last = std::max(last, c.first);
        }
        return bookmarkColumn > 0 ? bookmarkColumn : last + 1;
    };
    // A cell past the grid's last column types nothing.
    const int first = std::min(14, t.Cols());
    const bool placeTaken = (k >= 1 && k <= first && k != d) || k == b || k == c3;
    const bool lastMoves = d >= 1 && k >= 1 && k != d && !placeTaken;
    // A last visible column that moves takes the step's description along after it.
    for (int c = 1; c <= first; ++c)
        if (!((c == d || c == t.Cols()) && lastMoves)) columns.append({c, c});
    if (b > 0 && !written(b)) columns.append({b, b});
    if (c3 > 0 && !written(c3)) columns.append({c3, c3});
    if (d >= 1 && k >= 1 && !written(d)) columns.append({nextFree(k), d});
    // Then the step's description, after the others.
    if (t.Cols() >= 1 && !written(t.Cols())) columns.append({nextFree(0), t.Cols()});
    return columns;
}

void StepTableStage(ReportList& out, const TableProfile& profile, const ReportSnapshot& s)
{
    out.Status(QStringLiteral("Print processing: Test Sequence data..."));
    const GridTable& t = s.stepTable;
    ReportTableLayout layout;
    layout.pattern = QStringLiteral("S{rr}{cc}");
    layout.what = QStringLiteral("the test sequence");
    if (TableIsEmpty(t)) {
        layout.replaceWith = QStringLiteral("No test was selected.");
        out.Table(layout);
        return;
    }
    const QList<std::pair<int, int>> columns = StepTableColumns(ReportProfileOf(profile), s);
    layout.rows = t.Rows();
    layout.cols = t.Cols();
    layout.numberRows = true;
    layout.columns << 0;   // the step numbers
    for (const auto& [bookmarkColumn, gridColumn] : columns) {
        if (!layout.columns.contains(bookmarkColumn)) layout.columns << bookmarkColumn;
        layout.titles.insert(bookmarkColumn, t.titles.value(gridColumn));
    }
    out.Table(layout);
    // The texts of the cells: the table shared with the snapshot, each text made as the report is played.
    auto cells = std::make_shared<ReportCells>();
    cells->prefix = QStringLiteral("S");
    cells->table = t;
    cells->columns = columns;
    out.Cells(std::move(cells));
}

QString FrequencyName(const TableProfile& profile, int index)
{
    return profile.measurement ? FrequencySuffix(*profile.measurement, index) : QString::number(index);
}

// A test frequency as the report's sentences name it: "400 Hz", "DC".
QString TestFrequencyText(const TableProfile& profile, int index)
{
    return FrequencySuffix(MeasProfileOf(profile), index).replace(QLatin1Char('_'), QLatin1Char(' '));
}

bool HoldsValue(const QString& text) { return !text.trimmed().isEmpty(); }

// A verdict as the report prints it: "Pass" or "Fail" only beside the values it judged. Where none of them
// was measured, or one is missing beside a "Pass", nothing was judged: "Not measured".
QString ReportVerdict(const QString& verdict, std::span<const QString> judged)
{
    const bool pass = verdict == QLatin1String("Pass");
    if (!pass && verdict != QLatin1String("Fail")) return verdict;
    const bool any = std::any_of(judged.begin(), judged.end(), IsMeasuredText);
    const bool all = std::all_of(judged.begin(), judged.end(), IsMeasuredText);
    return !any || (pass && !all) ? QLatin1String(kVerdictNotMeasured) : verdict;
}

void MeasurementStage(ReportList& out, const TableProfile& profile, const ReportSnapshot& s, int lastPhase)
{
    const TableReportProfile& rp = ReportProfileOf(profile);
    const QList<MeasurementSlot> sections = rp.measurementSlots(s.powerGroup);
    // The sections without a measurement give way to one line for each reason, naming their frequencies.
    QStringList notMeasured, unreadable;
    QList<RefusedFrequency> refused;
    for (const MeasurementSlot& slot : sections) {
        if (s.blocks.contains(slot.listIndex)) continue;
        const QString where = TestFrequencyText(profile, slot.listIndex);
        if (const auto r = s.refusedBlocks.constFind(slot.listIndex); r != s.refusedBlocks.constEnd()) refused.append({where, *r});
        else (s.unreadableBlocks.contains(slot.listIndex) ? unreadable : notMeasured) << where;
    }
    const QString notMeasuredLine = QStringLiteral("Not measured at ") + AndJoined(notMeasured) + QLatin1Char('.');
    const QString refusedLine = RefusedSectionsText(refused);
    const QString unreadableLine = QStringLiteral("Measured at ") + AndJoined(unreadable)
                                   + (unreadable.size() == 1 ? QStringLiteral(", but its measurement data file could not be read.")
                                                             : QStringLiteral(", but their measurement data files could not be read."));
    SaidOnce said;
    const size_t phases = size_t(lastPhase) + 1;
    for (const MeasurementSlot& slot : sections) {
        auto at = [&](const QString& code) { return rp.blockBookmark(slot.slot, code); };
        ReportTableLayout layout;
        layout.anchor = at(QStringLiteral("10"));
        const auto found = s.blocks.constFind(slot.listIndex);
        if (found == s.blocks.constEnd()) {
            layout.wholePart = true;
            layout.replaceWith = said.Line(s.refusedBlocks.contains(slot.listIndex)       ? refusedLine
                                           : s.unreadableBlocks.contains(slot.listIndex) ? unreadableLine
                                                                                         : notMeasuredLine);
            layout.heading = QLatin1String(kSectionsHeading);
            out.Table(layout);
            continue;
        }
        const MeasPanel& m = *found;
        const std::pair<const char*, const QString*> perPhase[] = {
            {"2", m.voltRms.data()}, {"3", m.currRms.data()}, {"4", m.powerLev.data()}, {"6", m.inrush.data()},
            {"7", m.powerFactor.data()}, {"8", m.currDistortion.data()}, {"11", m.voltDistortion.data()},
        };
        // A pass the source cut short: what it read, its boxes whose reading did not come marked, and why
        // once under the block; a pass that read nothing gives way to that line.
        const auto partial = s.partialBlocks.constFind(slot.listIndex);
        const bool cut = partial != s.partialBlocks.constEnd();
        if (cut) {
            bool read = m.freqMeas != QLatin1String("DC") && IsMeasuredText(m.freqMeas);
            for (const auto& [code, values] : perPhase) read = read || std::any_of(values, values + phases, IsMeasuredText);
            if (!read) {
                layout.wholePart = true;
                // Under the section's own heading, which names the frequency.
                layout.replaceWith = said.Line(QStringLiteral("Not measured at ") + TestFrequencyText(profile, slot.listIndex)
                                               + QStringLiteral(": ") + *partial);
                out.Table(layout);
                continue;
            }
        }
        bool marked = false;
        auto shown = [&](const QString& text) {
            if (!cut || IsMeasuredText(text) || !HoldsValue(text)) return text;
            marked = true;
            return kNotReadMark;
        };
        out.Status(QStringLiteral("Print processing: EUT Measurement data @ ") + FrequencyName(profile, slot.listIndex));
        for (int p = lastPhase + 1; p <= 2; ++p) layout.dropColumnsOf << at(QStringLiteral("2") + QString::number(p));
        const QString pfResult = ReportVerdict(m.pfResult, std::span<const QString>(m.powerFactor.data(), phases));
        const QString cDistResult = ReportVerdict(m.cDistResult, std::span<const QString>(m.currDistortion.data(), phases));
        const QString cDistLimit = m.cDistLimit.isEmpty() ? QStringLiteral("no limit") : m.cDistLimit;
        // The values in writing order; a row of the block with nothing measured in it leaves the block.
        QList<std::pair<QString, QString>> texts{{QStringLiteral("10"), shown(m.freqMeas)}};
        QSet<QString> dropped;
        // A row leaves by the bookmark of its first value.
        auto dropRow = [&](const QString& bookmarkCode) { layout.dropRowsOf << at(bookmarkCode); };
        if (!HoldsValue(m.freqMeas)) {
            texts.clear();
            dropRow(QStringLiteral("10"));
        }
        for (const auto& [code, values] : perPhase) {
            if (std::any_of(values, values + phases, HoldsValue)) continue;
            dropped << QLatin1String(code);
            dropRow(QLatin1String(code) + QLatin1Char('0'));
        }
        for (int p = 0; p <= lastPhase; ++p)
            for (const auto& [code, values] : perPhase)
                if (!dropped.contains(QLatin1String(code))) texts.append({QLatin1String(code) + QString::number(p), shown(values[p])});
        const std::pair<const char*, QString> totals[] = {{"50", m.vaTotal}, {"52", m.powerLev[3]}};
        for (const auto& [code, text] : totals) {
            if (HoldsValue(text)) texts.append({QLatin1String(code), shown(text)});
            else dropRow(QLatin1String(code));
        }
        // Limits that follow a reading which did not come are not known: their verdict says so alone.
        const bool limitsKnown = IsMeasuredText(m.pfLeadLimit) || IsMeasuredText(m.pfLagLimit) || pfResult != QLatin1String(kVerdictNotMeasured);
        if ((HoldsValue(m.pfLeadLimit) || HoldsValue(m.pfLagLimit)) && limitsKnown)
            texts << std::pair{QStringLiteral("100"), m.pfLeadLimit} << std::pair{QStringLiteral("101"), m.pfLagLimit};
        else dropRow(QStringLiteral("100"));
        if (HoldsValue(pfResult)) texts.append({QStringLiteral("102"), pfResult});
        else dropRow(QStringLiteral("102"));
        if (m.cDistLimit.trimmed() != QLatin1String(kNoReadingText)) texts.append({QStringLiteral("90"), cDistLimit});
        else dropRow(QStringLiteral("90"));
        if (HoldsValue(cDistResult)) texts.append({QStringLiteral("92"), cDistResult});
        else dropRow(QStringLiteral("92"));
        if (marked)
            layout.noteBelow = QStringLiteral("Not measured at ") + TestFrequencyText(profile, slot.listIndex)
                               + QStringLiteral(", marked \"") + kNotReadMark + QStringLiteral("\": ") + *partial;
        out.Table(layout);
        for (const auto& [code, text] : texts) out.Text(at(code), text);
    }
}

// A harmonic table with a measured current in it (not the limits alone).
bool HarmonicTableMeasured(const SpectrumTable& t)
{
    for (const QStringList& row : t.cells)
        if (HoldsValue(row.value(1)) && row.value(1) != QLatin1String("BWL")) return true;
    return false;
}

QString PhaseListText(const QList<int>& phases)
{
    QStringList letters;
    for (int p : phases) letters << QString(QChar(u'A' + p));
    return (phases.size() == 1 ? QStringLiteral("phase ") : QStringLiteral("phases ")) + AndJoined(letters);
}

void WriteHarmonicTable(ReportList& out, const ReportSnapshot& s, int p, int firstColumn, bool digit)
{
    static const char* const kPhaseLetters[] = {"A", "B", "C"};
    out.Status(QStringLiteral("Print processing: Harmonic Current Table for Phase ")
               + (digit ? QString::number(p + 1) : QLatin1String(kPhaseLetters[p])));
    const SpectrumTable& t = s.harmonicTables[size_t(p)];
    ReportTableLayout layout;
    layout.pattern = QStringLiteral("Bk4h{r}{c}p%1").arg(p);
    layout.what = QStringLiteral("the harmonic table of phase ") + QLatin1String(kPhaseLetters[p]);
    layout.rows = t.Rows();
    // Column 0 holds the harmonic order: the row's number. A column with nothing in it (no verdict, no
    // limit known) leaves the table.
    layout.columns << 0;
    layout.numberRows = true;
    for (int c = firstColumn; c <= t.Columns(); ++c) {
        const bool filled = std::any_of(t.cells.cbegin(), t.cells.cend(), [c](const QStringList& row) { return HoldsValue(row.value(c - 1)); });
        if (!filled) continue;
        layout.columns << c;
        layout.titles.insert(c, t.headers.value(c - 1));
    }
    out.Table(layout);
    for (int r = 1; r <= t.Rows(); ++r) {
        const QStringList& row = t.cells[size_t(r - 1)];
        for (int c = firstColumn; c <= t.Columns(); ++c) {
            if (!layout.columns.contains(c)) continue;
            const QString text = row.value(c - 1);
            out.Text(QStringLiteral("Bk4h%1%2p%3").arg(r).arg(c).arg(p), text);
            if (text == QLatin1String("BWL")) break;
        }
    }
}

// The graphs and harmonic tables of the test frequency selected: what its pass captured. A graph or table
// that stays empty gives way to a line saying why, each reason said once (the template holds the waveforms
// of phases A to C, then their current spectra, then their harmonic tables).
void CaptureStage(ReportList& out, const TableProfile& profile, const ReportSnapshot& s, int lastPhase, int firstColumn,
                  bool digit)
{
    const bool dc = s.outputMode == ModeDc;
    QList<int> noWave, noHarmonics;
    for (int p = 0; p <= lastPhase; ++p) {
        if (s.waveformGraphs[size_t(p)].isNull()) noWave << p;
        if (!dc && (s.spectrumGraphs[size_t(p)].isNull() || (firstColumn > 0 && !HarmonicTableMeasured(s.harmonicTables[size_t(p)]))))
            noHarmonics << p;
    }
    const int phases = lastPhase + 1;
    const QString at = s.selectedIndex >= 0 ? QStringLiteral(" at ") + TestFrequencyText(profile, s.selectedIndex) : QString();
    auto forPhases = [&](const QList<int>& missing) {
        return missing.size() == phases ? QString() : QStringLiteral(" for ") + PhaseListText(missing);
    };
    QString waveLine = QStringLiteral("Not measured: no waveform was captured") + forPhases(noWave) + at + QLatin1Char('.');
    QString harmonicLine = QStringLiteral("Not measured: no harmonic current was measured") + forPhases(noHarmonics) + at + QLatin1Char('.');
    // Nothing captured at all: one line for every graph and table, those of the phases not written too.
    const bool nothing = noWave.size() == phases && (dc || noHarmonics.size() == phases);
    if (nothing && !dc)
        waveLine = harmonicLine = QStringLiteral("Not measured: no waveform or harmonic current was captured") + at + QLatin1Char('.');
    // Why a graph or table stays empty; empty: it is filled.
    auto why = [&](int p, bool spectrum, bool table) -> QString {
        if (!s.selectedHasData) return QLatin1String(kNoteNotSelected);
        if (p > lastPhase) return nothing ? waveLine : PhaseNotMeasured(s.phaseMode);
        if (!spectrum) return s.waveformGraphs[size_t(p)].isNull() ? waveLine : QString();
        if (dc) return QLatin1String(kNoteNoSpectrumInDc);
        const bool filled = table ? HarmonicTableMeasured(s.harmonicTables[size_t(p)]) : !s.spectrumGraphs[size_t(p)].isNull();
        return filled ? QString() : harmonicLine;
    };
    if (s.selectedHasData) {
        out.Status(QStringLiteral("Print processing: Waveform and current spectrum graphs."));
        for (int p = 0; p <= lastPhase; ++p) {
            if (why(p, false, false).isEmpty()) out.Picture(QStringLiteral("Gbkvi%1").arg(p), s.waveformGraphs[size_t(p)]);
            if (why(p, true, false).isEmpty()) out.Picture(QStringLiteral("Gbkch%1").arg(p), s.spectrumGraphs[size_t(p)]);
        }
    }
    SaidOnce said;
    auto gone = [&](ReportTableLayout layout, const QString& reason) {
        layout.wholePart = true;
        layout.replaceWith = said.Line(reason);
        out.Table(layout);
    };
    for (const bool spectrum : {false, true})
        for (int p = 0; p <= 2; ++p) {
            const QString reason = why(p, spectrum, false);
            if (reason.isEmpty()) continue;
            ReportTableLayout layout;
            layout.anchor = (spectrum ? QStringLiteral("Gbkch%1") : QStringLiteral("Gbkvi%1")).arg(p);
            gone(layout, reason);
        }
    if (firstColumn <= 0) return;
    for (int p = 0; p <= 2; ++p) {
        const QString reason = why(p, true, true);
        if (reason.isEmpty()) {
            WriteHarmonicTable(out, s, p, firstColumn, digit);
            continue;
        }
        ReportTableLayout layout;
        layout.pattern = QStringLiteral("Bk4h{r}{c}p%1").arg(p);
        gone(layout, reason);
    }
}

} // namespace

ReportItem ReportCells::At(qsizetype i) const
{
    const int row = int(i / columns.size()) + 1;
    const auto& [bookmarkColumn, gridColumn] = columns[i % columns.size()];
    return {ReportItem::Kind::Text, prefix + TwoDigits(row) + TwoDigits(bookmarkColumn), table.Cell(row, gridColumn), {}, {}, {}};
}

QList<ReportItem> ExpandReportCells(const QList<ReportItem>& items)
{
    QList<ReportItem> out;
    for (const ReportItem& item : items) {
        if (item.kind != ReportItem::Kind::Cells) {
            out << item;
            continue;
        }
        for (qsizetype i = 0; i < item.cells->Count(); ++i) out << item.cells->At(i);
    }
    return out;
}

QList<ReportItem> BuildTableReport(const TableProfile& profile, const ReportSnapshot& s)
{
    return ExpandReportCells(BuildTableReportPlan(profile, s));
}

QList<ReportItem> BuildTableReportPlan(const TableProfile& profile, const ReportSnapshot& s)
{
    const TableReportProfile& rp = ReportProfileOf(profile);
    TestReportData r = s.record;
    BlankEmptyReportFields(r);
    ReportList out;
    // A text for each cell of the test table and the harmonic tables, and a few hundred more (the step
    // table's cells are one item).
    qsizetype cells = qsizetype(s.testTable.Rows()) * s.testTable.Cols();
    for (const SpectrumTable& t : s.harmonicTables) cells += qsizetype(t.Rows()) * t.Columns();
    out.items.reserve(cells + 400);
    out.Status(DocumentReportStartText());
    out.items.append({ReportItem::Kind::Header, {}, r.Header1 + QStringLiteral("\r\n") + r.Header2, {}, {}, {}});
    out.items.append({ReportItem::Kind::Footer, {},
                      QStringLiteral("Printed:\t") + ReportDate(s.printed) + QLatin1Char(' ') + ReportTime(s.printed)
                          + QLatin1Char('\t'),
                      {}, {}, {}});
    Summary(out, profile, s, r);
    const int lastPhase = ReportLastPhase(profile, s.powerGroup, s.phaseMode);
    TestTableStage(out, profile, s);
    StepTableStage(out, profile, s);
    MeasurementStage(out, profile, s, lastPhase);
    CaptureStage(out, profile, s, lastPhase, rp.harmonicFirstColumn(s.powerGroup), rp.harmonicStatusDigit);
    out.Text(QStringLiteral("Bk510"), ObservationsText(s.observations));
    return out.items;
}

void TakeReportMeasurements(ReportSnapshot& s, const TableProfile& profile, MeasEngine& meas, int selected)
{
    const TableReportProfile& rp = ReportProfileOf(profile);
    const bool reload = rp.reloadsPerFrequency(s.powerGroup);
    s.blocks.clear();
    s.unreadableBlocks.clear();
    s.partialBlocks.clear();
    s.refusedBlocks.clear();
    for (const MeasurementSlot& slot : rp.measurementSlots(s.powerGroup)) {
        const int i = slot.listIndex;
        if (const std::optional<QString> refused = meas.RefusedPassAt(i)) {
            s.refusedBlocks.insert(i, *refused);
            continue;
        }
        if (const PartialPass* cut = meas.PartialPassAt(i)) {
            s.blocks.insert(i, cut->record.panel);
            s.partialBlocks.insert(i, cut->why);
            continue;
        }
        if (!meas.MeasDataAcquired(i)) continue;
        if (!reload) {
            s.blocks.insert(i, meas.Record().panel);
            continue;
        }
        s.unreadableBlocks.insert(i);   // until it is read: a file that cannot be read, its section says so
        const std::optional<QByteArray> bytes = ReadMeasDataFileBytes(MeasDataFilePath(profile, i));
        const std::optional<MeasDataFile> data = bytes ? ReadMeasDataFile(*bytes, meas.Meas()) : std::nullopt;
        if (!data) continue;   // unreadable: its section says so
        s.unreadableBlocks.remove(i);
        MeasRecord record;
        ApplyMeasDataFile(record, *data, gOutputMode == ModeDc, gOption[OptAdv] == 1);
        // The file holds no power-factor limits or verdict: those of that frequency's pass.
        if (const std::optional<PowerFactorVerdict> pf = meas.PowerFactorAt(i)) {
            record.panel.pfLeadLimit = pf->lead;
            record.panel.pfLagLimit = pf->lag;
            record.panel.pfResult = pf->result;
        }
        s.blocks.insert(i, record.panel);
    }
    s.selectedIndex = selected;
    if (meas.ShowPartialPass(selected)) {
        // The selected frequency's last pass was cut short: what it captured, shown again.
        s.selectedHasData = true;
        s.selectedCapture = meas.PartialPassAt(selected)->captured;
    } else {
        s.selectedHasData = meas.MeasDataAcquired(selected);
        if (s.selectedHasData && reload) s.selectedHasData = meas.LoadMeasDataFile(selected);
        s.selectedCapture = s.selectedHasData ? meas.CaptureAt(selected).value_or(PassCapture{}) : PassCapture{};
    }
    // A table the pass did not fill holds the limits alone: it is not the pass's.
    for (size_t p = 0; p < 3; ++p)
        s.harmonicTables[p] = s.selectedCapture.spectrum[p] ? meas.Record().tables[p] : SpectrumTable{};
}

QImage ReportGraphPicture(Graph& graph)
{
    const QColor back = graph.backColor(), fore = graph.foreColor();
    QList<QColor> subsets;
    for (int i = 0; i < graph.subsets(); ++i) subsets << graph.subsetColor(i);
    const QColor white = PaletteColor(15), black = PaletteColor(0);
    graph.setBackColor(white);
    graph.setForeColor(black);
    for (int i = 0; i < graph.subsets(); ++i) graph.setSubsetColor(i, black);
    // 150 pixels to the inch: sharp enough for print at the picture's size in the document.
    const QSize size(qRound(kReportGraphWidthTwips / 1440 * 150), qRound(kReportGraphHeightTwips / 1440 * 150));
    QImage image = graph.toImage(size);
    graph.setBackColor(back);
    graph.setForeColor(fore);
    for (int i = 0; i < subsets.size(); ++i) graph.setSubsetColor(i, subsets[i]);
    return image;
}

// ---- The writer.

namespace {

QString ReportsFolder(const QString& programFolder) { return QDir(programFolder).filePath(QStringLiteral("Reports")); }

// The group's code in the template's and the document's name.
QString ReportGroupCode(const TableProfile& profile, int group)
{
    const TableReportProfile& rp = ReportProfileOf(profile);
    return rp.templateCode ? QLatin1String(rp.templateCode(group)) : PowerGroupCode(profile, group);
}

QString NamePrefix(const TableProfile& profile, int group, int revision)
{
    if (ReportProfileOf(profile).namePrefix) return ReportProfileOf(profile).namePrefix(group, revision);
    return QLatin1String(ReportProfileOf(profile).filePrefix) + ReportGroupCode(profile, group) + QLatin1Char('-');
}

} // namespace

QString WriterErrorHead(const TableProfile& profile)
{
    const TableReportProfile& rp = ReportProfileOf(profile);
    return QStringLiteral("Error in function ") + QLatin1String(rp.writerName) + QStringLiteral(" of module ")
           + QLatin1String(rp.writerModule ? rp.writerModule : profile.windowName) + QLatin1Char('.');
}

namespace {

// The writer's question after a failing step: true to go on.
bool AskToContinue(const TableProfile& profile, const QString& message)
{
    return MsgBox(WriterErrorHead(profile) + QStringLiteral("\r\n") + message + QStringLiteral("\r\nDo you wish to continue?"),
                  vbYesNo | vbCritical, gAppTitle)
           == vbYes;
}

QString ErrorText(const std::exception& e)
{
    if (const auto* p = dynamic_cast<const PlatformError*>(&e)) return p->text();
    return QString::fromStdString(e.what());
}

// One step of the list on the document; throws on failure.
void PlayItem(DocxDocument& doc, const ReportItem& item, const std::function<void(const QString&)>& status)
{
    switch (item.kind) {
    case ReportItem::Kind::Status:
        if (status) status(item.text);
        return;
    case ReportItem::Kind::Header:
    case ReportItem::Kind::Footer:
        if (item.kind == ReportItem::Kind::Header) doc.seekHeader();
        else doc.seekFooter();
        doc.typeText(item.text);
        doc.seekMainDocument();
        return;
    case ReportItem::Kind::Text:
    case ReportItem::Kind::Picture:
        if (!doc.goToBookmark(item.bookmark))
            throw PlatformError(kDocumentError, QStringLiteral("The template has no bookmark \"%1\".").arg(item.bookmark));
        if (item.kind == ReportItem::Kind::Text) doc.typeText(item.text);
        else doc.insertPicture(item.picture, kReportGraphWidthTwips, kReportGraphHeightTwips);
        return;
    case ReportItem::Kind::Note:
        if (doc.goToBookmark(item.bookmark)) doc.typeText(item.text);
        return;
    case ReportItem::Kind::Paragraph:
        if (!doc.replaceParagraphOf(item.bookmark, item.text))
            throw PlatformError(kDocumentError, QStringLiteral("The template has no bookmark \"%1\".").arg(item.bookmark));
        return;
    case ReportItem::Kind::Table:
        return;   // laid out by ReportTables
    case ReportItem::Kind::Cells:
        return;   // played as the texts it stands for
    }
}

// A table the report cannot hold: filling it in would take the report past the memory it may take. The
// report is not written.
struct ReportTooLarge {
    QString text;
};

// What a report still adds to the program's memory beside the rows of a table it lays out: the rest of its
// texts and pictures, the fitting of its tables, and the document written out in chunks.
constexpr qint64 kBesideTheRows = 24 << 20;

// Rows of a table as the questions name them: "row 5", "rows 1 to 1000", "rows 1 to 4 and 7 to 9".
QString RowsText(const QList<std::pair<int, int>>& ranges)
{
    QStringList parts;
    int count = 0;
    for (const auto& [first, last] : ranges) {
        parts << (first == last ? QString::number(first) : QStringLiteral("%1 to %2").arg(first).arg(last));
        count += last - first + 1;
    }
    return (count == 1 ? QStringLiteral("row ") : QStringLiteral("rows ")) + AndJoined(parts);
}

// The template's tables as the report lays them out (ReportTableLayout), the rows and columns a template
// lacks and cannot be given, and the tables whose widths are fitted once everything is typed. A table's
// cells are found among the template's bookmarks (read once); the rows the template lacks repeat the row
// above them (DocxDocument::repeatTableRow), so that a long table costs in proportion to its rows and holds
// each of them once.
class ReportTables {
public:
    explicit ReportTables(DocxDocument& doc) : mDoc(doc), mTemplateNames(doc.bookmarkNames()) {}

    // Lays a table out. Returns what the template lacks (rows it has not, and no row to copy them from;
    // columns it has no bookmarks for), for the operator's question; empty when nothing. Throws
    // ReportTooLarge, before the table changes, when the rows it adds would take the program past the
    // memory it may take.
    QString LayOut(const ReportTableLayout& t)
    {
        if (t.pattern.isEmpty()) return LayOutByAnchor(t);
        const QRegularExpression cellsOf = BookmarkPatternExpression(t.pattern);
        QMap<int, QMap<int, QString>> cells;   // row -> column -> bookmark: the template's rows
        for (const QString& name : std::as_const(mTemplateNames)) {
            const auto m = cellsOf.match(name);
            if (m.hasMatch() && mDoc.hasBookmark(name))
                cells[m.captured(QStringLiteral("r")).toInt()].insert(m.captured(QStringLiteral("c")).toInt(), name);
        }
        // Rows an earlier layout of the table repeated, as far as they stand.
        QList<Repeat> repeats;
        for (const Repeat& rep : mRepeated.value(t.pattern))
            if (mDoc.hasBookmark(RepeatedName(t, rep, rep.first))) repeats << rep;
        if (!t.replaceWith.isEmpty() || t.wholePart) {
            if (!cells.isEmpty()) Replace(cells.first().first(), t);
            else if (!repeats.isEmpty()) Replace(RepeatedName(t, repeats.first(), repeats.first().first), t);
            return {};
        }
        // The template's rows past those filled leave the report, and the columns nothing goes to the
        // table, before rows are added.
        if (t.rows >= 0) {
            for (auto it = cells.begin(); it != cells.end();) {
                if (it.key() > t.rows) {
                    mDoc.removeTableRowOf(it->first());
                    it = cells.erase(it);
                } else {
                    ++it;
                }
            }
            for (Repeat& rep : repeats) {
                for (int r = std::max(rep.first, t.rows + 1); r <= rep.last; ++r) mDoc.removeTableRowOf(RepeatedName(t, rep, r));
                rep.last = std::min(rep.last, t.rows);
            }
            repeats.erase(std::remove_if(repeats.begin(), repeats.end(), [](const Repeat& rep) { return rep.last < rep.first; }),
                          repeats.end());
        }
        if (!t.columns.isEmpty()) {
            QMap<int, QString> byColumn;
            for (const QMap<int, QString>& row : std::as_const(cells))
                for (auto it = row.cbegin(); it != row.cend(); ++it) byColumn.insert(it.key(), it.value());
            for (const Repeat& rep : std::as_const(repeats))
                for (auto it = rep.columns.cbegin(); it != rep.columns.cend(); ++it)
                    if (!byColumn.contains(it.key())) byColumn.insert(it.key(), ExpandBookmarkPattern(t.pattern, rep.first, it.key()));
            for (auto it = byColumn.cbegin(); it != byColumn.cend(); ++it) {
                if (t.columns.contains(it.key())) continue;
                mDoc.removeTableColumnOf(it.value());
                for (QMap<int, QString>& row : cells) row.remove(it.key());
                for (Repeat& rep : repeats) rep.columns.remove(it.key());
            }
        }
        QStringList lacking;
        if (t.rows >= 0) {
            int lastRow = t.rows;   // the last row the table gets
            const QString rows = AddRows(t, cellsOf, cells, repeats, lastRow);
            const QString columns = LackingColumns(t, cellsOf, cells, repeats, lastRow);
            for (const QString& text : {rows, columns})
                if (!text.isEmpty()) lacking << text;
        }
        for (auto it = t.titles.cbegin(); it != t.titles.cend(); ++it)
            if (cells.value(0).contains(it.key()) && mDoc.goToBookmark(cells[0][it.key()])) mDoc.typeText(it.value());
        if (t.numberRows)
            for (int r = 1; r <= t.rows; ++r) {
                QString name;
                if (cells.contains(r)) name = cells[r].value(0);
                else if (const Repeat* rep = RepeatOf(repeats, r); rep && rep->columns.contains(0)) name = RepeatedName(t, *rep, r, 0);
                if (!name.isEmpty() && mDoc.goToBookmark(name)) mDoc.typeText(QString::number(r));
            }
        QString fitBy;
        for (const QMap<int, QString>& row : std::as_const(cells))
            if (!row.isEmpty()) {
                fitBy = row.first();
                break;
            }
        if (fitBy.isEmpty() && !repeats.isEmpty()) fitBy = RepeatedName(t, repeats.first(), repeats.first().first);
        if (!fitBy.isEmpty()) mFitBy << fitBy;
        return lacking.join(QLatin1Char(' '));
    }

    // A text whose bookmark lies in rows or columns the operator chose to go on without.
    bool Skipped(const QString& bookmark) const
    {
        for (const auto& [cellsOf, from] : mSkipped) {
            const auto m = cellsOf.match(bookmark);
            if (m.hasMatch() && m.captured(QStringLiteral("r")).toInt() >= from) return true;
        }
        for (const auto& [cellsOf, columns] : mSkippedColumns) {
            const auto m = cellsOf.match(bookmark);
            if (!m.hasMatch()) continue;
            const int r = m.captured(QStringLiteral("r")).toInt();
            for (const auto& [first, last] : columns.value(m.captured(QStringLiteral("c")).toInt()))
                if (r >= first && r <= last) return true;
        }
        return false;
    }

    // The column widths of the tables laid out, from what they hold now.
    void Fit()
    {
        for (const QString& name : std::as_const(mFitBy)) mDoc.fitTableOf(name);
    }

private:
    // Rows the template lacks, repeated below the row above them: rows `first` to `last`, whose cells are
    // the columns of that row.
    struct Repeat {
        int first = 0, last = 0;
        QMap<int, QString> columns;   // column -> the bookmark in the row repeated
    };
    static const Repeat* RepeatOf(const QList<Repeat>& repeats, int row)
    {
        for (const Repeat& rep : repeats)
            if (row >= rep.first && row <= rep.last) return &rep;
        return nullptr;
    }
    // The bookmark of a repeated row's cell (its first column's where none is given).
    static QString RepeatedName(const ReportTableLayout& t, const Repeat& rep, int row, int column = -1)
    {
        return ExpandBookmarkPattern(t.pattern, row, column >= 0 ? column : rep.columns.isEmpty() ? 0 : rep.columns.firstKey());
    }

    // The rows 1 to t.rows the table lacks, each run of them repeating the row above it. Returns what cannot
    // be given (rows above which the template has no row to repeat), for the operator's question; `lastRow`
    // becomes the last row the table gets.
    QString AddRows(const ReportTableLayout& t, const QRegularExpression& cellsOf, const QMap<int, QMap<int, QString>>& cells,
                    QList<Repeat>& repeats, int& lastRow)
    {
        // What the rows take, reckoned before any is added.
        struct Gap {
            int above, first, last;
        };
        QList<Gap> gaps;
        qint64 need = 0;
        int lacking = 0;   // the first row that cannot be given
        for (int r = 1, above = 0; r <= t.rows;) {
            if (cells.contains(r) || RepeatOf(repeats, r)) {
                above = cells.contains(r) ? r : 0;
                ++r;
                continue;
            }
            int last = r;
            while (last < t.rows && !cells.contains(last + 1) && !RepeatOf(repeats, last + 1)) ++last;
            // No row above, or one that holds no cell of the table in a table row: nothing to repeat.
            const qint64 bytes = above > 0 && !cells[above].isEmpty() ? mDoc.tableRowRepeatMemory(cells[above].first(), last - r + 1) : 0;
            if (bytes == 0) {
                lacking = r;
                break;
            }
            need += bytes;
            gaps.append({above, r, last});
            r = last + 1;
        }
        // What the report takes: the document as filled so far, the rows, and the rest of the report. The memory
        // the program holds beside it (its windows, what its allocator kept from earlier work) is not the
        // report's: the same report is written or refused alike in a fresh program and after other work.
        if (need > 0 && mDoc.memoryUse() + need + kBesideTheRows > DocxDocument::kMaxFilledBytes) {
            const int columns = t.cols > 0 ? t.cols
                                : t.columns.isEmpty() ? int(cells.first().size())
                                                      : int(t.columns.size()) - (t.numberRows && t.columns.contains(0) ? 1 : 0);
            throw ReportTooLarge{QStringLiteral("Filling in the report would take more than %1 MB of memory: %2 has %3 rows \u00d7 %4 "
                                                "columns. No report was written.")
                                     .arg(DocxDocument::kMaxFilledBytes >> 20)
                                     .arg(t.what.isEmpty() ? QStringLiteral("a table") : t.what)
                                     .arg(t.rows)
                                     .arg(columns)};
        }
        QString failure;
        for (const Gap& gap : std::as_const(gaps)) {
            bool added = false;
            try {
                added = mDoc.repeatTableRow(cells[gap.above].first(), t.pattern, gap.above, gap.last - gap.first + 1);
            } catch (const PlatformError& e) {
                failure = e.text();
            }
            if (!added) {
                lacking = gap.first;
                break;
            }
            repeats.append({gap.first, gap.last, cells[gap.above]});
            mRepeated[t.pattern].append(repeats.last());
        }
        if (lacking == 0) return {};
        lastRow = lacking - 1;
        mSkipped.append({cellsOf, lacking});
        const QString rows = lacking == t.rows ? QStringLiteral(" %1").arg(lacking) : QStringLiteral("s %1 to %2").arg(lacking).arg(t.rows);
        const QString what = t.what.isEmpty() ? t.pattern : t.what;
        if (!failure.isEmpty()) return QStringLiteral("Row%1 of %2 could not be added: %3").arg(rows, what, failure);
        return QStringLiteral("The template has no row%1 for %2.").arg(rows, what);
    }

    // The columns of the table's texts the template has no bookmarks for in rows 1 to `lastRow`, named in
    // one sentence for the operator's question (their texts are then left out); empty when none.
    QString LackingColumns(const ReportTableLayout& t, const QRegularExpression& cellsOf, const QMap<int, QMap<int, QString>>& cells,
                           const QList<Repeat>& repeats, int lastRow)
    {
        QMap<int, QList<std::pair<int, int>>> lacking;   // column -> the rows that lack it
        for (const int c : t.columns) {
            if (c == 0 && t.numberRows) continue;   // the row numbers: typed where the template has them
            QList<std::pair<int, int>> rows;
            auto lack = [&rows](int first, int last) {
                if (!rows.isEmpty() && rows.last().second + 1 >= first) rows.last().second = std::max(rows.last().second, last);
                else rows.append({first, last});
            };
            for (int r = 1; r <= lastRow; ++r) {
                if (cells.contains(r)) {
                    if (!cells[r].contains(c)) lack(r, r);
                } else if (const Repeat* rep = RepeatOf(repeats, r)) {
                    if (!rep->columns.contains(c)) lack(r, std::min(rep->last, lastRow));
                    r = std::min(rep->last, lastRow);
                }
            }
            if (!rows.isEmpty()) lacking.insert(c, rows);
        }
        if (lacking.isEmpty()) return {};
        mSkippedColumns.append({cellsOf, lacking});
        auto columnName = [&t](int c) {
            const QString title = t.titles.value(c).trimmed();
            return title.isEmpty() ? QStringLiteral("column %1").arg(c) : QLatin1Char('"') + title + QLatin1Char('"');
        };
        QStringList names, withRows;
        QSet<QString> rowTexts;
        for (auto it = lacking.cbegin(); it != lacking.cend(); ++it) {
            names << columnName(it.key());
            withRows << columnName(it.key()) + QStringLiteral(" (") + RowsText(it.value()) + QLatin1Char(')');
            rowTexts.insert(RowsText(it.value()));
        }
        const QString what = t.what.isEmpty() ? t.pattern : t.what;
        const QString plural = lacking.size() == 1 ? QString() : QStringLiteral("s");
        if (rowTexts.size() == 1)
            return QStringLiteral("The template has no column%1 for %2 of %3 (%4).").arg(plural, AndJoined(names), what, *rowTexts.cbegin());
        return QStringLiteral("The template has no columns for %1 of %2.").arg(AndJoined(withRows), what);
    }

    QString LayOutByAnchor(const ReportTableLayout& t)
    {
        if (!t.replaceWith.isEmpty() || t.wholePart) {
            Replace(t.anchor, t);
            return {};
        }
        // The table is named by a bookmark of a row that stays (the anchor's row may leave).
        const QStringList marks = mDoc.tableBookmarks(t.anchor);
        if (!t.noteBelow.isEmpty()) mDoc.insertParagraphAfterTableOf(t.anchor, t.noteBelow);
        for (const QString& b : t.dropRowsOf) mDoc.removeTableRowOf(b);
        for (const QString& b : t.dropColumnsOf) mDoc.removeTableColumnOf(b);
        for (const QString& mark : marks)
            if (mDoc.hasBookmark(mark)) {
                mFitBy << mark;
                break;
            }
        return {};
    }
    // The table gives way to a line; a bookmark in no table gets the line typed. A part of the body goes
    // whole, or gives way to the line under its heading.
    void Replace(const QString& bookmark, const ReportTableLayout& t)
    {
        if (t.wholePart) {
            if (t.replaceWith.isEmpty() ? mDoc.removeBodyPartOf(bookmark) : mDoc.replaceBodyPartOf(bookmark, t.replaceWith, t.heading))
                return;
            if (t.replaceWith.isEmpty()) return;   // a part the template does not hold as one: it stays as it is
        }
        if (!mDoc.replaceTableOf(bookmark, t.replaceWith) && mDoc.goToBookmark(bookmark)) mDoc.typeText(t.replaceWith);
    }

    DocxDocument& mDoc;
    const QStringList mTemplateNames;         // the template's bookmarks as loaded
    QHash<QString, QList<Repeat>> mRepeated;  // a table's pattern -> the rows repeated in it
    QList<std::pair<QRegularExpression, int>> mSkipped;   // rows from a row on
    QList<std::pair<QRegularExpression, QMap<int, QList<std::pair<int, int>>>>> mSkippedColumns;   // columns in rows
    QStringList mFitBy;
};

} // namespace

QString TableReportTemplate(const TableProfile& profile, int group, const QString& programFolder, int revision)
{
    if (ReportProfileOf(profile).templateName)
        return QDir(ReportsFolder(programFolder)).filePath(ReportProfileOf(profile).templateName(group, revision));
    return QDir(ReportsFolder(programFolder))
        .filePath(QLatin1String(ReportProfileOf(profile).filePrefix) + ReportGroupCode(profile, group)
                  + QStringLiteral("_Template.docx"));
}

std::optional<QString> ChooseTableReportPath(const TableProfile& profile, int group, const QString& programFolder,
                                             int revision)
{
    const QString folder = gReportFolder.trimmed().isEmpty() ? ReportsFolder(programFolder) : gReportFolder;
    const QString prefix = NamePrefix(profile, group, revision);
    if (gFileNamePrompt != NamePrompt) {
        const QString name = NextReportFileName(folder, prefix);
        if (name.isEmpty()) {
            MsgBox(QStringLiteral("No free report number left in ") + folder, vbInformation, gAppTitle);
            return std::nullopt;
        }
        return name;
    }
    const QString path = AskReportFileName(folder, prefix);
    if (path.isEmpty()) return std::nullopt;   // Cancel, no name or a name refused: nothing is written
    return path;
}

ReportPlayResult PlayTableReport(const TableProfile& profile, const QList<ReportItem>& items, const QString& templatePath,
                                 const QString& reportPath, const std::function<void(const QString&)>& status)
{
    const QString aborted = QStringLiteral("Print processing: Aborted.");
    auto say = [&](const QString& text) {
        if (status) status(text);
    };
    if (!QFileInfo::exists(templatePath)) {
        QString message = QStringLiteral("The report template ") + QDir::toNativeSeparators(templatePath)
                          + QStringLiteral(" was not found.");
        const QString doc = templatePath.left(templatePath.size() - 1);   // the same name with ".doc"
        if (QFileInfo::exists(doc))
            message += QStringLiteral("\r\nOnly ") + QFileInfo(doc).fileName()
                       + QStringLiteral(" is there: save it as a .docx document.");
        MsgBox(WriterErrorHead(profile) + QStringLiteral("\r\n") + message, vbCritical, gAppTitle);
        say(aborted);
        return {};
    }
    DocxDocument doc;
    try {
        doc.open(templatePath);
    } catch (const std::exception& e) {
        MsgBox(WriterErrorHead(profile) + QStringLiteral("\r\n") + ErrorText(e), vbCritical, gAppTitle);
        say(aborted);
        return {};
    }
    ReportTables tables(doc);
    // One step of the list: nothing when the report goes on, else what became of it.
    auto play = [&](const ReportItem& item) -> std::optional<ReportPlayResult> {
        // A text for rows the template lacks: the operator was asked once.
        if (item.kind == ReportItem::Kind::Text && tables.Skipped(item.bookmark) && !doc.goToBookmark(item.bookmark))
            return std::nullopt;
        try {
            QString lacking;
            if (item.kind == ReportItem::Kind::Table) lacking = tables.LayOut(*item.table);
            else PlayItem(doc, item, status);
            if (lacking.isEmpty() || AskToContinue(profile, lacking)) return std::nullopt;
        } catch (const ReportTooLarge& refused) {
            MsgBox(WriterErrorHead(profile) + QStringLiteral("\r\n") + refused.text, vbCritical, gAppTitle);
            say(aborted);
            return ReportPlayResult{false, false, {}, doc.work()};
        } catch (const std::exception& e) {
            if (AskToContinue(profile, ErrorText(e))) return std::nullopt;
        }
        // No: the document as far as it got, then stop.
        try {
            tables.Fit();
            doc.saveAs(reportPath);
        } catch (const std::exception& saveError) {
            say(aborted);
            return ReportPlayResult{false, false, ErrorText(saveError), doc.work()};
        }
        say(aborted);
        return ReportPlayResult{true, true, {}, doc.work()};
    };
    for (const ReportItem& item : items) {
        if (item.kind != ReportItem::Kind::Cells) {
            if (auto done = play(item)) return *done;
            continue;
        }
        // Each cell's text as a Text item of its own, made when it is typed.
        for (qsizetype i = 0; i < item.cells->Count(); ++i)
            if (auto done = play(item.cells->At(i))) return *done;
    }
    try {
        tables.Fit();
        doc.saveAs(reportPath);
    } catch (const std::exception& e) {
        AskToContinue(profile, ErrorText(e));
        say(aborted);
        return {false, false, {}, doc.work()};
    }
    say(QStringLiteral("Print processing: Completed."));
    return {true, false, {}, doc.work()};
}

QString PrintTableReport(const TableProfile& profile, int group, const QString& programFolder,
                         const std::function<ReportSnapshot()>& snapshot,
                         const std::function<void(const QString&)>& status, int revision)
{
    const QString ready = QStringLiteral("Ready...");
    if (gReportFormat != ReportWord) {
        MsgBox(DocumentReportOnlyText(), vbOKOnly | vbExclamation, gAppTitle);
        return ready;
    }
    const std::optional<QString> reportPath = ChooseTableReportPath(profile, group, programFolder, revision);
    if (!reportPath) return ready;
    ReportSnapshot s = snapshot();
    s.powerGroup = group;
    const QList<ReportItem> items = BuildTableReportPlan(profile, s);
    const ReportPlayResult result =
        PlayTableReport(profile, items, TableReportTemplate(profile, group, programFolder, revision), *reportPath, status);
    if (!result.failure.isEmpty()) {
        MsgBox(result.failure, vbInformation, gAppTitle);
        return QStringLiteral("Print request failed...") + result.failure;
    }
    // Where the report went (the operator's "Ready..." named nothing).
    const QString file = QDir::toNativeSeparators(*reportPath);
    if (!result.written) return QStringLiteral("Print processing: Aborted. No report was written.");
    if (result.aborted) return QStringLiteral("Print processing: Aborted. The report as far as it got was written to ") + file;
    return QStringLiteral("Report written to ") + file;
}

void PrintButtonClick(bool eutDataAcquired, const std::function<void()>& autoAcquire, const std::function<void()>& print,
                      const std::function<void(const QString&)>& statusPanel)
{
    auto step = [&](const std::function<void()>& f, const char* source) {
        try {
            f();
        } catch (const std::exception& e) {
            statusPanel(QLatin1String(source) + QStringLiteral(": ") + ErrorText(e));
        }
    };
    if (!eutDataAcquired) step(autoAcquire, "cmdAutoAcquire");
    step(print, "mnuFPrint");
}
