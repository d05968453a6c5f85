// The RTCA DO-160 profile without a window: group codes and titles, the test frequencies and their
// matching, the start entry and group, the sweeps, step files, distortion limits, the seven-column
// tables, the data file and the document report's plan.
#include "avionics/tables/tables_datafile.h"
#include "common/testutil.h"
#include "avionics/tables/tables_do160.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_graphs.h"
#include "avionics/tables/tables_report.h"
#include "shell/programfiles.h"
#include "measrig.h"
#include "platform/events/clock.h"
#include "platform/documents/docx.h"
#include "platform/events/msgbox.h"
#include "tablesrig.h"

#include <QFile>
#include <QSet>
#include <QRegularExpression>
#include <cmath>

namespace {

const TableProfile& Profile160() { return Do160Profile(); }
const MeasProfile& M() { return Do160MeasProfile(); }

} // namespace

TEST(Do160Profile, GroupCodesTitlesRevisionsAndFrequencies)
{
    EXPECT_EQ(PowerGroupCode(Profile160(), 13), QStringLiteral("DDC135"));
    EXPECT_EQ(Do160PowerGroupTitle(13), QStringLiteral("D DC 135VDC"));
    EXPECT_EQ(PowerGroupCode(Profile160(), 0), QStringLiteral("ACF115"));
    EXPECT_EQ(Do160PowerGroupTitle(0), QStringLiteral("A(CF) 115V"));
    for (int bad : {14, -1}) {
        EXPECT_TRUE(PowerGroupCode(Profile160(), bad).isEmpty());
        EXPECT_TRUE(Do160PowerGroupTitle(bad).isEmpty());
    }
    // The codes do not change with the revision; the table file is named by them.
    for (int rev = 0; rev <= 6; ++rev) EXPECT_EQ(TestTableFileName(Profile160(), 12, rev), QStringLiteral("DO160_Structure_DDC270.ini"));

    const QStringList items = FixedRevisionItems(Profile160());
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0], QStringLiteral("DO160_RevA - Not Available"));
    EXPECT_EQ(items[3], QStringLiteral("DO160_RevD - Not Available"));
    EXPECT_EQ(items[4], QStringLiteral("DO160_RevE"));
    EXPECT_EQ(items[6], QStringLiteral("DO160_RevG"));
    EXPECT_EQ(StartRevisionIndex(Profile160(), 9, 7), 5);   // a saved index past the list falls back to F
    EXPECT_EQ(StartRevisionIndex(Profile160(), 6, 7), 6);

    EXPECT_EQ(FrequencySuffix(M(), 0), QStringLiteral("DC"));
    EXPECT_EQ(FrequencySuffix(M(), 1), QStringLiteral("360_Hz"));
    EXPECT_EQ(FrequencySuffix(M(), 2), QStringLiteral("400_Hz"));
    EXPECT_EQ(FrequencySuffix(M(), 10), QStringLiteral("800_Hz"));
    EXPECT_EQ(TestFrequencyItems(M()).size(), 11);
    EXPECT_EQ(MeasDataFileName(Profile160(), 7), QStringLiteral("MeasData_DO160_650_Hz.txt"));

    const struct {
        float f;
        int index;
    } matches[] = {{350, 1}, {400, 2}, {425, 2}, {475, 4}, {800, 10}, {850, 10}, {600, 6}};
    for (const auto& c : matches) EXPECT_EQ(MatchFrequencyIndex(M(), c.f, false), c.index) << c.f;
    EXPECT_EQ(MatchFrequencyIndex(M(), 400, true), 0);
    EXPECT_EQ(Do160StartFrequencyEntry(600, false, 11), 6);
    EXPECT_EQ(Do160StartFrequencyEntry(60, false, 11), 1);
    EXPECT_EQ(Do160StartFrequencyEntry(1000, false, 11), 10);
    EXPECT_EQ(Do160StartFrequencyEntry(600, true, 11), 0);

    EXPECT_EQ(Do160StartGroup(true, true, 400, 1), 6);
    EXPECT_EQ(Do160StartGroup(false, true, 600, 0), 4);
    EXPECT_EQ(Do160StartGroup(false, true, 600, 1), 5);
    EXPECT_EQ(Do160StartGroup(false, true, 400, 0), 0);
    EXPECT_EQ(Do160StartGroup(false, true, 400, 2), 1);

    // Wide: 360 .. 800 Hz; narrow: 360 .. 650 Hz, the top of its category; others: one pass.
    EXPECT_EQ(SweepEntries(M(), 4), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(SweepEntries(M(), 5).size(), 10);
    EXPECT_EQ(SweepEntries(M(), 2), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(SweepEntries(M(), 3).last(), 7);
    for (int g : {0, 1, 6, 13}) EXPECT_TRUE(SweepEntries(M(), g).isEmpty()) << g;
}

TEST(Do160Profile, StepFilesReadFreqLikeAnyColumnWriteThreeDecimalsAndKeepLongTexts)
{
    const StepFileFormat* f = Profile160().stepFileFormat;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(StepCellFromFile(QStringLiteral("Freq"), QStringLiteral("400"), f), QStringLiteral("400"));
    EXPECT_EQ(StepCellFromFile(QStringLiteral("Freq"), QStringLiteral("400.26"), f), QStringLiteral("400.3"));
    EXPECT_EQ(StepCellFromFile(QStringLiteral("Freq"), QStringLiteral("400")), QStringLiteral("400.00"));   // the engine
    EXPECT_EQ(StepCellToFile(QStringLiteral("Volt_A"), QStringLiteral("115.26"), f), QStringLiteral("115.260"));
    EXPECT_EQ(StepCellToFile(QStringLiteral("Freq"), QStringLiteral("400.26"), f), QStringLiteral("400.260"));
    EXPECT_EQ(StepCellToFile(QStringLiteral("Volt_A"), QStringLiteral("115"), f), QStringLiteral("115"));
    EXPECT_EQ(StepCellToFile(QStringLiteral("Dwell"), QStringLiteral("0.00126"), f), QStringLiteral("0.0013"));
    EXPECT_EQ(StepCellToFile(QStringLiteral("Volt_A"), QStringLiteral("115.26")), QStringLiteral("115.3"));   // the engine

    TempDir dir;
    const QString path = dir.file("long.ini");
    const QString text = QString(1024, u'x'), longer = QString(1100, u'y');
    GridTable t;
    t.Resize(1, 3);
    t.titles = {QString(), "Freq", "Notes", "Description"};
    t.rows = {{"400.26", longer, text}};
    QString error;
    ASSERT_TRUE(WriteStepFile(path, t, 25, &error, f)) << qPrintable(error);
    GridTable back;
    ASSERT_TRUE(ReadGridFile(path, GridFileKind::StepFile, 25, back, &error, f));
    EXPECT_EQ(back.Cell(1, 1), QStringLiteral("400.3"));
    EXPECT_EQ(back.Cell(1, 3), text);
    EXPECT_EQ(back.Cell(1, 2), longer.left(1024));
    ASSERT_TRUE(ReadGridFile(path, GridFileKind::StepFile, 25, back, &error));
    EXPECT_EQ(back.Cell(1, 3).size(), 254);   // the engine's limit
}

TEST(Do160Profile, DistortionLimitsOfTheRevisionFolderAndTheirDefaults)
{
    TempDir program;
    const QString folder = QStringLiteral("/DO160_RevF/");
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("DO160_RevF")));
    const QString path = DistortionLimitsPath(M(), program.path(), folder);
    EXPECT_EQ(path, program.path() + QStringLiteral("/DO160_RevF/DO160_Distortion_Limits.ini"));
    const DistortionLimits none = LoadDistortionLimits(M(), path, 3);
    EXPECT_EQ(none.thd, QStringLiteral("0.0"));
    ASSERT_EQ(none.orders.size(), 40);
    EXPECT_EQ(none.orders[4], QStringLiteral("0.00"));

    // The file delivered with revision F.
    const QString delivered = QDir(ProgramFolder()).filePath(QStringLiteral("DO160_RevF/DO160_Distortion_Limits.ini"));
    ASSERT_TRUE(QFile::copy(delivered, path)) << qPrintable(delivered);
    const DistortionLimits three = LoadDistortionLimits(M(), path, 3);
    EXPECT_EQ(three.thd, QStringLiteral("10.0"));
    EXPECT_EQ(three.orders[4], QStringLiteral("10.00"));   // order 5
    EXPECT_EQ(LoadDistortionLimits(M(), path, 1).orders[2], QStringLiteral("30.00"));
    EXPECT_EQ(LoadDistortionLimits(M(), path, 0).thd, QStringLiteral("0.0"));
    EXPECT_EQ(DistortionPhaseCode(ModeAc, PhaseThree), Profile160().limitSetThree);
    EXPECT_EQ(Profile160().limitSetThree, 3);
    EXPECT_EQ(Profile160().limitSetSingle, 1);
    EXPECT_EQ(Profile160().limitSetDc, 0);
}

