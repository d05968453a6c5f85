// The AMD24 document report: the builder's sections, phases and step-table columns for the five power
// groups, and the writer on the five generated templates.
#include "airbusreportrig.h"
#include "avionics/tables/tables_amd24.h"
#include "common/reportcheck.h"
#include "platform/documents/docx.h"

namespace {

enum { SCF, TCF, SVF, TVF, LDC };

const QStringList kAmd24ReportStepTitles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B",
                              "Wave_B", "Volt_C",  "VSlew_C", "Wave_C", "Dwell", "Loop",   "PhsB",
                              "PhsC",   "Link",    "Trig",    "Notes",  "Description"};

ReportSnapshot Amd24Snapshot(int group, int phaseMode, const QList<int>& measured)
{
    return AirbusSnapshot(Amd24Profile(), group, group == LDC, phaseMode, measured, kAmd24ReportStepTitles);
}

} // namespace

TEST(Amd24Report, SectionsPhasesAndSummary)
{
    const TableProfile& p = Amd24Profile();
    EXPECT_EQ(&ReportProfileOf(p), &Amd24ReportProfile());
    // SVF with data at 400 and 620 Hz: the 620 Hz section (4) first, then 400 Hz (2); phase A only
    QList<ReportItem> items = BuildTableReport(p, Amd24Snapshot(SVF, PhaseThree, {2, 8}));
    QStringList marks = Bookmarks(items);
    const qsizetype at620 = marks.indexOf(QStringLiteral("Bk4m10")), at400 = marks.indexOf(QStringLiteral("Bk2m10"));
    ASSERT_GE(at620, 0);
    EXPECT_LT(at620, at400);
    EXPECT_EQ(TextAt(items, "Bk4m20"), QStringLiteral("8:v0"));
    EXPECT_EQ(TextAt(items, "Bk2m20"), QStringLiteral("2:v0"));
    EXPECT_EQ(TextAt(items, "Bk2m21"), QStringLiteral("<none>"));
    EXPECT_FALSE(marks.contains(QStringLiteral("Bk3m10")));
    EXPECT_EQ(TextAt(items, "Bk504"), QStringLiteral("Rev B, SVF"));
    EXPECT_EQ(TextAt(items, "Bk102"), QStringLiteral("AMD24 Test Report"));
    EXPECT_EQ(TextAt(items, "Bk105"), QStringLiteral("115.0 V AC"));
    EXPECT_EQ(TextAt(items, "Bk106"), QStringLiteral("400.0 Hz"));
    EXPECT_EQ(TextAt(items, "Bk114"), QStringLiteral("Three phase mode"));
    EXPECT_TRUE(marks.contains(QStringLiteral("Bk4h11p0")));   // harmonic tables from column 1
    // TVF in three-phase mode writes phases A to C; TCF at 400 Hz only
    items = BuildTableReport(p, Amd24Snapshot(TVF, PhaseThree, {2}));
    EXPECT_EQ(TextAt(items, "Bk2m22"), QStringLiteral("2:v2"));
    EXPECT_TRUE(Bookmarks(items).contains(QStringLiteral("Gbkch2")));
    items = BuildTableReport(p, Amd24Snapshot(TCF, PhaseSingle, {2, 8}));
    EXPECT_EQ(TextAt(items, "Bk2m21"), QStringLiteral("<none>"));
    EXPECT_FALSE(Bookmarks(items).contains(QStringLiteral("Bk4m10")));
    EXPECT_FALSE(Bookmarks(items).contains(QStringLiteral("Bk4h11p0")));   // from column 2
    EXPECT_EQ(TextAt(items, "Bk4h12p0"), QStringLiteral("1.000"));
    EXPECT_EQ(TextAt(items, "Bk4h22p0"), QStringLiteral("BWL"));
    EXPECT_FALSE(Bookmarks(items).contains(QStringLiteral("Bk4h23p0")));   // the row stops at "BWL"
    // LDC: section 0, the waveform graph, no spectrum, no harmonic table
    items = BuildTableReport(p, Amd24Snapshot(LDC, PhaseSingle, {0}));
    marks = Bookmarks(items);
    EXPECT_EQ(TextAt(items, "Bk0m10"), QStringLiteral("0:f"));
    EXPECT_EQ(TextAt(items, "Bk105"), QStringLiteral("28.0 V DC"));
    EXPECT_EQ(TextAt(items, "Bk106"), QStringLiteral("DC"));
    EXPECT_TRUE(marks.contains(QStringLiteral("Gbkvi0")));
    EXPECT_FALSE(marks.contains(QStringLiteral("Gbkch0")));
    EXPECT_TRUE(Starting(marks, "Bk4h").isEmpty());
    EXPECT_TRUE(TextAt(items, "Bk504") == QStringLiteral("Rev B, LDC"));
}

