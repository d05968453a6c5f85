// The IEC 61000-4-13 result data file: the text byte for byte (single, three and split phase, under
// a decimal-comma locale too), the reads back and their failures, and the two File commands.
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "compliance/iec413/iec413_data.h"
#include "compliance/iec413/iec413rig.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"

#include <QChart>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

Iec413ReportData Record()
{
    Iec413ReportData r;
    r.TestFile = QStringLiteral("Class2_50Hz.413");
    r.Header1 = QStringLiteral("Test lab, Hall 2");
    r.Header2 = QStringLiteral("Second header");
    r.StartTime = QStringLiteral("12-13-2026, 03:10:27");
    r.EndTime = QStringLiteral("12-13-2026, 04:00:00");
    r.EUT = QStringLiteral("Drive, 3 kW");
    r.Comment = QStringLiteral("none");
    r.TestedBy = QStringLiteral("Test department");
    r.NominalVoltage = QStringLiteral("230.0");
    r.NominalFrequency = QStringLiteral("50.0");
    return r;
}

Iec413ResultTables Tables()
{
    Iec413ResultTables t;
    for (int p = 0; p < 3; ++p) {
        for (int i = 1; i <= 2 + p; ++i) {
            t.sweep[size_t(p)].frequency[size_t(i)] = float(16 * i + 18);
            t.sweep[size_t(p)].current[size_t(i)] = 1.25f * float(i + p);
        }
        t.sweep[size_t(p)].current[0] = kNoData;
        t.resonance[size_t(p)].frequency[1] = 50.5f + float(p);
        t.resonance[size_t(p)].current[1] = 2.125f;
    }
    t.sweep[1] = SweepTable{};   // phase B: point 1 is 0, no rows
    t.sweepMeasured = {true, false, true};
    t.resonanceMeasured = {true, true, true};
    return t;
}

QString Header()
{
    return QStringLiteral("Testfile:\tClass2_50Hz.413\r\nTest lab, Hall 2\r\nSecond header\r\n"
                          "Start time:\t12-13-2026, 03:10:27\r\nEnd time:\t12-13-2026, 04:00:00\r\nEUT:\tDrive, 3 kW\r\n"
                          "Comment:\tnone\r\nUser:\tTest department\r\nNominal voltage:\t230.0\r\nNominal frequency:\t50.0\r\n");
}

QString Block(const char* letter, const QStringList& rows, const char* resonanceFirst)
{
    QString b = QStringLiteral("CURRENT Phase %1\r\nIndex\tFrequency (Hz)\tCurrent (Arms)\r\n").arg(QLatin1String(letter));
    for (const QString& r : rows) b += r + QStringLiteral("\r\n");
    b += QStringLiteral("RESONANCE Phase %1\r\nIndex\tFrequency (Hz)\tCurrent (Arms)\r\n").arg(QLatin1String(letter));
    b += QStringLiteral("1\t") + QLatin1String(resonanceFirst) + QStringLiteral("\t2.125\r\n");
    for (int k = 2; k <= 10; ++k) b += QStringLiteral("%1\t0.00\t0.000\r\n").arg(k);
    return b;
}

const QStringList kRowsA{"1\t34.00\t1.250", "2\t50.00\t2.500"};
const QStringList kRowsC{"1\t34.00\t3.750", "2\t50.00\t5.000", "3\t66.00\t6.250", "4\t82.00\t7.500"};

} // namespace

