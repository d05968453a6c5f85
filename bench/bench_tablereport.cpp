// The test-table report of a long step table: the print command's BuildTableReport and PlayTableReport
// on the shipped templates of A350 TVF (a step table of 15 columns) and AMD24 TVF (19 columns, among them
// the phase-angle and Trig columns; its template's step table has 27), for step tables of 201, 1,000, 5,000
// and 32,767 rows (the most the step-file reader takes), a full three-phase report otherwise. Each case runs
// in a process of its own: the CPU time of the report (building the list and playing it, the document
// saved), the process's largest resident size, the boxes the report asked (each answered Yes) and what
// became of it. The first row is a process that makes no report: the floor under every other.
//
//   bench_tablereport [ROWS...]            the table on standard output (Markdown)
//   bench_tablereport --seconds N          a report stopped after N seconds of CPU (120)
//   bench_tablereport --run WHICH ROWS OUT (the child) makes one report; WHICH is a350, amd24 or none
//
// Not a benchmark of the framework: the figures the goal is judged by come from the Debug build that
// scripts/build makes (./scripts/build -DKQZT_BUILD_BENCH=ON), where a report at every size must print,
// every row of it, within 30 s of CPU and 300 MB of the whole process's peak resident memory.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_report.h"
#include "link/globals.h"
#include "platform/msgbox.h"
#include "platform/programfolder.h"

#include "benchchild.h"
#include "avionics/tables/everymeasurement.h"

#include <QCoreApplication>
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
    s.stepTable.titles = QStringList{QString()} + stepTitles;
    s.stepTable.rows.clear();
    for (int r = 1; r <= rows; ++r) {
        QStringList row;
        for (const QString& title : stepTitles) row << StepCell(title, r);
        s.stepTable.rows << row;
    }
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
    const Case* c = nullptr;
    for (const Case& k : kCases)
        if (which == k.name) c = &k;
    if (!c) return 2;
    const TableProfile& p = c->profile();
    const int group = c->profile == &A350Profile ? 1 : kTvf;
    gReportFormat = ReportWord;
    int boxes = 0;
    QString first;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        if (boxes++ == 0) first = r.prompt;
        MsgBoxAnswer a;
        a.button = vbYes;
        return a;
    });
    const ReportSnapshot s = Snapshot(p, group, *c->titles, rows);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const QList<ReportItem> items = BuildTableReport(p, s);
    const ReportPlayResult result = PlayTableReport(p, items, TableReportTemplate(p, group, ProgramFolder(), 1), out, {});
    getrusage(RUSAGE_SELF, &after);
    QString outcome = result.written ? (result.aborted ? QStringLiteral("stopped at a box, written") : QStringLiteral("written"))
                                     : QStringLiteral("not written");
    if (!first.isEmpty()) outcome += QStringLiteral("; first box: ") + first.simplified().left(160);
    std::printf("%.3f %d %s\n", BenchCpuSeconds(after) - BenchCpuSeconds(before), boxes, outcome.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--run") return MakeReport(argc, argv);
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
    return 0;
}