// The next-to-last step column (the comment) goes to column (columns - 1) + b + c, less one with a Trig
// column; b and c are 0 where the three-phase groups find "PhsB" and "PhsC", else 1.
TEST(Amd24Report, StepTableColumns)
{
    const TableProfile& p = Amd24Profile();
    struct Case {
        int group;
        QStringList titles;
        int trig;
        int expected;
        bool phaseColumnsWritten;
    };
    QStringList noPhases = kAmd24ReportStepTitles, noTrig = kAmd24ReportStepTitles;
    noPhases.removeAll("PhsB");
    noPhases.removeAll("PhsC");
    noTrig.removeAll("Trig");
    const Case cases[] = {
        {TCF, kAmd24ReportStepTitles, 17, 17, true},  // 18 + 0 + 0 - 1
        {TCF, noTrig, 0, 17, true},        // 17 + 0 + 0
        {TCF, noPhases, 15, 17, false},    // 16 + 1 + 1 - 1: as a single-phase group's
        {SCF, noPhases, 15, 17, false},
        {SVF, kAmd24ReportStepTitles, 17, 19, false}, // 18 + 1 + 1 - 1
    };
    for (const Case& c : cases) {
        ReportSnapshot s = Amd24Snapshot(c.group, PhaseThree, {});
        s.stepTable = StepsNamedByTitle(c.titles);
        s.trigColumn = c.trig;
        const QList<ReportItem> items = BuildTableReport(p, s);
        EXPECT_EQ(TextAt(items, QStringLiteral("S01%1").arg(c.expected)), QStringLiteral("Notes")) << c.group << " " << c.titles.size();
        EXPECT_EQ(TextAt(items, "S0115") == QStringLiteral("PhsC"), c.phaseColumnsWritten) << c.group;
        EXPECT_EQ(TextAt(items, "S0114"), c.titles[13]);
        // The step's description right after the comment.
        EXPECT_EQ(TextAt(items, QStringLiteral("S01%1").arg(c.expected + 1)), QStringLiteral("Description")) << c.group;
    }
    // Every column once, the description included: the shipped 19 columns, a user's 15 (the comment in
    // column 14), a narrow table. Cells past the grid's last column type nothing.
    const QStringList fifteen{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                              "Volt_C", "VSlew_C", "Wave_C", "Dwell",   "Loop",   "Comment", "Description"};
    const struct {
        int group;
        QStringList titles;
        QStringList typed;   // the titles typed over the columns, in the table's order
    } layouts[] = {
        {SCF, fifteen, fifteen},
        {TCF, fifteen, fifteen},
        {SCF, {"Freq", "Volt_A", "Dwell", "Notes", "Description"}, {"Freq", "Volt_A", "Dwell", "Notes", "Description"}},
        {TCF, kAmd24ReportStepTitles, kAmd24ReportStepTitles.mid(0, 15) + QStringList{"Notes", "Description"}},
    };
    for (const auto& l : layouts) {
        ReportSnapshot s = Amd24Snapshot(l.group, PhaseThree, {});
        s.stepTable = StepsNamedByTitle(l.titles);
        s.trigColumn = int(l.titles.indexOf(QStringLiteral("Trig"))) + 1;
        const QList<ReportItem> items = BuildTableReport(p, s);
        QStringList typed;
        for (const QString& mark : Starting(Bookmarks(items), "S01"))
            if (!typed.contains(TextAt(items, mark))) typed << TextAt(items, mark);
        EXPECT_EQ(typed, l.typed) << l.group << " " << l.titles.size();
        EXPECT_EQ(Starting(Bookmarks(items), "S01").size(), l.typed.size()) << l.group << " " << l.titles.size();
    }
}

namespace {

using Amd24ReportFiles = AirbusReportFiles;

} // namespace

// Every group's generated template holds every bookmark its report fills, and stays unchanged.
TEST_F(Amd24ReportFiles, EachGroupFromItsGeneratedTemplate)
{
    const TableProfile& p = Amd24Profile();
    const QList<int> measured[] = {{2}, {2}, {1, 2, 7, 8}, {1, 2, 7, 8}, {0}};
    for (int g = 0; g < 5; ++g) {
        const QString code = PowerGroupCode(p, g);
        const QString name = "AMD24_" + code + "_Template.docx";
        const QString templ = program.file("Reports/" + name);
        ASSERT_TRUE(CopyTemplate(name)) << qPrintable(name);
        const QByteArray before = ReadBytes(templ);
        ReportSnapshot s = Amd24Snapshot(g, PhaseThree, measured[g]);
        s.stepTable.rows = {kAmd24ReportStepTitles, kAmd24ReportStepTitles};
        ClearMsgBoxLog();
        EXPECT_EQ(PrintTableReport(p, g, program.path(), [&] { return s; }, [this](const QString& t) { status << t; }),
                  QStringLiteral("Report written to ") + QDir::toNativeSeparators(program.file("Reports/AMD24_" + code + "-000000.docx")));
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(code) << " " << qPrintable(MsgBoxLog().value(0).prompt);
        const QString written = program.file("Reports/AMD24_" + code + "-000000.docx");
        ASSERT_TRUE(QFile::exists(written)) << qPrintable(written);
        DocxDocument doc;
        doc.open(written);
        ExpectValidPackage(doc);
        const QByteArray xml = doc.partData("word/document.xml");
        EXPECT_EQ(BookmarkText(xml, "Bk504"), "Rev B, " + code);
        EXPECT_EQ(BookmarkText(xml, "Bk102"), QStringLiteral("AMD24 Test Report"));
        EXPECT_EQ(ReadBytes(templ), before);
    }
}