TEST(Do160Profile, SevenColumnTablesWithRevisedLimits)
{
    SpectrumTable t = InitSpectrumGrid(M());
    EXPECT_EQ(t.headers, (QStringList{"Freq (Hz)", "Curr (A)", "% Fund [E]", "Limit [B]", "% VFund [C]", "Revised Lim [D]",
                                      "P/F [F]"}));
    ASSERT_EQ(t.Rows(), 40);
    std::vector<float> curr(41, 0.0f), volt(41, 0.0f);
    curr[1] = 10;
    curr[3] = 0.5f;    // E 5 %
    curr[5] = 0.7f;    // E 7 %
    volt[1] = 100;
    volt[3] = 2;       // C 2 %: D = 2.5 + B
    DistortionLimits l;
    for (int n = 1; n <= 40; ++n) l.orders << (n == 3 || n == 5 ? QStringLiteral("4.00") : QStringLiteral("0.00"));
    ApplyOrderLimits(t, l);
    DisplaySpectrumGrid(t, curr, 400, 20, volt);
    EXPECT_EQ(t.cells[2], (QStringList{"1200.0", "0.500", "5.00", "4.00", "2.00", "6.50", "Pass"}));
    EXPECT_EQ(t.cells[4][5], QStringLiteral("4.00"));
    EXPECT_EQ(t.cells[4][6], QStringLiteral("Fail"));
    EXPECT_EQ(t.verdictShade[4], Shade::CellFail);
    EXPECT_EQ(t.cells[1][6], QStringLiteral(" "));   // D = 0: no verdict
    EXPECT_EQ(t.cells[20][1], QStringLiteral("BWL"));
    EXPECT_TRUE(t.cells[20][4].isEmpty());
}

