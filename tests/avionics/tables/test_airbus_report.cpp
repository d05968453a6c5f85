// The ABD0100.1.8 and A350 document reports on the Airbus report table: sections, phases, step-table
// columns, the group texts and names, the documents written from their generated templates, and Print in
// each Airbus window.
#include "airbusreportrig.h"
#include "avionics/tables/tables_a350.h"
#include "avionics/tables/tables_amd24.h"
#include "avionics/tables/tables_measpanel.h"
#include "common/reportcheck.h"
#include "platform/documents/docx.h"
#include "tableswindow.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

namespace {

const QStringList kAirbusReportStepTitles{"Freq",   "FSlew",  "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B",
                              "Wave_B", "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Loop",   "PhsB",
                              "PhsC",   "Link",   "Trig",    "Notes",  "Description"};

enum { TableA, TableB, TableC, TableD, TableE };
enum { SVF, TVF, SVFH, TVFH, SCF, TCF, SCFH, TCFH, LDC };

// The phases whose voltage is written at section `slot`: "ABC", "A" or "".
QString PhasesWritten(const QList<ReportItem>& items, int slot)
{
    QString out;
    for (int p = 0; p < 3; ++p)
        if (TextAt(items, QStringLiteral("Bk%1m2%2").arg(slot).arg(p)) != QLatin1String("<none>")) out += QChar(u'A' + p);
    return out;
}

// The column the step table's comment ("Notes", next to last) is typed at.
int CommentColumn(const QList<ReportItem>& items)
{
    for (int c = 1; c <= 30; ++c)
        if (TextAt(items, QStringLiteral("S01%1").arg(c, 2, 10, QLatin1Char('0'))) == QLatin1String("Notes")) return c;
    return 0;
}

} // namespace

TEST(AbdReport, SectionsPhasesAndStepColumns)
{
    const TableProfile& p = AbdProfile();
    // Table C with data at 400 and 800 Hz: 800 Hz (12) first, then 400 Hz (2), nothing else
    ReportSnapshot s = AirbusSnapshot(p, TableC, false, PhaseThree, {2, 12}, kAirbusReportStepTitles);
    QList<ReportItem> items = BuildTableReport(p, s);
    QStringList marks = Bookmarks(items);
    ASSERT_GE(marks.indexOf("Bk12m10"), 0);
    EXPECT_LT(marks.indexOf("Bk12m10"), marks.indexOf("Bk2m10"));
    EXPECT_EQ(marks.filter(QRegularExpression("^Bk\\d+m10$")), (QStringList{"Bk12m10", "Bk2m10"}));
    EXPECT_EQ(TextAt(items, "Bk504"), QStringLiteral("Table C, Rev E"));
    EXPECT_TRUE(Statuses(items).contains(QStringLiteral("Print processing: ABD0100.1.8 Test Standard Table C")));
    EXPECT_TRUE(marks.contains("Bk4h11p2"));   // harmonic tables from column 1, phases A to C
    // every table writes the phases of the phase mode: Table B in three-phase mode A to C
    EXPECT_EQ(PhasesWritten(BuildTableReport(p, AirbusSnapshot(p, TableB, false, PhaseThree, {2}, kAirbusReportStepTitles)), 2), "ABC");
    EXPECT_EQ(PhasesWritten(BuildTableReport(p, AirbusSnapshot(p, TableA, false, PhaseSingle, {2}, kAirbusReportStepTitles)), 2), "A");
    items = BuildTableReport(p, AirbusSnapshot(p, TableB, false, PhaseSingle, {2}, kAirbusReportStepTitles));
    EXPECT_FALSE(Bookmarks(items).contains("Bk4h11p0"));   // from column 2
    EXPECT_EQ(TextAt(items, "Bk4h12p0"), QStringLiteral("1.000"));
    // Table D: the DC section with the phases of the mode, the waveforms, no spectrum, no harmonic table
    s = AirbusSnapshot(p, TableD, true, PhaseThree, {0}, kAirbusReportStepTitles);
    items = BuildTableReport(p, s);
    marks = Bookmarks(items);
    EXPECT_EQ(PhasesWritten(items, 0), "ABC");
    EXPECT_TRUE(marks.contains("Gbkvi2"));
    EXPECT_FALSE(marks.contains("Gbkch0"));
    EXPECT_TRUE(Starting(marks, "Bk4h").isEmpty());
    EXPECT_EQ(TextAt(items, "Bk105"), QStringLiteral("28.0 V DC"));
    // Tables A and C look up "PhsB" and "PhsC": with PhsB and no PhsC Table A types the comment one
    // column further on than Table B
    QStringList noPhsC = kAirbusReportStepTitles;
    noPhsC.removeAll("PhsC");
    s = AirbusSnapshot(p, TableA, false, PhaseThree, {}, noPhsC);
    const int a = CommentColumn(BuildTableReport(p, s));
    s = AirbusSnapshot(p, TableB, false, PhaseThree, {}, noPhsC);
    const int b = CommentColumn(BuildTableReport(p, s));
    EXPECT_EQ(a, 17);   // 17 - 1 + 0 + 1
    EXPECT_EQ(b, a - 1);
}

