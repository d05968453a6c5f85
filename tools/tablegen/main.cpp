// Writes the test-table revision folders from their compact descriptions: for each description
// "<folder>__<group>.txt" the group's test table "<prefix><group>.ini" and one step file per test in
// <output>/<folder>/. Usage: kqzt_tablegen <output folder> <test-table prefix> <description>...
//
// A description is lines of:
//   table <text>                 the test table's description
//   phases <1|3>                 which phase columns the steps drive (step files of 1 phase hide B, C)
//   freq <Hz>                    the frequency of the steps (0 in DC)
//   test <group> <number> | <title>
//   step <volts> <dwell> [f=<Hz>] [loop=<n>] [link=<n>] [vs=<V/s>] [fs=<Hz/s>] [w=<waveform>] | <description>
//   waveform <NAME> <order>:<percent>...   a user waveform: the fundamental with harmonics of the given
//                                 orders and percentages (in phase), scaled to a peak of 1, written as
//                                 "<NAME>.abw" and listed in the folder's "<prefix><letter>_WaveformList.txt"
//   phasecols                     the step files carry "PhsB" and "PhsC" after "Loop" (step fields
//                                 pb=<deg>, pc=<deg>; 240 and 120 when not given)
//   steps <count> <volts> <dwell> ... | <text>   <count> equal steps, the text numbered 1..count
//   readme <text>                 a line of the folder's README.txt
//   (step field trig=<0|1> sets the Trig cell)
//   wavelist <file name>         the folder's waveform list under this name instead
// Blank lines and lines beginning with "#" are left out.
#include "avionics/tables/gridini.h"
#include "waveforms/waveformfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QMap>
#include <cmath>
#include <cstdio>

namespace {

const QStringList kStepTitles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C",
                              "VSlew_C", "Wave_C", "Dwell", "Loop",    "Link",   "Trig",   "Notes",   "Description"};
const QStringList kPhaseStepTitles{"Freq",   "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B",
                                   "Wave_B", "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Loop",    "PhsB",
                                   "PhsC",   "Link",  "Trig",   "Notes",   "Description"};
const QStringList kTestTitles{"Group", "No.", "Test Method", "Step File"};

struct Test {
    QString group, number, title;
    QList<QStringList> steps;
};

[[noreturn]] void Fail(const QString& where, const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(where), qPrintable(why));
    std::exit(1);
}

// The waveforms each folder lists, in order of definition, and the list's name where a description gives it.
QMap<QString, QStringList> gWaveLists;
QMap<QString, QString> gWaveListNames;

void WriteWaveform(const QString& folder, const QString& name, const QStringList& harmonics, const QString& where)
{
    QList<QPair<int, double>> parts{{1, 100.0}};
    for (const QString& h : harmonics) {
        bool okOrder = false, okPercent = false;
        const int order = h.section(u':', 0, 0).toInt(&okOrder);
        const double percent = h.section(u':', 1).toDouble(&okPercent);
        if (!okOrder || !okPercent || order < 2) Fail(where, QStringLiteral("a harmonic is <order>:<percent>"));
        parts.append({order, percent});
    }
    ArbPoints points{};
    double peak = 0;
    for (int i = 0; i < kArbPoints; ++i) {
        double v = 0;
        for (const auto& [order, percent] : parts) v += percent / 100.0 * std::sin(2 * M_PI * order * i / kArbPoints);
        points[size_t(i)] = float(v);
        peak = std::max(peak, std::fabs(v));
    }
    for (float& p : points) p = float(p / peak);
    QString error;
    if (!WriteAbwFile(QDir(folder).filePath(name + QStringLiteral(".abw")), points, &error)) Fail(where, error);
    QStringList& list = gWaveLists[folder];
    if (!list.contains(name)) list << name;
}