TEST(Do160Profile, TwentyBarsPerSeriesOfTheFortyOrders)
{
    const int points = M().spectrumBars;
    EXPECT_EQ(points, 20);
    const QStringList labels = SpectrumBarLabels(points);
    ASSERT_EQ(labels.size(), 20);
    EXPECT_EQ(labels.first(), QStringLiteral("Fund"));
    EXPECT_EQ(labels.last(), QStringLiteral("39"));
    std::vector<float> harm(51, 0.0f);
    for (int k = 0; k <= 40; ++k) harm[size_t(k)] = float(k);
    const std::vector<float> bars = ArrangeSpectrumBars(harm, points);
    ASSERT_EQ(bars.size(), 40u);
    EXPECT_FLOAT_EQ(bars[19], 39.0f);
    EXPECT_FLOAT_EQ(bars[20], 2.0f);
    EXPECT_FLOAT_EQ(bars[39], 40.0f);
}

TEST(Do160Profile, UnbalanceAndPowerFactorAreNotJudged)
{
    MeasPanel panel;
    const std::array<float, 3> powers{100, 2000, 50};
    JudgeUnbalance(panel, M(), powers);
    EXPECT_EQ(panel.vaTotal, QStringLiteral("2150.0"));
    EXPECT_EQ(panel.powerLev[3], QStringLiteral("-- %"));
    EXPECT_EQ(panel.unbalanceShade, Shade::Judged);
    JudgePowerFactor(panel, M(), false, true, PfLimitInput{}, 30);
    EXPECT_EQ(panel.pfLeadLimit, QStringLiteral("n/a"));
    EXPECT_EQ(panel.pfLagLimit, QStringLiteral("n/a"));
    EXPECT_EQ(panel.pfResult, QStringLiteral("n/a"));
    EXPECT_EQ(panel.pfShade, Shade::ButtonFace);
}

// ---- Measurement passes and sweeps.

namespace {

class Do160Meas : public MeasPassFixture {
protected:
    void SetUp() override
    {
        MeasPassFixture::SetUp();
        engine = std::make_unique<MeasEngine>(Do160Profile(), view, program.path());
        view.engine = engine.get();
        ClearMsgBoxLog();
    }
    QString DataFile(int index) const { return MeasDataFilePath(Do160Profile(), index); }
};

} // namespace

