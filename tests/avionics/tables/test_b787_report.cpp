// The 787 document report and measurement data file: template names and name prefixes by group and
// revision, the measurement blocks "m<slot>Bk", the step table without its Trig column, phases by the
// phase mode, a document from the generated template, and the data file with voltage spectra.
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_report.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/documents/docx.h"
#include "platform/events/msgbox.h"
#include "reportitems.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

MeasPanel Panel787(const QString& tag)
{
    MeasPanel m;
    m.freqMeas = tag + "f";
    for (int p = 0; p < 3; ++p) m.voltRms[size_t(p)] = tag + "v" + QString::number(p);
    m.vaTotal = tag + "va";
    return m;
}

GridTable Table787(const QStringList& titles, const QList<QStringList>& rows)
{
    GridTable t;
    t.titles = QStringList{QString()} + titles;
    t.rows = rows;
    return t;
}

ReportSnapshot Snapshot787(int group, int phaseMode, const QList<int>& measured)
{
    ReportSnapshot s;
    s.record.Title = QStringLiteral("Boeing B787B3-0147 Test Report");
    s.record.TestResult = QStringLiteral("No Test Selected");
    s.record.NominalVoltage = QStringLiteral("115");
    s.record.NominalFrequency = QStringLiteral("400");
    s.powerGroup = s.loadedGroup = group;
    s.testRevision = 1;
    s.outputMode = group >= 4 ? ModeDc : ModeAc;
    s.phaseMode = phaseMode;
    s.testTable = Table787({"Group", "No."}, {{"115VAC", "101"}});
    s.stepTable = Table787({"Freq", "Volt_A", "Dwell", "Description"}, {{"400", "115", "1", "Nominal"}});
    for (int i : measured) s.blocks.insert(i, Panel787(QStringLiteral("f%1.").arg(i)));
    s.selectedHasData = !measured.isEmpty();
    for (int p = 0; p < 3; ++p) {
        s.waveformGraphs[size_t(p)] = QImage(20, 10, QImage::Format_RGB32);
        s.waveformGraphs[size_t(p)].fill(Qt::white);
        s.spectrumGraphs[size_t(p)] = s.waveformGraphs[size_t(p)];
        s.harmonicTables[size_t(p)].headers = InitSpectrumGrid(*B787Profile().measurement).headers;
        s.harmonicTables[size_t(p)].cells = {{"400.0", "1.000", "100.00", "0.00", "100.00", "125.00", "Pass"},
                                             {"800.0", "BWL", "", "0.75", "", "", " "}};
    }
    return s;
}

class B787Report : public ::testing::Test {
protected:
    const TableProfile& profile = B787Profile();
    TempDir program;
    void SetUp() override
    {
        gAppTitle = "KQ GUI";
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        gReportFolder.clear();
        ClearMsgBoxLog();
        QDir().mkpath(program.file("Reports"));
    }
};

} // namespace

TEST_F(B787Report, TemplatesAndNamePrefixesByGroupAndRevision)
{
    const struct {
        int group, revision;
        const char *templ, *prefix;
    } cases[] = {
        {0, 1, "B787_AC115_Template.docx", "B787_AC115-"},     {1, 0, "B787_AC230_Template.docx", "B787_AC230-"},
        {3, 2, "B787_GHE235_Template.docx", "B787_GHE235-"},   {4, 1, "B787_DC2XTX_Template.docx", "B787_DC28T1-"},
        {5, 0, "B787_DC2XTX_Template.docx", "B787_DC24T2-"},   {5, 1, "B787_DC2XTX_Template.docx", "B787_DC28T2-"},
        {6, 0, "B787_DC2XTX_Template.docx", "B787_DC24T3-"},   {7, 2, "B787_DC2XTX_Template.docx", "B787_DC28T4-"},
        {8, 1, "B787_DC270T5_Template.docx", "B787_DC270T5-"}, {9, 1, "B787_DC130T6_Template.docx", "787_DC130T6-"},
    };
    for (const auto& c : cases) {
        const QString templ = TableReportTemplate(profile, c.group, program.path(), c.revision);
        EXPECT_EQ(QFileInfo(templ).fileName(), QLatin1String(c.templ)) << c.group;
        // Every template is generated beside the program.
        EXPECT_TRUE(QFileInfo::exists(TableReportTemplate(profile, c.group, ProgramFolder(), c.revision))) << c.templ;
        const std::optional<QString> path = ChooseTableReportPath(profile, c.group, program.path(), c.revision);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(QFileInfo(*path).fileName(), QLatin1String(c.prefix) + QStringLiteral("000000.docx")) << c.group;
    }
}