TEST(Iec413DataFile, WrittenByteForByteInEitherLocale)
{
    const QString single = Header() + Block("A", kRowsA, "50.50");
    const QString three = Header() + Block("A", kRowsA, "50.50") + Block("B", {}, "51.50") + Block("C", kRowsC, "52.50");
    const QString split = Header() + Block("A", kRowsA, "50.50") + Block("C", kRowsC, "52.50");
    for (bool german : {false, true}) {
        SCOPED_TRACE(german);
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        EXPECT_EQ(DataFilePhases(PhaseSingle, false), QList<int>{0});
        EXPECT_EQ(DataFilePhases(PhaseThree, false), (QList<int>{0, 1, 2}));
        EXPECT_EQ(DataFilePhases(PhaseThree, true), (QList<int>{0, 2}));
        EXPECT_EQ(QString::fromLatin1(ResultDataText(Record(), Tables(), {0})), single);
        EXPECT_EQ(QString::fromLatin1(ResultDataText(Record(), Tables(), {0, 1, 2})), three);
        EXPECT_EQ(QString::fromLatin1(ResultDataText(Record(), Tables(), {0, 2})), split);
    }
}

TEST(Iec413DataFile, ReadBackAndItsFailures)
{
    const QByteArray three = ResultDataText(Record(), Tables(), {0, 1, 2});
    for (bool german : {false, true}) {
        SCOPED_TRACE(german);
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        // Three blocks read in single phase: the first pair only.
        Iec413ReportData r;
        r.Source.TakeAtRunStart();   // the window's own run: the file's run is another
        Iec413ResultTables t;
        t.sweep[0].current[0] = kNoData;
        t.sweep[0].current[7] = 9;   // an older sweep's point: gone after the read
        ResultRead read = ReadResultData(three, {0}, r, t);
        ASSERT_EQ(read.outcome, ResultReadOutcome::Read);
        EXPECT_FALSE(r.Source.RunMade());
        EXPECT_EQ(read.rows, (std::array<int, 3>{2, 0, 0}));
        EXPECT_EQ(r.StartTime, QStringLiteral("12-13-2026, 03:10:27"));
        EXPECT_EQ(r.EUT, QStringLiteral("Drive, 3 kW"));
        EXPECT_EQ(r.TestedBy, QStringLiteral("Test department"));
        EXPECT_EQ(r.Header1, QStringLiteral("Test lab, Hall 2"));
        EXPECT_EQ(t.sweep[0].frequency[2], 50.0f);
        EXPECT_EQ(t.sweep[0].current[2], 2.5f);
        EXPECT_EQ(t.sweep[0].current[7], 0.0f);
        EXPECT_EQ(t.sweep[0].current[0], kNoData);
        EXPECT_EQ(t.sweep[0].frequency[0], 34.0f);
        EXPECT_EQ(t.resonance[0].frequency[1], 50.5f);
        EXPECT_EQ(t.resonance[0].current[1], 2.125f);
        // The whole file in three phase gives back the tables written.
        Iec413ResultTables all;
        ASSERT_EQ(ReadResultData(three, {0, 1, 2}, r, all).outcome, ResultReadOutcome::Read);
        EXPECT_EQ(ResultDataText(r, all, {0, 1, 2}), three);
        // A, B, C on a split-phase model: B goes to C.
        Iec413ResultTables split;
        ASSERT_EQ(ReadResultData(three, {0, 2}, r, split).outcome, ResultReadOutcome::Read);
        EXPECT_EQ(split.sweep[2].frequency[1], 0.0f);
        EXPECT_EQ(split.resonance[2].frequency[1], 51.5f);
        // One block read in three phase: the file ends early, nothing changes.
        const QByteArray single = ResultDataText(Record(), Tables(), {0});
        Iec413ReportData kept;
        kept.EUT = QStringLiteral("kept");
        Iec413ResultTables keptTables;
        keptTables.sweep[0].current[1] = 42;
        read = ReadResultData(single, {0, 1, 2}, kept, keptTables);
        EXPECT_EQ(read.outcome, ResultReadOutcome::Failed);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_EQ(kept.EUT, QStringLiteral("kept"));
        EXPECT_EQ(keptTables.sweep[0].current[1], 42.0f);
        // A missing marker, and a point number beyond 500.
        QByteArray noMarker = single;
        noMarker.replace("CURRENT Phase A", "Phase A");
        EXPECT_EQ(ReadResultData(noMarker, {0}, kept, keptTables).outcome, ResultReadOutcome::MissingMarker);
        QByteArray farPoint = single;
        farPoint.replace("2\t50.00\t2.500", "501\t50.00\t2.500");
        EXPECT_EQ(ReadResultData(farPoint, {0}, kept, keptTables).outcome, ResultReadOutcome::Failed);
        EXPECT_EQ(kept.EUT, QStringLiteral("kept"));
    }
    // Numbers with a decimal comma read as well.
    QByteArray comma = ResultDataText(Record(), Tables(), {0});
    comma.replace("2\t50.00\t2.500", "2\t50,25\t2,5");
    Iec413ReportData r;
    Iec413ResultTables t;
    ASSERT_EQ(ReadResultData(comma, {0}, r, t).outcome, ResultReadOutcome::Read);
    EXPECT_EQ(t.sweep[0].frequency[2], 50.25f);
    EXPECT_EQ(t.sweep[0].current[2], 2.5f);
    // A point whose frequency is written as zero (0, or too small for two decimals) ends the table as the
    // file's writer ends it: the points after it are not shown, and a save and a read give the same.
    for (const char* zero : {"0.00", "0.001", "-0.004"}) {
        SCOPED_TRACE(zero);
        QByteArray gap = ResultDataText(Record(), Tables(), {0});
        gap.replace("2\t50.00\t2.500", QByteArray("2\t") + zero + "\t2.500\r\n3\t66.00\t6.250");
        Iec413ReportData gr;
        Iec413ResultTables gt;
        const ResultRead gapRead = ReadResultData(gap, {0}, gr, gt);
        ASSERT_EQ(gapRead.outcome, ResultReadOutcome::Read);
        EXPECT_EQ(gapRead.rows[0], 1);
        EXPECT_EQ(gt.sweep[0].frequency[1], 34.0f);
        EXPECT_EQ(gt.sweep[0].frequency[3], 0.0f);
        const QByteArray saved = ResultDataText(gr, gt, {0});
        Iec413ResultTables again;
        ASSERT_EQ(ReadResultData(saved, {0}, gr, again).outcome, ResultReadOutcome::Read);
        EXPECT_EQ(ResultDataText(gr, again, {0}), saved);
    }
    EXPECT_EQ(DataFileName(QStringLiteral("/tmp/x.d/run")), QStringLiteral("/tmp/x.d/run"));
    EXPECT_EQ(DataFileName(QStringLiteral("/tmp/run")), QStringLiteral("/tmp/run.dat"));
}

