// The test-table report of a long step table: the print command's BuildTableReportPlan and PlayTableReport
// on the shipped templates of A350 TVF (a step table of 15 columns) and AMD24 TVF (19 columns, among them
// the phase-angle and Trig columns; its template's step table has 27), for step tables of 201, 1,000, 5,000
// and 32,767 rows (the most the step-file reader takes), a full three-phase report otherwise. Each case runs
// in a process of its own: the CPU time of the report (building the list and playing it, the document
// saved), the process's largest resident size, the boxes the report asked (each answered Yes) and what
// became of it. The first row is a process that makes no report: the floor under every other.
//
// A second table does the same from the test-table window (offscreen): the step table shown in the
// window's step grid as loading a step file shows it, then the report of what the window shows. It gives
// the CPU time and the peak resident size once the grid is filled, the CPU time of one change of the step
// grid's current row (the step's time and description shown), and those of the whole process once the
// report is written: the window's own memory is part of the figure the program is held to. Every table
// has exactly the rows named.
//
//   bench_tablereport [ROWS...]               both tables on standard output (Markdown)
//   bench_tablereport --seconds N             a report stopped after N seconds of CPU (120)
//   bench_tablereport --run WHICH ROWS OUT    (the child) makes one report; WHICH is a350, amd24 or none
//   bench_tablereport --window WHICH ROWS OUT (the child) fills the window and makes its report
//
// Not a benchmark of the framework: the figures the goal is judged by come from the Debug build that
// scripts/build makes (./scripts/build -DKQZT_BUILD_BENCH=ON), where a report at every size must print,
// every row of it, within 30 s of CPU and 300 MB of the whole process's peak resident memory.
#include "avionics/tables/frmTestTables.h"
#include "avionics/tables/profiles.h"
#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_report.h"
#include "core/globals.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/system/programfolder.h"

#include "benchchild.h"
#include "avionics/tables/everymeasurement.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QStringList kA350StepTitles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                                  "Volt_C", "VSlew_C", "Wave_C", "Dwell",   "Loop",   "Notes",  "Description"};
const QStringList kAmd24StepTitles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B",
                                   "Wave_B", "Volt_C",  "VSlew_C", "Wave_C", "Dwell",  "Loop",   "PhsB",
                                   "PhsC",   "Link",    "Trig",    "Notes",  "Description"};

// A step row as operators write them: settings by column, a dwell, now and then a note.
QString StepCell(const QString& title, int row)
{
    if (title == QLatin1String("Freq")) return QString::number(360 + (row % 27) * 10);
    if (title.startsWith(QLatin1String("Volt_"))) return QString::number(100 + (row % 31), 'f', 1);
    if (title.contains(QLatin1String("Slew"))) return row % 3 == 0 ? QStringLiteral("MAX") : QString::number(50 + row % 50);
    if (title.startsWith(QLatin1String("Wave_"))) return QStringLiteral("SINE");
    if (title == QLatin1String("Dwell")) return QString::number(0.05 + double(row % 80) * 0.05, 'f', 2);
    if (title == QLatin1String("Loop")) return QStringLiteral("1");
    if (title == QLatin1String("PhsB")) return QStringLiteral("240");
    if (title == QLatin1String("PhsC")) return QStringLiteral("120");
    if (title == QLatin1String("Notes")) return row % 10 == 0 ? QStringLiteral("transient") : QString();
    if (title == QLatin1String("Description")) return QStringLiteral("Step %1").arg(row);
    return QString();
}

// A step table of exactly `rows` rows of the step titles (none of the empty row a new table starts with).
GridTable StepTable(const QStringList& stepTitles, int rows)
{
    GridTable t;
    t.Resize(0, int(stepTitles.size()));
    for (int c = 1; c <= t.Cols(); ++c) t.titles[c] = stepTitles[c - 1];
    t.rows.reserve(rows);
    for (int r = 1; r <= rows; ++r) {
        QStringList row;
        for (const QString& title : stepTitles) row << StepCell(title, r);
        t.rows << row;
    }
    return t;
}