TEST_F(B787Report, BlocksPhasesAndStatusTexts)
{
    // Group 0 with only 400 Hz measured: only slot 2's bookmarks.
    ReportSnapshot s = Snapshot787(0, PhaseThree, {2});
    QList<ReportItem> items = BuildTableReport(profile, s);
    QStringList names = Bookmarks(items);
    EXPECT_FALSE(Starting(names, "m2Bk").isEmpty());
    for (const char* other : {"m4Bk", "m3Bk", "m1Bk", "m0Bk"}) EXPECT_TRUE(Starting(names, QLatin1String(other)).isEmpty()) << other;
    EXPECT_EQ(TextAt(items, "m2Bk10"), QStringLiteral("f2.f"));
    EXPECT_EQ(TextAt(items, "m2Bk22"), QStringLiteral("f2.v2"));
    EXPECT_EQ(TextAt(items, "m2Bk50"), QStringLiteral("f2.va"));
    EXPECT_EQ(TextAt(items, "Bk107"), QStringLiteral("No Test Selected"));
    EXPECT_EQ(TextAt(items, "Bk504"), QStringLiteral("Rev B, 115VAC"));
    // Harmonic tables from column 1, "BWL" ends the row; the phase named by its digit.
    EXPECT_EQ(TextAt(items, "Bk4h11p0"), QStringLiteral("400.0"));
    EXPECT_EQ(TextAt(items, "Bk4h17p2"), QStringLiteral("Pass"));
    EXPECT_EQ(TextAt(items, "Bk4h22p1"), QStringLiteral("BWL"));
    EXPECT_EQ(TextAt(items, "Bk4h23p1"), QStringLiteral("<none>"));
    EXPECT_TRUE(Statuses(items).contains(QStringLiteral("Print processing: B787 Test Power Group 115VAC")));
    EXPECT_TRUE(Statuses(items).contains(QStringLiteral("Print processing: Harmonic Current Table for Phase 3")));
    EXPECT_TRUE(names.contains(QStringLiteral("Gbkch2")));

    // Single-phase: phase index 0 only.
    s = Snapshot787(0, PhaseSingle, {12, 2});
    names = Bookmarks(BuildTableReport(profile, s));
    EXPECT_TRUE(names.contains(QStringLiteral("m4Bk20")));
    EXPECT_FALSE(names.contains(QStringLiteral("m4Bk21")));
    EXPECT_FALSE(names.contains(QStringLiteral("Gbkvi1")));
    EXPECT_TRUE(names.contains(QStringLiteral("Bk4h11p0")));
    EXPECT_TRUE(Starting(names, "Bk4h").filter(QStringLiteral("p1")).isEmpty());

    // A DC group in DC: slot 0, waveform graphs only, no tables.
    s = Snapshot787(5, PhaseThree, {0});
    items = BuildTableReport(profile, s);
    names = Bookmarks(items);
    EXPECT_EQ(TextAt(items, "m0Bk10"), QStringLiteral("f0.f"));
    EXPECT_TRUE(names.contains(QStringLiteral("Gbkvi0")));
    EXPECT_TRUE(Starting(names, "Gbkch").isEmpty());
    EXPECT_TRUE(Starting(names, "Bk4h").isEmpty());
    EXPECT_EQ(TextAt(items, "Bk504"), QStringLiteral("Rev B, TYPE2DC"));
}