TEST_F(Do160Meas, SweepsOfTheWideNarrowAndConstantGroups)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 0;
    const struct {
        int group;
        QStringList freqs;
    } cases[] = {
        {4, {"360.0", "400.0", "450.0", "500.0", "550.0", "600.0", "650.0", "700.0", "750.0", "800.0"}},
        {2, {"360.0", "400.0", "450.0", "500.0", "550.0", "600.0", "650.0"}},
        {0, {}},
    };
    for (const auto& c : cases) {
        link.Source().ClearLog();
        engine->ClearMeasDataAcquired();
        view.group = c.group;
        view.index = 2;
        engine->AutoAcquireClick();
        QStringList freqs;
        for (const QString& line : Lines(link))
            if (line.startsWith(QLatin1String("freq:slew 440;:freq "))) freqs << line.mid(20);
        ASSERT_FALSE(freqs.isEmpty());
        EXPECT_EQ(freqs.takeLast(), QStringLiteral("400.0"));   // the selection restored
        EXPECT_EQ(freqs, c.freqs) << c.group;
        EXPECT_EQ(Lines(link).count(QStringLiteral("freq?")), std::max<qsizetype>(c.freqs.size(), 1)) << c.group;
        EXPECT_TRUE(engine->MeasDataAcquired(c.freqs.isEmpty() ? 2 : 1));
        EXPECT_EQ(engine->MeasDataAcquired(8), c.group == 4);   // 700 Hz: the wide groups only
    }
    // No fundamental angle, and no error queue read at the pass's end.
    EXPECT_TRUE(Lines(link).filter(QStringLiteral("harm:phas")).isEmpty());
    EXPECT_TRUE(link.Source().Lines().filter(QStringLiteral("err?"), Qt::CaseInsensitive).isEmpty());
    EXPECT_EQ(engine->Record().panel.powerLev[3], QStringLiteral("-- %"));
    EXPECT_EQ(engine->Record().panel.pfResult, QStringLiteral("n/a"));
}

TEST_F(Do160Meas, CurrentAndVoltageHarmonicsAreReadAndWrittenToTheDataFile)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 1;
    gPhaseMode = 0;
    QStringList curr, volt;
    for (int k = 0; k <= 40; ++k) {
        curr << QString::number(k == 1 ? 10.0 : 0.1 * k, 'f', 3);
        volt << QString::number(k == 1 ? 115.0 : 0.01 * k, 'f', 3);
    }
    link.Source().SetValue(QStringLiteral("harmCurr"), curr.join(u','));
    link.Source().SetValue(QStringLiteral("harmVolt"), volt.join(u','));
    ASSERT_TRUE(engine->AcquireMeasData(0));
    const QStringList lines = Lines(link);
    const qsizetype c = lines.indexOf(QStringLiteral("inst:nsel 1;:fetc:arr:curr:harm?"));
    const qsizetype v = lines.indexOf(QStringLiteral("inst:nsel 1;:fetc:arr:volt:harm?"));
    ASSERT_GE(c, 0);
    EXPECT_EQ(v, c + 1);
    const QByteArray file = ReadBytes(DataFile(2));
    EXPECT_EQ(file.count("\r\n"), 26);
    EXPECT_TRUE(file.contains("\"Phase A Current Spectrum Data\"\r\n"));
    EXPECT_TRUE(file.contains("\"Phase A Voltage Spectrum Data\"\r\n"));
    // One phase measured: phase C's spectra were not taken, an empty item for each value.
    EXPECT_TRUE(file.endsWith("\"Phase C Voltage Spectrum Data\"\r\n" + QByteArray(40, ',') + "\r\n"));

    // Written and read back byte for byte.
    const std::optional<MeasDataFile> data = ReadMeasDataFile(file, M());
    ASSERT_TRUE(data.has_value());
    MeasRecord record;
    record.panel = engine->Record().panel;
    ApplyMeasDataFile(record, *data, false, true);
    EXPECT_EQ(MeasDataFileText(record, M()), file);

    // The 787 window's file is not this window's.
    EXPECT_FALSE(MeasDataFileName(Profile160(), 2).contains(QStringLiteral("B787")));
}