TEST(A350Report, SectionsPhasesAndStepColumns)
{
    const TableProfile& p = A350Profile();
    EXPECT_EQ(&ReportProfileOf(p), &A350ReportProfile());
    EXPECT_STREQ(ReportProfileOf(p).title, "Airbus A350 Test Report");
    // TVF with data at 400 and 800 Hz: Bk12m then Bk2m, phases A to C, harmonic tables from column 1
    QList<ReportItem> items = BuildTableReport(p, AirbusSnapshot(p, TVF, false, PhaseThree, {2, 12}, kAirbusReportStepTitles));
    QStringList marks = Bookmarks(items);
    EXPECT_EQ(marks.filter(QRegularExpression("^Bk\\d+m10$")), (QStringList{"Bk12m10", "Bk2m10"}));
    EXPECT_EQ(PhasesWritten(items, 12), "ABC");
    EXPECT_TRUE(marks.contains("Bk4h11p2"));
    EXPECT_TRUE(Statuses(items).contains(QStringLiteral("Print processing: ABD A350 Test Power Group TVF")));
    // 900 Hz is the first section of the variable groups
    items = BuildTableReport(p, AirbusSnapshot(p, SVF, false, PhaseThree, {15, 1}, kAirbusReportStepTitles));
    EXPECT_EQ(Bookmarks(items).filter(QRegularExpression("^Bk\\d+m10$")), (QStringList{"Bk15m10", "Bk1m10"}));
    // a single-phase group in three-phase mode writes phase A; LDC in three-phase mode A to C
    EXPECT_EQ(PhasesWritten(items, 15), "A");
    items = BuildTableReport(p, AirbusSnapshot(p, SCF, false, PhaseThree, {2, 12}, kAirbusReportStepTitles));
    EXPECT_EQ(Bookmarks(items).filter(QRegularExpression("^Bk\\d+m10$")), QStringList{"Bk2m10"});
    EXPECT_FALSE(Bookmarks(items).contains("Bk4h11p0"));   // from column 2
    EXPECT_TRUE(Bookmarks(items).contains("Bk4h12p0"));
    items = BuildTableReport(p, AirbusSnapshot(p, LDC, true, PhaseThree, {0}, kAirbusReportStepTitles));
    EXPECT_EQ(PhasesWritten(items, 0), "ABC");
    EXPECT_TRUE(Starting(Bookmarks(items), "Bk4h").isEmpty());
    // the three-phase AC groups look up their phase-angle columns; the others use the columns as they are
    QStringList noPhases = kAirbusReportStepTitles;
    noPhases.removeAll("PhsB");
    noPhases.removeAll("PhsC");
    EXPECT_EQ(CommentColumn(BuildTableReport(p, AirbusSnapshot(p, TCFH, false, PhaseThree, {}, kAirbusReportStepTitles))), 17);
    EXPECT_EQ(CommentColumn(BuildTableReport(p, AirbusSnapshot(p, TCFH, false, PhaseThree, {}, noPhases))), 17);
    EXPECT_EQ(CommentColumn(BuildTableReport(p, AirbusSnapshot(p, SCFH, false, PhaseThree, {}, noPhases))), 15);
    EXPECT_EQ(CommentColumn(BuildTableReport(p, AirbusSnapshot(p, LDC, true, PhaseThree, {}, noPhases))), 15);
    // A table of 15 columns, the notes in column 14 (n - 1) and no phase-angle columns: a three-phase group
    // types the notes at 14 + 1 + 1 = 16 only (not also in column 14, the phase angles' place), the step's
    // description after them; a single-phase group at their own column.
    const QStringList fifteen{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                              "Volt_C", "VSlew_C", "Wave_C", "Dwell",   "Loop",   "Notes",  "Description"};
    for (const int group : {TVF, TCFH, SVF}) {
        items = BuildTableReport(p, AirbusSnapshot(p, group, false, PhaseThree, {}, fifteen));
        const bool three = group != SVF;
        EXPECT_EQ(CommentColumn(items), three ? 16 : 14) << group;
        EXPECT_EQ(TextAt(items, "S0114"), three ? QStringLiteral("<none>") : QStringLiteral("Notes")) << group;
        EXPECT_EQ(TextAt(items, "S0115"), three ? QStringLiteral("<none>") : QStringLiteral("Description")) << group;
        EXPECT_EQ(TextAt(items, "S0117"), three ? QStringLiteral("Description") : QStringLiteral("<none>")) << group;
        EXPECT_EQ(TextAt(items, "S0113"), QStringLiteral("Loop")) << group;
    }
}