TEST_F(B787Report, StepTableLeavesTheTrigColumnOut)
{
    // 14 columns, Trig at 10: S rr 10 gets column 11, S rr 11 and column 14 stay unwritten.
    QStringList titles, cells;
    for (int c = 1; c <= 14; ++c) {
        titles << (c == 10 ? QStringLiteral("Trig") : QStringLiteral("C%1").arg(c));
        cells << QStringLiteral("v%1").arg(c);
    }
    ReportSnapshot s = Snapshot787(0, PhaseThree, {});
    s.stepTable = Table787(titles, {cells});
    s.trigColumn = 10;
    QList<ReportItem> items = BuildTableReport(profile, s);
    QStringList names = Starting(Bookmarks(items), "S01");
    EXPECT_EQ(names, (QStringList{"S0101", "S0102", "S0103", "S0104", "S0105", "S0106", "S0107", "S0108", "S0109",
                                  "S0110", "S0112", "S0113"}));
    EXPECT_EQ(TextAt(items, "S0110"), QStringLiteral("v11"));
    EXPECT_EQ(TextAt(items, "S0113"), QStringLiteral("v13"));
    // Trig second to last: the hidden description goes to the bookmark numbered as the Trig column.
    titles[12] = QStringLiteral("Trig");
    titles[9] = QStringLiteral("C10");
    s.stepTable = Table787(titles, {cells});
    s.trigColumn = 13;
    items = BuildTableReport(profile, s);
    EXPECT_EQ(TextAt(items, "S0113"), QStringLiteral("v14"));
    // Without a Trig column every column but the last under its own number.
    s.trigColumn = 0;
    EXPECT_EQ(Starting(Bookmarks(BuildTableReport(profile, s)), "S01").size(), 13);
}

TEST_F(B787Report, DocumentFromTheGeneratedTemplate)
{
    const QString name = QStringLiteral("B787_AC115_Template.docx");
    ASSERT_TRUE(QFile::copy(QDir(ProgramFolder()).filePath("Reports/" + name), program.file("Reports/" + name)));
    SetMsgBoxResponder([](const MsgBoxRequest&) {
        MsgBoxAnswer a;
        a.button = vbYes;
        return a;
    });
    const ReportSnapshot s = Snapshot787(0, PhaseThree, {2});
    QStringList status;
    EXPECT_EQ(PrintTableReport(profile, 0, program.path(), [&] { return s; }, [&](const QString& t) { status << t; }, 1),
              QStringLiteral("Report written to ") + QDir::toNativeSeparators(program.file("Reports/B787_AC115-000000.docx")));
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().isEmpty() ? QString() : MsgBoxLog().front().prompt);
    SetMsgBoxResponder(nullptr);
    const QString path = program.file("Reports/B787_AC115-000000.docx");
    ASSERT_TRUE(QFile::exists(path));
    DocxDocument doc;
    doc.open(path);
    ExpectValidPackage(doc);
    const QByteArray xml = doc.partData("word/document.xml");
    EXPECT_EQ(BookmarkText(xml, "m2Bk20"), QStringLiteral("f2.v0"));
    EXPECT_EQ(BookmarkText(xml, "Bk102"), QStringLiteral("Boeing B787B3-0147 Test Report"));
    EXPECT_EQ(BookmarkText(xml, "Bk4h16p0"), QStringLiteral("125.00"));
}

TEST(B787DataFile, ThreePhaseFileWithVoltageSpectraReadBackByteForByte)
{
    const MeasProfile& m = *B787Profile().measurement;
    MeasRecord r;
    r.panel.freqMeas = QStringLiteral("400.0");
    r.panel.vaTotal = QStringLiteral("3000.0");
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k <= 40; ++k) {
            r.harm[size_t(p)][size_t(k)] = float(p + 1) * 0.125f * float(k);
            r.voltHarm[size_t(p)][size_t(k)] = float(p + 1) * 0.5f * float(k);
        }
    const QByteArray text = MeasDataFileText(r, m);
    EXPECT_EQ(text.count("\r\n"), 26);
    EXPECT_LT(text.indexOf("\"Phase A Current Spectrum Data\""), text.indexOf("\"Phase A Voltage Spectrum Data\""));
    EXPECT_LT(text.indexOf("\"Phase A Voltage Spectrum Data\""), text.indexOf("\"Phase B Current Spectrum Data\""));
    QString error;
    const std::optional<MeasDataFile> back = ReadMeasDataFile(text, m, &error);
    ASSERT_TRUE(back.has_value()) << qPrintable(error);
    MeasRecord again;
    ApplyMeasDataFile(again, *back, false, true);
    EXPECT_EQ(MeasDataFileText(again, m), text);
    EXPECT_EQ(MeasDataFileName(B787Profile(), 2), QStringLiteral("MeasData_B787_400_Hz.txt"));
    // A file that ends early is refused whole.
    EXPECT_FALSE(ReadMeasDataFile(text.left(text.size() - 200), m, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}