// A full three-phase report of TVF: every measurement section, graphs and harmonic tables, a test table of
// 45 rows, and a step table of `rows` rows.
ReportSnapshot Snapshot(const TableProfile& p, int group, const QStringList& stepTitles, int rows)
{
    ReportSnapshot s;
    s.record.Title = QLatin1String(ReportProfileOf(p).title);
    s.record.TestResult = QStringLiteral("Test completed");
    s.record.TestFile = QStringLiteral("/lib/Rev/T5.ini");
    s.record.NominalVoltage = QStringLiteral("115");
    s.record.NominalFrequency = QStringLiteral("400");
    s.powerGroup = s.loadedGroup = group;
    s.testRevision = 1;
    s.outputMode = ModeAc;
    s.phaseMode = PhaseThree;
    s.printed = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    s.testTable.titles = {QString(), "Group", "No.", "Test Method", "Para.", "Condition", "Limit", "Link", "Step File"};
    s.testTable.rows.clear();
    for (int r = 1; r <= 45; ++r)
        s.testTable.rows << QStringList{"TVF", QString::number(r), "Normal transients", "5.3.2", "Nominal", "See table", "", "T5"};
    s.stepTable = StepTable(stepTitles, rows);
    s.trigColumn = int(stepTitles.indexOf(QStringLiteral("Trig"))) + 1;
    FillEveryMeasurement(s, p, group);
    return s;
}

struct Case {
    const char* name;
    const TableProfile& (*profile)();
    const QStringList* titles;
};
const Case kCases[] = {{"a350", &A350Profile, &kA350StepTitles}, {"amd24", &Amd24Profile, &kAmd24StepTitles}};
constexpr int kTvf = 3;   // the group of both: TVF (A350's 1)

const Case* CaseNamed(const QByteArray& which)
{
    for (const Case& k : kCases)
        if (which == k.name) return &k;
    return nullptr;
}

int GroupOf(const Case& c) { return c.profile == &A350Profile ? 1 : kTvf; }

// The boxes a report asks, each answered Yes, and the first of them.
struct Boxes {
    int count = 0;
    QString first;
    void Answer()
    {
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            if (count++ == 0) first = r.prompt;
            MsgBoxAnswer a;
            a.button = vbYes;
            return a;
        });
    }
    QString Outcome(const ReportPlayResult& result) const
    {
        QString outcome = result.written ? (result.aborted ? QStringLiteral("stopped at a box, written") : QStringLiteral("written"))
                                         : QStringLiteral("not written");
        if (!first.isEmpty()) outcome += QStringLiteral("; first box: ") + first.simplified().left(160);
        return outcome;
    }
};

// The process's peak resident size so far, in MB.
double PeakResidentMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The child: one report; prints "CPU-seconds boxes outcome".
int MakeReport(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray which = argv[2];
    const int rows = QByteArray(argv[3]).toInt();
    const QString out = QFile::decodeName(argv[4]);
    if (which == "none") {
        std::printf("0 0 no report\n");
        return 0;
    }
    const Case* c = CaseNamed(which);
    if (!c) return 2;
    const TableProfile& p = c->profile();
    const int group = GroupOf(*c);
    gReportFormat = ReportWord;
    Boxes boxes;
    boxes.Answer();
    const ReportSnapshot s = Snapshot(p, group, *c->titles, rows);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const QList<ReportItem> items = BuildTableReportPlan(p, s);
    const ReportPlayResult result = PlayTableReport(p, items, TableReportTemplate(p, group, ProgramFolder(), 1), out, {});
    getrusage(RUSAGE_SELF, &after);
    std::printf("%.3f %d %s\n", BenchCpuSeconds(after) - BenchCpuSeconds(before), boxes.count, boxes.Outcome(result).toUtf8().constData());
    return 0;
}