TEST_F(Do160Meas, ATruncatedSpectrumSectionIsNamedAndChangesNothing)
{
    gOption[OptAdv] = 1;
    ASSERT_TRUE(engine->AcquireMeasData(1));   // simulation
    QByteArray file = ReadBytes(DataFile(2));
    const qsizetype cut = file.indexOf("\"Phase B Voltage Spectrum Data\"");
    ASSERT_GT(cut, 0);
    file.truncate(cut + 40);
    ASSERT_TRUE(WriteText(DataFile(2), QString::fromLatin1(file)));
    MeasPanel& shown = engine->Record().panel;
    shown.voltRms[0] = QStringLiteral("shown");
    const std::vector<float> harm = engine->Record().harm[1];
    ClearMsgBoxLog();
    EXPECT_FALSE(engine->LoadMeasDataFile(2));
    ASSERT_EQ(LoggedPrompts().size(), 1);
    EXPECT_TRUE(LoggedPrompts()[0].startsWith(QStringLiteral("Error Reading Harmonic data from disk\r\n"))) << qPrintable(LoggedPrompts()[0]);
    EXPECT_GT(LoggedPrompts()[0].size(), 40);
    EXPECT_EQ(MsgBoxLog()[0].style & vbExclamation, vbExclamation);
    EXPECT_EQ(shown.voltRms[0], QStringLiteral("shown"));
    EXPECT_TRUE(SameRecordValues(engine->Record().harm[1], harm));

    // A missing file: the engine's message with the DO-160 name.
    ClearMsgBoxLog();
    EXPECT_FALSE(engine->LoadMeasDataFile(3));
    ASSERT_EQ(LoggedPrompts().size(), 1);
    EXPECT_TRUE(LoggedPrompts()[0].startsWith(QStringLiteral("File MeasData_DO160_450_Hz.txt not found.")));
}

TEST_F(Do160Meas, SimulatedVoltageHarmonicsAndDcBlocks)
{
    gOption[OptAdv] = 1;
    gPhase[0].Voltage = 115;
    ASSERT_TRUE(engine->AcquireMeasData(0));
    const std::vector<float>& volt = engine->Record().voltHarm[0];
    EXPECT_FLOAT_EQ(volt[1], 0.8f * 115);
    EXPECT_FLOAT_EQ(volt[40], 0.0f);
    EXPECT_TRUE(std::isnan(engine->Record().harm[0][41]));   // beyond the orders read: not taken
    // DC: one block, as the pass captures it.
    gOutputMode = ModeDc;
    EXPECT_EQ(engine->PresentBlocks(), 1);
}

// ---- The document report.

namespace {

MeasPanel Panel(int index)
{
    MeasPanel m;
    m.freqMeas = QStringLiteral("f%1").arg(index);
    for (int p = 0; p < 3; ++p) m.voltRms[size_t(p)] = QStringLiteral("v%1.%2").arg(index).arg(p);
    m.powerLev[3] = QStringLiteral("-- %");
    m.pfResult = QStringLiteral("n/a");
    return m;
}

ReportSnapshot Do160Snapshot(int group, int phaseMode, const QList<int>& measured)
{
    ReportSnapshot s;
    s.powerGroup = s.loadedGroup = group;
    s.testRevision = 5;
    s.outputMode = group < 6 ? ModeAc : ModeDc;
    s.phaseMode = phaseMode;
    s.testTable.Resize(1, 2);
    s.stepTable.Resize(1, 14);
    for (int c = 1; c <= 14; ++c) s.stepTable.SetCell(1, c, QStringLiteral("c%1").arg(c));
    s.trigColumn = 10;
    for (int i : measured) s.blocks.insert(i, Panel(i));
    s.selectedHasData = true;
    FillReportRecord(s.record, Do160Profile(), s.outputMode, QString(), QStringLiteral("/x/steps.ini"), {});
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    s.waveformGraphs.fill(picture);
    s.spectrumGraphs.fill(picture);
    for (auto& t : s.harmonicTables) {
        t = InitSpectrumGrid(Do160MeasProfile());
        for (int r = 1; r <= t.Rows(); ++r)
            for (int c = 1; c <= 7; ++c) t.cells[size_t(r - 1)][c - 1] = QStringLiteral("r%1c%2").arg(r).arg(c);
    }
    return s;
}

// The bookmarks the report needs (a note goes only where the template has its bookmark).
QStringList AllBookmarks(const QList<ReportItem>& items)
{
    QStringList out;
    for (const ReportItem& i : items)
        if (!i.bookmark.isEmpty() && i.kind != ReportItem::Kind::Note) out << i.bookmark;
    return out;
}

QString FirstTextAt(const QList<ReportItem>& items, const QString& bookmark)
{
    for (const ReportItem& i : items)
        if (i.bookmark == bookmark) return i.text;
    return QStringLiteral("<none>");
}

QStringList StatusLines(const QList<ReportItem>& items)
{
    QStringList out;
    for (const ReportItem& i : items)
        if (i.kind == ReportItem::Kind::Status) out << i.text;
    return out;
}

} // namespace