// A file holds only what was measured: a sweep not measured has no rows, a resonance table not measured
// ten rows of empty fields (a measured one with no point found keeps its zeros). Read back, each table is
// measured as the file holds it, and written again gives the same bytes; a file of the earlier writer (a
// resonance table not measured written as zeros) still reads, its zeros values as they were.
TEST(Iec413DataFile, TablesNotMeasuredRoundTripAsNotMeasured)
{
    Iec413ResultTables t = Tables();
    t.resonance[2] = ResonanceTable{};   // C: a sweep, and a resonance read that found no point
    t.sweep[1].frequency[1] = 34.0f;     // B: what an earlier run left is no measurement of this one
    t.resonance[1].frequency[1] = 51.5f;
    t.sweepMeasured = {true, false, true};
    t.resonanceMeasured = {false, false, true};
    QString empty;
    for (int k = 1; k <= 10; ++k) empty += QStringLiteral("%1\t\t\r\n").arg(k);
    const QString columns = QStringLiteral("Index\tFrequency (Hz)\tCurrent (Arms)\r\n");
    QString c = QStringLiteral("CURRENT Phase C\r\n") + columns;
    for (const QString& r : kRowsC) c += r + QStringLiteral("\r\n");
    c += QStringLiteral("RESONANCE Phase C\r\n") + columns;
    for (int k = 1; k <= 10; ++k) c += QStringLiteral("%1\t0.00\t0.000\r\n").arg(k);
    const QString expected = Header()
                             + QStringLiteral("CURRENT Phase A\r\n") + columns + kRowsA.join(QStringLiteral("\r\n"))
                             + QStringLiteral("\r\nRESONANCE Phase A\r\n") + columns + empty
                             + QStringLiteral("CURRENT Phase B\r\n") + columns + QStringLiteral("RESONANCE Phase B\r\n")
                             + columns + empty + c;
    const QByteArray text = ResultDataText(Record(), t, {0, 1, 2});
    EXPECT_EQ(QString::fromLatin1(text), expected);
    for (bool german : {false, true}) {
        SCOPED_TRACE(german);
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        Iec413ReportData r;
        Iec413ResultTables back;
        back.sweepMeasured = back.resonanceMeasured = {true, true, true};   // an earlier read's marks: replaced
        const ResultRead read = ReadResultData(text, {0, 1, 2}, r, back);
        ASSERT_EQ(read.outcome, ResultReadOutcome::Read);
        EXPECT_EQ(read.rows, (std::array<int, 3>{2, 0, 4}));
        EXPECT_EQ(back.sweepMeasured, (std::array<bool, 3>{true, false, true}));
        EXPECT_EQ(back.resonanceMeasured, (std::array<bool, 3>{false, false, true}));
        EXPECT_EQ(back.resonance[0].frequency[1], 0.0f);
        EXPECT_EQ(back.sweep[2].current[4], 7.5f);
        EXPECT_EQ(ResultDataText(r, back, {0, 1, 2}), text);
    }
    // The earlier writer: every table with its values, zeros where nothing was measured.
    const QString old = Header() + Block("A", kRowsA, "50.50") + Block("B", {}, "0.00");
    Iec413ReportData r;
    Iec413ResultTables back;
    ASSERT_EQ(ReadResultData(old.toLatin1(), {0, 1}, r, back).outcome, ResultReadOutcome::Read);
    EXPECT_EQ(back.sweepMeasured, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(back.resonanceMeasured, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(back.resonance[1].current[1], 2.125f);
    EXPECT_EQ(ResultDataText(r, back, {0, 1}), old.toLatin1());
}

// A row's fields are its text up to the first tab, up to the second, and the rest, whatever the rest holds
// (tens of thousands of tabs are not split); what follows the last line read is not read. A file beyond
// 1 MiB (some twenty times what the program writes) is refused whole.
TEST(Iec413DataFile, FieldsOfARowAndTheBound)
{
    QByteArray tabs = ResultDataText(Record(), Tables(), {0});
    tabs.replace("2\t50.00\t2.500", "2\t50.00\t2.5" + QByteArray(100000, '\t'));
    tabs += QByteArray(100000, '\n');
    Iec413ReportData r;
    Iec413ResultTables t;
    ASSERT_EQ(ReadResultData(tabs, {0}, r, t).outcome, ResultReadOutcome::Read);
    EXPECT_EQ(t.sweep[0].frequency[2], 50.0f);
    EXPECT_EQ(t.sweep[0].current[2], 2.5f);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("large.dat"));
    QByteArray large = ResultDataText(Record(), Tables(), {0});
    large += QByteArray((1 << 20) + 1 - large.size(), '\n');
    ASSERT_TRUE(WriteBytes(path, large));
    const ResultRead read = LoadResultData(path, {0}, r, t);
    EXPECT_EQ(read.outcome, ResultReadOutcome::Failed);
    EXPECT_EQ(read.error, QStringLiteral("File too large"));
    ASSERT_TRUE(WriteBytes(path, large.left(1 << 20)));
    EXPECT_EQ(LoadResultData(path, {0}, r, t).outcome, ResultReadOutcome::Read);
}

TEST_F(Iec413Window, DataFileCommands)
{
    QTemporaryDir dir;
    gPhaseMode = PhaseThree;
    gModelPhaseAngle = 180;
    frmNewIEC413& w = Open();
    w.ReportData = Record();
    const Iec413ResultTables t = Tables();
    for (int p = 0; p < 3; ++p) {
        w.Results.SweepData[size_t(p)] = t.sweep[size_t(p)];
        w.Results.ResonanceData[size_t(p)] = t.resonance[size_t(p)];
    }
    w.Results.SweepMeasured = t.sweepMeasured;
    w.Results.ResonanceMeasured = t.resonanceMeasured;
    const QString path = dir.filePath(QStringLiteral("run"));
    chosen = {path};
    w.mnuFDataSave_Click();
    QFile f(path + QStringLiteral(".dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    f.close();
    EXPECT_EQ(written, ResultDataText(Record(), t, {0, 2}));
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Save IEC 413 Test Data As..."));
    // No to the overwrite question keeps the file.
    w.Results.SweepData[0].current[1] = 99;
    chosen = {path + QStringLiteral(".dat")};
    answers = {vbNo};
    w.mnuFDataSave_Click();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), written);
    f.close();
    EXPECT_TRUE(Prompts().contains(QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?")));

    // Loaded back on the split-phase window: both tables and the items, the second tab showing C.
    w.Results = {};
    w.ReportData = {};
    w.tbsPhaseResults->setCurrentIndex(1);
    chosen = {path + QStringLiteral(".dat")};
    w.mnuFDataOpen_Click();
    EXPECT_EQ(w.ReportData.EUT, QStringLiteral("Drive, 3 kW"));
    EXPECT_EQ(w.Results.SweepData[2].current[4], 7.5f);
    EXPECT_EQ(w.grdCurrData->maxRows(), 4);
    EXPECT_EQ(w.grdCurrData->value(4, 2), 7.5);
    EXPECT_EQ(w.lblResPointsFound->text(), QStringLiteral("Number of Resonance points found = 1"));

    // A missing file: the error, then the warning, nothing changed.
    ClearMsgBoxLog();
    chosen = {dir.filePath(QStringLiteral("missing.dat"))};
    w.mnuFDataOpen_Click();
    ASSERT_EQ(Prompts().size(), 2);
    EXPECT_EQ(Prompts()[1], QStringLiteral("Failed to read data from specified file.\r\nMake sure same phase mode was used to save data."));
    EXPECT_EQ(w.Results.SweepData[2].current[4], 7.5f);
}

// A run that measured phase A whole, phase B's sweep but not its resonance points and nothing of phase C:
// saved and loaded back, only what was measured shows; the rest shows no value and no count of 0.
TEST_F(Iec413Window, TablesNotMeasuredAreLoadedBackAsNotMeasured)
{
    QTemporaryDir dir;
    gPhaseMode = PhaseThree;
    frmNewIEC413& w = Open();
    w.ReportData = Record();
    const Iec413ResultTables t = Tables();
    w.Results.SweepData = {t.sweep[0], t.sweep[2], SweepTable{}};
    w.Results.ResonanceData = {t.resonance[0], ResonanceTable{}, ResonanceTable{}};
    w.Results.SweepMeasured = {true, true, false};
    w.Results.ResonanceMeasured = {true, false, false};
    const QString path = dir.filePath(QStringLiteral("partial.dat"));
    ASSERT_TRUE(w.SaveResultData(path));
    // Another run's tables, all measured, before the load.
    w.Results.SweepMeasured = w.Results.ResonanceMeasured = {true, true, true};
    w.Results.ResonanceData[2].frequency[1] = 99;
    ASSERT_TRUE(w.LoadResultData(path));
    EXPECT_EQ(w.Results.SweepMeasured, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(w.Results.ResonanceMeasured, (std::array<bool, 3>{true, false, false}));
    w.TabStrip1->setCurrentIndex(5);   // "Resonance Points"
    const struct {
        int tab;
        const char* found;
        bool sweep;
    } shown[] = {{0, "1", true}, {1, "n/a", true}, {2, "n/a", false}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.tab);
        w.tbsPhaseResults->setCurrentIndex(s.tab);
        EXPECT_EQ(w.lblResPointsFound->text(), QStringLiteral("Number of Resonance points found = ") + QLatin1String(s.found));
        EXPECT_EQ(w.grdResData->text(1, 1).isEmpty(), s.found == std::string("n/a"));
        EXPECT_EQ(w.grdCurrData->text(1, 2).isEmpty(), !s.sweep);
        EXPECT_WINDOW_OK(&w);
    }
    // Saved again, the file is the same.
    const QString again = dir.filePath(QStringLiteral("again.dat"));
    ASSERT_TRUE(w.SaveResultData(again));
    EXPECT_EQ(ReadBytes(again), ReadBytes(path));
}

// Each phase of a loaded file is shown with its own rows: 5 under A, 2 under B and none under C give
// tables and graphs of 5, 2 and 0 points, whichever phase was read last.
TEST_F(Iec413Window, LoadedPhasesShowTheirOwnRows)
{
    QTemporaryDir dir;
    gPhaseMode = PhaseThree;
    frmNewIEC413& w = Open();
    const QStringList rowsA{"1\t34.00\t1.250", "2\t50.00\t2.500", "3\t66.00\t3.750", "4\t82.00\t5.000", "5\t98.00\t6.250"};
    const QStringList rowsB{"1\t34.00\t7.500", "2\t50.00\t8.750"};
    const QString path = dir.filePath(QStringLiteral("uneven.dat"));
    ASSERT_TRUE(WriteText(path, Header() + Block("A", rowsA, "50.50") + Block("B", rowsB, "51.50") + Block("C", {}, "52.50")));
    chosen = {path};
    w.mnuFDataOpen_Click();
    ASSERT_TRUE(Prompts().isEmpty()) << Prompts().join(QStringLiteral(" | ")).toStdString();
    w.TabStrip1->setCurrentIndex(5);   // "Resonance Points"
    struct Shown {
        int tab, rows;
        double firstCurrent, lastCurrent;
        const char* lastFrequencyLabel;
    };
    for (const Shown& s : {Shown{0, 5, 1.25, 6.25, "98"}, Shown{1, 2, 7.5, 8.75, "50"}, Shown{2, 0, 0, 0, nullptr}, Shown{0, 5, 1.25, 6.25, "98"}}) {
        SCOPED_TRACE(s.tab);
        w.tbsPhaseResults->setCurrentIndex(s.tab);
        EXPECT_EQ(w.grdCurrData->maxRows(), s.rows);
        EXPECT_EQ(w.pegoCurrData->points(), s.rows + 1);   // point 0 holds no data
        // The line runs through the file's points alone: nothing drawn at point 0.
        const QList<QAbstractSeries*> series = w.pegoCurrData->chart()->series();
        auto* line = series.isEmpty() ? nullptr : qobject_cast<QLineSeries*>(series.first());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->count(), s.rows);
        EXPECT_EQ(w.pegoCurrData->chart()->title().contains(QStringLiteral("No data")), s.rows == 0);
        if (s.rows > 0) {
            EXPECT_EQ(line->at(0), QPointF(1, s.firstCurrent));
            EXPECT_EQ(w.grdCurrData->value(s.rows, 2), s.lastCurrent);
            EXPECT_EQ(w.pegoCurrData->value(0, s.rows), s.lastCurrent);
            EXPECT_EQ(w.pegoCurrData->pointLabel(s.rows), QLatin1String(s.lastFrequencyLabel));
        }
        EXPECT_WINDOW_OK(&w);
        if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
            SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmNewIEC413_sweep_%1.png").arg(s.tab)));
    }
}