// "Bk504": the group's letter and the revision's own suffix, or a user library's name.
TEST(A350Report, GroupTextNamesTheRevisionAsListed)
{
    const TableProfile& p = A350Profile();
    const struct {
        int group;
        const char* item;
        const char* expected;
    } cases[] = {{TVF, "ABD_A350_RevB1", "Table B, Rev B1"},
                 {SVF, "ABD_A350_RevA", "Table A, Rev A"},
                 {LDC, "ABD_A350_RevC", "Table I, Rev C"},
                 {TCF, "MyLib", "Table F, Rev MyLib"}};
    for (const auto& c : cases) {
        ReportSnapshot s = AirbusSnapshot(p, c.group, c.group == LDC, PhaseThree, {}, kAirbusReportStepTitles);
        s.airFrameItem = QLatin1String(c.item);
        EXPECT_EQ(ReportProfileOf(p).groupText(p, s), QLatin1String(c.expected));
    }
}

namespace {

class AirbusReportDocuments : public AirbusReportFiles {
protected:
    // Writes the report of `group` from the generated template `templateName`; the document written and
    // the template unchanged are checked, and its "Bk504" returned.
    QString WriteFromTemplate(const TableProfile& p, int group, const QString& templateName, const QString& written,
                              const QList<int>& measured)
    {
        const QString templ = program.file("Reports/" + templateName);
        if (!CopyTemplate(templateName)) {
            ADD_FAILURE() << "no template " << qPrintable(templateName);
            return {};
        }
        const QByteArray before = ReadBytes(templ);
        const bool dc = p.groups[size_t(group)].mode == GroupMode::Dc;
        ReportSnapshot s = AirbusSnapshot(p, group, dc, PhaseThree, measured, kAirbusReportStepTitles);
        s.stepTable.rows = {kAirbusReportStepTitles, kAirbusReportStepTitles};
        ClearMsgBoxLog();
        EXPECT_EQ(PrintTableReport(p, group, program.path(), [&] { return s; }, [this](const QString& t) { status << t; }),
                  QStringLiteral("Report written to ") + QDir::toNativeSeparators(program.file("Reports/" + written)));
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(templateName) << " " << qPrintable(MsgBoxLog().value(0).prompt);
        EXPECT_EQ(ReadBytes(templ), before);
        const QString path = program.file("Reports/" + written);
        if (!QFile::exists(path)) {
            ADD_FAILURE() << "not written: " << qPrintable(written);
            return {};
        }
        DocxDocument doc;
        doc.open(path);
        ExpectValidPackage(doc);
        const QByteArray xml = doc.partData("word/document.xml");
        EXPECT_EQ(BookmarkText(xml, "Bk102"), QLatin1String(ReportProfileOf(p).title));
        return BookmarkText(xml, "Bk504");
    }
    // The first line of the writer's question when the template is missing.
    QString MissingTemplateQuestion(const TableProfile& p, int group)
    {
        ClearMsgBoxLog();
        PrintTableReport(p, group, program.path(), [&] { return AirbusSnapshot(p, group, false, PhaseThree, {}, kAirbusReportStepTitles); },
                         [this](const QString& t) { status << t; });
        return MsgBoxLog().isEmpty() ? QString() : MsgBoxLog()[0].prompt.section(QStringLiteral("\r\n"), 0, 0);
    }
};

} // namespace