TEST(Do160Report, SlotsTemplatesTitlesAndBookmarks)
{
    // Group 1 at 400 Hz: slot 2 from the display, tables from column 2.
    ReportSnapshot s = Do160Snapshot(1, PhaseThree, {2});
    QList<ReportItem> items = BuildTableReport(Profile160(), s);
    QStringList names = AllBookmarks(items);
    EXPECT_EQ(FirstTextAt(items, "m2Bk10"), QStringLiteral("f2"));
    EXPECT_EQ(FirstTextAt(items, "m2Bk22"), QStringLiteral("v2.2"));
    EXPECT_EQ(FirstTextAt(items, "m2Bk52"), QStringLiteral("-- %"));
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^Bk4h"))).first(), QStringLiteral("Bk4h12p0"));
    EXPECT_FALSE(names.contains(QStringLiteral("Bk4h11p0")));
    EXPECT_TRUE(names.contains(QStringLiteral("Bk4h17p2")));
    EXPECT_EQ(FirstTextAt(items, "Bk102"), QStringLiteral("RTCA/DO160 Test Report"));
    EXPECT_EQ(FirstTextAt(items, "Bk504"), QStringLiteral("Rev F, A(CF) 230V"));
    EXPECT_EQ(FirstTextAt(items, "bkInput"), QStringLiteral(" "));   // an empty "Input:" box
    EXPECT_EQ(names.indexOf(QStringLiteral("bkInput")), names.indexOf(QStringLiteral("Bk503")) + 1);
    const QStringList status = StatusLines(items);
    EXPECT_TRUE(status.contains(QStringLiteral("Print processing: DO160 Test Power Group A(CF) 230V")));
    EXPECT_TRUE(status.contains(QStringLiteral("Print processing: Harmonic Current Table for Phase A")));
    EXPECT_TRUE(status.contains(QStringLiteral("Print processing: Harmonic Current Table for Phase C")));
    // The step table skips the Trig column (10): S0110 gets column 11, S0111 is left out.
    EXPECT_EQ(FirstTextAt(items, "S0110"), QStringLiteral("c11"));
    EXPECT_FALSE(names.contains(QStringLiteral("S0111")));
    EXPECT_EQ(FirstTextAt(items, "S0113"), QStringLiteral("c13"));
    EXPECT_FALSE(names.contains(QStringLiteral("S0114")));

    // Group 3: slots 3, 2, 1 at 650, 400, 360 Hz; no slot 4; tables from column 1.
    s = Do160Snapshot(3, PhaseSingle, {7, 2, 1, 10});
    s.input = QStringLiteral("28 V bus");
    items = BuildTableReport(Profile160(), s);
    names = AllBookmarks(items);
    EXPECT_EQ(FirstTextAt(items, "m3Bk10"), QStringLiteral("f7"));
    EXPECT_EQ(FirstTextAt(items, "m1Bk10"), QStringLiteral("f1"));
    EXPECT_TRUE(names.filter(QStringLiteral("m4Bk")).isEmpty());
    EXPECT_TRUE(names.contains(QStringLiteral("Bk4h11p0")));
    EXPECT_FALSE(names.contains(QStringLiteral("m3Bk21")));   // one phase
    EXPECT_EQ(FirstTextAt(items, "bkInput"), QStringLiteral("28 V bus"));
    EXPECT_NE(s.record.EUT, s.input);   // the record keeps nothing of it
    EXPECT_TRUE(StatusLines(items).contains(QStringLiteral("Print processing: EUT Measurement data @ 650_Hz")));

    // Group 5: slot 4 is index 10 (800 Hz).
    items = BuildTableReport(Profile160(), Do160Snapshot(5, PhaseSingle, {10, 7, 2, 1}));
    EXPECT_EQ(FirstTextAt(items, "m4Bk10"), QStringLiteral("f10"));

    // A DC group: slot 0, no harmonic tables.
    items = BuildTableReport(Profile160(), Do160Snapshot(12, PhaseSingle, {0}));
    EXPECT_EQ(FirstTextAt(items, "m0Bk10"), QStringLiteral("f0"));
    EXPECT_TRUE(AllBookmarks(items).filter(QStringLiteral("Bk4h")).isEmpty());

    // Templates and names by group pairs.
    TempDir program;
    EXPECT_EQ(QFileInfo(TableReportTemplate(Profile160(), 12, program.path())).fileName(), QStringLiteral("DO160_DDC_Template.docx"));
    EXPECT_EQ(QFileInfo(TableReportTemplate(Profile160(), 13, program.path())).fileName(), QStringLiteral("DO160_DDC_Template.docx"));
    EXPECT_EQ(QFileInfo(TableReportTemplate(Profile160(), 3, program.path())).fileName(), QStringLiteral("DO160_ANF_Template.docx"));
    gReportFolder = program.path();
    gFileNamePrompt = 1;
    const std::optional<QString> name = ChooseTableReportPath(Profile160(), 12, program.path());
    ASSERT_TRUE(name.has_value());
    EXPECT_TRUE(QFileInfo(*name).fileName().startsWith(QStringLiteral("DO160_DDC-"))) << qPrintable(*name);
    gReportFolder.clear();
}