void WriteWaveformLists()
{
    for (auto it = gWaveLists.cbegin(); it != gWaveLists.cend(); ++it) {
        // "MS704_RevF" lists its waveforms in "MS704F_WaveformList.txt".
        const QString folderName = QFileInfo(it.key()).fileName();
        const QString name = gWaveListNames.value(it.key(), QString(folderName).replace(QStringLiteral("_Rev"), QString())
                                                                + QStringLiteral("_WaveformList.txt"));
        QFile list(QDir(it.key()).filePath(name));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail(list.fileName(), list.errorString());
        list.write((it.value().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
}

QStringList StepRow(const QString& line, const QString& where, const QString& freq, int phases, bool phaseCols)
{
    const qsizetype bar = line.indexOf(u'|');
    const QString text = bar < 0 ? QString() : line.mid(bar + 1).trimmed();
    const QStringList words = line.left(bar < 0 ? line.size() : bar).split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 3) Fail(where, QStringLiteral("a step needs volts and dwell"));
    QString f = freq, loop = QStringLiteral("1"), link, vs = QStringLiteral("MAX"), fs = QStringLiteral("MAX"),
            wave = QStringLiteral("SINE"), pb = QStringLiteral("240"), pc = QStringLiteral("120"), trig = QStringLiteral("0");
    for (const QString& w : words.mid(3)) {
        const QString key = w.section(u'=', 0, 0), value = w.section(u'=', 1);
        if (key == u"f") f = value;
        else if (key == u"loop") loop = value;
        else if (key == u"link") link = value;
        else if (key == u"vs") vs = value;
        else if (key == u"fs") fs = value;
        else if (key == u"w") wave = value;
        else if (key == u"pb") pb = value;
        else if (key == u"pc") pc = value;
        else if (key == u"trig") trig = value;
        else Fail(where, QStringLiteral("unknown step field ") + w);
    }
    // Every phase gets the step's voltage; a single-phase group's files hide phases B and C.
    (void)phases;
    const QString v = words[1];
    if (phaseCols) return {f, fs, v, vs, wave, v, vs, wave, v, vs, wave, words[2], loop, pb, pc, link, trig, text, text};
    return {f, fs, v, vs, wave, v, vs, wave, v, vs, wave, words[2], loop, link, trig, text, text};
}

void Generate(const QString& outFolder, const QString& prefix, const QString& descriptionPath)
{
    QFile file(descriptionPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) Fail(descriptionPath, file.errorString());
    const QString base = QFileInfo(descriptionPath).completeBaseName();
    const QString folderName = base.section(QStringLiteral("__"), 0, 0);
    const QString group = base.section(QStringLiteral("__"), 1);
    if (folderName.isEmpty() || group.isEmpty()) Fail(descriptionPath, QStringLiteral("name is not <folder>__<group>.txt"));

    QString tableText, freq = QStringLiteral("400");
    int phases = 1;
    bool phaseCols = false;
    QStringList readme;
    QList<Test> tests;
    const QString folder = QDir(outFolder).filePath(folderName);
    if (!QDir().mkpath(folder)) Fail(folder, QStringLiteral("cannot create the folder"));
    QTextStream in(&file);
    for (int n = 1; !in.atEnd(); ++n) {
        const QString line = in.readLine().trimmed();
        const QString where = QStringLiteral("%1:%2").arg(descriptionPath).arg(n);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QString word = line.section(u' ', 0, 0);
        const QString rest = line.section(u' ', 1).trimmed();
        if (word == u"table") tableText = rest;
        else if (word == u"phases") phases = rest.toInt();
        else if (word == u"phasecols") phaseCols = true;
        else if (word == u"readme") readme << rest;
        else if (word == u"freq") freq = rest;
        else if (word == u"wavelist") gWaveListNames[folder] = rest;
        else if (word == u"test") {
            const QStringList head = rest.section(u'|', 0, 0).split(u' ', Qt::SkipEmptyParts);
            if (head.size() != 2) Fail(where, QStringLiteral("a test needs a group and a number"));
            tests.append({head[0], head[1], rest.section(u'|', 1).trimmed(), {}});
        } else if (word == u"waveform") {
            const QStringList parts = rest.split(u' ', Qt::SkipEmptyParts);
            if (parts.isEmpty()) Fail(where, QStringLiteral("a waveform needs a name"));
            WriteWaveform(folder, parts[0], parts.mid(1), where);
        } else if (word == u"step") {
            if (tests.isEmpty()) Fail(where, QStringLiteral("a step before the first test"));
            tests.last().steps.append(StepRow(line, where, freq, phases, phaseCols));
        } else if (word == u"steps") {
            if (tests.isEmpty()) Fail(where, QStringLiteral("steps before the first test"));
            bool ok = false;
            const int count = rest.section(u' ', 0, 0).toInt(&ok);
            if (!ok || count < 1) Fail(where, QStringLiteral("steps needs a count"));
            const QString step = QStringLiteral("step ") + rest.section(u' ', 1);
            for (int i = 1; i <= count; ++i)
                tests.last().steps.append(StepRow(step + QStringLiteral(" %1").arg(i), where, freq, phases, phaseCols));
        } else {
            Fail(where, QStringLiteral("unknown line"));
        }
    }
    if (tests.isEmpty()) Fail(descriptionPath, QStringLiteral("no tests"));

    GridTable table;
    table.description = tableText;
    table.Resize(int(tests.size()), int(kTestTitles.size()));
    table.titles = QStringList{QString()} + kTestTitles;
    table.widths = {8, 10, 10, 55, 17};
    QString error;
    for (int r = 1; r <= int(tests.size()); ++r) {
        const Test& t = tests[r - 1];
        const QString stepName = t.group + t.number;
        table.rows[r - 1] = {t.group, t.number, t.title, stepName};
        GridTable steps;
        steps.description = t.group + t.number + QStringLiteral(" ") + t.title;
        steps.phaseDisplay = phases == 3 ? 1 : 0;
        const QStringList& stepTitles = phaseCols ? kPhaseStepTitles : kStepTitles;
        steps.Resize(int(t.steps.size()), int(stepTitles.size()));
        steps.titles = QStringList{QString()} + stepTitles;
        for (double& w : steps.widths) w = 6;
        // The step's note is shown beside the numbers: wide enough for a short sentence.
        const qsizetype notes = stepTitles.indexOf(QStringLiteral("Notes")) + 1;
        if (notes > 0 && notes < steps.widths.size()) steps.widths[notes] = 24;
        steps.rows = t.steps;
        const QString stepPath = QDir(folder).filePath(stepName + QStringLiteral(".ini"));
        QFile::remove(stepPath);
        if (!WriteStepFile(stepPath, steps, 25, &error)) Fail(stepPath, error);
    }
    const QString tablePath = QDir(folder).filePath(prefix + group + QStringLiteral(".ini"));
    QFile::remove(tablePath);
    if (!WriteGridFile(tablePath, table, GridFileKind::TestTable, 12, &error)) Fail(tablePath, error);
    if (!readme.isEmpty()) {
        QFile file(QDir(folder).filePath(QStringLiteral("README.txt")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail(file.fileName(), file.errorString());
        file.write((readme.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: kqzt_tablegen <output folder> <test-table prefix> <description>...\n");
        return 2;
    }
    for (const QString& path : args.mid(3)) Generate(args[1], args[2], path);
    WriteWaveformLists();
    return 0;
}