// Tables A to E: "ABD010018_TBL<letter>_Template.docx", documents "ABD010018_<letter>-nnnnnn.docx".
TEST_F(AirbusReportDocuments, AbdTablesFromTheirGeneratedTemplates)
{
    const TableProfile& p = AbdProfile();
    EXPECT_EQ(MissingTemplateQuestion(p, TableA), QStringLiteral("Error in function Print_ABD100_Word of module frmABD010018."));
    const QList<int> measured[] = {{2}, {2}, {1, 2, 12}, {0}, {0}};
    for (int g = TableA; g <= TableE; ++g) {
        const QString letter = PowerGroupCode(p, g);
        EXPECT_EQ(WriteFromTemplate(p, g, "ABD010018_TBL" + letter + "_Template.docx", "ABD010018_" + letter + "-000000.docx",
                                    measured[g]),
                  "Table " + letter + ", Rev E");
    }
}

TEST_F(AirbusReportDocuments, A350GroupsFromTheirGeneratedTemplates)
{
    const TableProfile& p = A350Profile();
    EXPECT_EQ(MissingTemplateQuestion(p, TVF), QStringLiteral("Error in function Print_A350_Word of module frmABD_A350Tables."));
    for (int g = SVF; g <= LDC; ++g) {
        const QString code = PowerGroupCode(p, g);
        const QList<int> measured = g == LDC ? QList<int>{0} : g >= SCF ? QList<int>{2} : QList<int>{1, 2, 12, 15};
        EXPECT_EQ(WriteFromTemplate(p, g, "A350_" + code + "_Template.docx", "A350_" + code + "-000000.docx", measured),
                  QStringLiteral("Table %1, Rev B").arg(QChar(u'A' + g)));
    }
}

namespace {

class AirbusPrint : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
        gReportFolder = program.file(QStringLiteral("Reports"));
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        gAcqInterval = 10.4f;
        gOutputOn = 1;
    }
};

} // namespace

// Each Airbus window's Print acquires first (simulation), then writes the chosen group's document from
// its template under the window's own name.
TEST_F(AirbusPrint, PrintAcquiresAndWritesTheGroupsDocument)
{
    const struct {
        const TableProfile* profile;
        const char* templatePrefix;
        const char* namePrefix;
    } cases[] = {{&Amd24Profile(), "AMD24_", "AMD24_"}, {&AbdProfile(), "ABD010018_TBL", "ABD010018_"}, {&A350Profile(), "A350_", "A350_"}};
    for (const auto& c : cases) {
        profile = c.profile;
        auto w = Open();
        w->Form_Activate();
        const QString code = PowerGroupCode(*c.profile, w->Engine().PowerGroup());
        const QString name = QLatin1String(c.templatePrefix) + code + QStringLiteral("_Template.docx");
        ASSERT_TRUE(QFile::copy(QDir(ProgramFolder()).filePath(QStringLiteral("Reports/") + name),
                                program.file(QStringLiteral("Reports/") + name)))
            << qPrintable(name);
        ClearMsgBoxLog();
        w->cmdPrint_Click();   // the button waits for a run: its handler here
        EXPECT_TRUE(w->Meas().EutDataAcquired()) << c.profile->key;
        const QString report = program.file(QStringLiteral("Reports/") + QLatin1String(c.namePrefix) + code + "-000000.docx");
        ASSERT_TRUE(QFile::exists(report)) << qPrintable(report) << " " << qPrintable(Prompts().join(u'|'));
        EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(u'|'));
        DocxDocument doc;
        doc.open(report);
        const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk102")), QLatin1String(ReportProfileOf(*c.profile).title));
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk114")), QStringLiteral("Three phase mode"));
        EXPECT_FALSE(BookmarkText(xml, QStringLiteral("Bk504")).isEmpty());
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk4h12p0")), w->Measurement().grdSpectrum[0]->item(0, 1)->text());
    }
}