TEST(Do160Report, EveryGroupsTemplateHasItsBookmarks)
{
    // The templates the build writes beside the program hold every bookmark a full three-phase report of
    // their groups writes.
    for (int group : {1, 3, 5, 7, 9, 11, 13}) {
        const QString path = TableReportTemplate(Profile160(), group, ProgramFolder());
        ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
        DocxDocument doc;
        doc.open(path);
        QSet<QString> names;
        for (const QString& n : doc.bookmarkNames()) names.insert(n.toLower());
        ReportSnapshot s = Do160Snapshot(group, PhaseThree, {0, 1, 2, 7, 10});
        s.stepTable.Resize(1, 25);
        s.trigColumn = 0;
        for (const QString& b : AllBookmarks(BuildTableReport(Profile160(), s)))
            EXPECT_TRUE(names.contains(b.toLower())) << group << ": " << qPrintable(b);
    }
}

TEST(Do160Data, EveryRevisionsTablesAndStepFilesLoad)
{
    // The revision folders the build writes beside the program: every group's table and every test's
    // step file load without a message; the "D: Other" groups from revision F on.
    ClearMsgBoxLog();
    FakeTablesView view;
    TableEngine engine(Profile160(), view, ProgramFolder());
    view.engine = &engine;
    engine.FillRevisionList();
    for (int rev = 4; rev <= 6; ++rev) {
        engine.RevisionClick(rev);
        ASSERT_EQ(engine.LibraryFolder(), QStringLiteral("/DO160_Rev%1/").arg(QChar(u'A' + rev)));
        EXPECT_TRUE(QFileInfo::exists(DistortionLimitsPath(M(), ProgramFolder(), engine.LibraryFolder())));
        for (int g = 0; g < kDo160GroupCount; ++g) {
            if (rev == 4 && g >= 12) continue;
            engine.LoadPowerGroupTable(g);
            const GridTable& t = engine.TestTable();
            ASSERT_GE(t.Rows(), 5) << rev << " " << g;
            for (int r = 1; r <= t.Rows(); ++r) {
                engine.LoadRowTestSequence(r);
                EXPECT_GE(engine.StepTable().Rows(), 1) << rev << " " << g << " " << r;
                EXPECT_EQ(FindColumn(engine.StepTable(), QStringLiteral("Freq")), 1);
                EXPECT_GT(engine.TotalTestSeconds(), 0) << rev << " " << g << " " << r;
            }
        }
    }
    EXPECT_TRUE(LoggedPrompts().isEmpty()) << qPrintable(LoggedPrompts().join('|'));
    // Revision F's waveform list names the distorted supply of the constant-frequency groups.
    EXPECT_TRUE(ReadBytes(QDir(ProgramFolder()).filePath(QStringLiteral("DO160_RevF/DO160F_WaveformList.txt"))).contains("DIST8"));
}