// The child of the window's table: the window shown, its step grid filled as loading a step file fills it
// (the table read, then shown), the current row moved through it, then the report of what the window shows.
// Prints "CPU-seconds-fill peak-MB-filled CPU-milliseconds-per-row-change CPU-seconds-report boxes outcome".
int MakeWindowReport(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Case* c = CaseNamed(argv[2]);
    if (!c) return 2;
    const int rows = QByteArray(argv[3]).toInt();
    const QString out = QFile::decodeName(argv[4]);
    const TableProfile& p = c->profile();
    const int group = GroupOf(*c);
    gReportFormat = ReportWord;
    Boxes boxes;
    boxes.Answer();
    frmTestTables window(p);
    window.show();
    QCoreApplication::processEvents();
    rusage start{}, filled{}, after{};
    getrusage(RUSAGE_SELF, &start);
    {
        const GridTable steps = StepTable(*c->titles, rows);
        window.ShowStepTable(steps, StepGridPresentation(steps, false, false));
    }
    QCoreApplication::processEvents();
    getrusage(RUSAGE_SELF, &filled);
    const double filledPeak = PeakResidentMb();
    // The operator moving through the steps: the current row changed to rows spread over the table, each
    // showing that step's time and description.
    constexpr int kRowChanges = 20;
    rusage movedFrom{}, movedTo{};
    getrusage(RUSAGE_SELF, &movedFrom);
    for (int i = 0; i < kRowChanges; ++i) window.grdSettings->setCurrentCell(int(qint64(rows - 1) * i / (kRowChanges - 1)), 1);
    getrusage(RUSAGE_SELF, &movedTo);
    const double perChange = (BenchCpuSeconds(movedTo) - BenchCpuSeconds(movedFrom)) * 1000.0 / kRowChanges;   // ms
    getrusage(RUSAGE_SELF, &filled);
    ReportSnapshot s = Snapshot(p, group, *c->titles, 0);
    s.stepTable = window.StepTable();
    const QList<ReportItem> items = BuildTableReportPlan(p, s);
    const ReportPlayResult result = PlayTableReport(p, items, TableReportTemplate(p, group, ProgramFolder(), 1), out, {});
    getrusage(RUSAGE_SELF, &after);
    std::printf("%.3f %.1f %.3f %.3f %d %s\n", BenchCpuSeconds(movedFrom) - BenchCpuSeconds(start), filledPeak, perChange,
                BenchCpuSeconds(after) - BenchCpuSeconds(filled), boxes.count, boxes.Outcome(result).toUtf8().constData());
    window.hide();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--run") return MakeReport(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--window") return MakeWindowReport(argc, argv);
    QCoreApplication app(argc, argv);
    int seconds = 120;
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = QByteArray(argv[++i]).toInt();
        else if (a.toInt() > 0) sizes << a.toInt();
    }
    if (sizes.isEmpty()) sizes = {201, 1000, 5000, 32767};
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("report.docx")));
    std::printf("| template | step rows | CPU s (report) | CPU s (process) | peak RSS MB | boxes | outcome |\n|---|---|---|---|---|---|---|\n");
    auto row = [&](const char* which, int rows) {
        QFile::remove(dir.filePath(QStringLiteral("report.docx")));
        const BenchChildRun run = RunBenchChild({self, "--run", which, QByteArray::number(rows), out}, seconds);
        const QList<QByteArray> fields = run.output.trimmed().split(' ');
        QByteArray report = fields.value(0), boxes = fields.value(1), outcome = fields.mid(2).join(' ');
        if (run.StoppedByLimit()) report = "-", boxes = "-", outcome = "stopped after " + QByteArray::number(seconds) + " s of CPU";
        else if (!run.EndedNormally()) report = "-", boxes = "-", outcome = "ended abnormally";
        std::printf("| %s | %d | %s | %.2f | %.1f | %s | %s |\n", which, rows, report.constData(), BenchCpuSeconds(run.usage),
                    run.PeakMb(), boxes.constData(), outcome.replace('|', '/').constData());
        std::fflush(stdout);
    };
    row("none", 0);
    for (const Case& c : kCases)
        for (int rows : std::as_const(sizes)) row(c.name, rows);

    std::printf("\nFrom the window: the step grid filled, then its report.\n\n"
                "| template | step rows | CPU s (fill) | peak RSS MB (filled) | CPU ms (row change) | CPU s (report) | CPU s (process) | peak RSS MB | boxes | outcome |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : kCases)
        for (int rows : std::as_const(sizes)) {
            QFile::remove(dir.filePath(QStringLiteral("report.docx")));
            const BenchChildRun run = RunBenchChild({self, "--window", c.name, QByteArray::number(rows), out}, seconds);
            const QList<QByteArray> fields = run.output.trimmed().split(' ');
            QByteArray fill = fields.value(0), filled = fields.value(1), change = fields.value(2), report = fields.value(3),
                       boxes = fields.value(4), outcome = fields.mid(5).join(' ');
            if (run.StoppedByLimit())
                fill = filled = change = report = boxes = "-", outcome = "stopped after " + QByteArray::number(seconds) + " s of CPU";
            else if (!run.EndedNormally()) fill = filled = change = report = boxes = "-", outcome = "ended abnormally";
            std::printf("| %s | %d | %s | %s | %s | %s | %.2f | %.1f | %s | %s |\n", c.name, rows, fill.constData(), filled.constData(),
                        change.constData(), report.constData(), BenchCpuSeconds(run.usage), run.PeakMb(), boxes.constData(),
                        outcome.replace('|', '/').constData());
            std::fflush(stdout);
        }
    return 0;
}
