// The test-table reports' tables as the documents hold them: every shipped table fits its generated
// template, a table longer than its template prints whole at a cost in proportion to its rows, one the
// template cannot hold, and the columns it has no bookmarks for, are named once, a step table the program's
// memory cannot hold is refused in one box, a long step table is filled within a bound of memory (the
// list played holds it as one entry, which prints as a text per cell would), the rows and columns nothing
// goes to leave, and each measured frequency keeps its power-factor verdict with its measurement.
#include "avionics/tables/frmTestTables.h"
#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_report.h"
#include "common/reportcheck.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/events/clock.h"
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/events/msgbox.h"
#include "everymeasurement.h"
#include "reportitems.h"
#include "tablesrig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// What of a step file decides the report's bookmarks: its column titles and its number of rows (the
// cells filled with a mark). Read from the file's text: the shipped files are many.
GridTable StepTableShape(const QString& path)
{
    QFile file(path);
    GridTable t;
    if (!file.open(QIODevice::ReadOnly)) return t;
    const QString text = QString::fromLatin1(file.readAll());
    static const QRegularExpression rows(QStringLiteral("^NoRows=(\\d+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression header(QStringLiteral("^(?:(\\d+)Header|Header(\\d+))=(.*?)\\s*$"), QRegularExpression::MultilineOption);
    QMap<int, QString> titles;
    for (auto it = header.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        titles.insert((m.captured(1) + m.captured(2)).toInt(), m.captured(3));
    }
    t.titles = QStringList{QString()};
    for (int c = 1; titles.contains(c); ++c) t.titles << titles[c];
    t.rows = QList<QStringList>(rows.match(text).captured(1).toInt(), QStringList(t.Cols(), QStringLiteral("x")));
    return t;
}

// A full report of a group: every measurement section, three phases, graphs and full harmonic tables.
ReportSnapshot FullSnapshot(const TableProfile& p, int group, int revision, const GridTable& tests, const GridTable& steps)
{
    ReportSnapshot s;
    s.powerGroup = s.loadedGroup = group;
    s.testRevision = revision;
    s.outputMode = p.groups[size_t(group)].mode == GroupMode::Dc ? ModeDc : ModeAc;
    s.phaseMode = PhaseThree;
    s.printed = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    s.testTable = tests;
    s.stepTable = steps;
    s.trigColumn = FindColumn(steps, QStringLiteral("Trig"));
    FillEveryMeasurement(s, p, group);
    return s;
}

// The bookmarks a report needs of its template (a note goes only where the template has its bookmark).
QStringList NeededBookmarks(const QList<ReportItem>& items)
{
    QStringList out;
    for (const ReportItem& i : items)
        if (i.kind == ReportItem::Kind::Text || i.kind == ReportItem::Kind::Picture) out << i.bookmark;
    return out;
}

class ReportLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        gReportFolder.clear();
        ClearMsgBoxLog();
        QDir(program.path()).mkpath(QStringLiteral("Reports"));
        SetMsgBoxResponder([](const MsgBoxRequest&) {
            MsgBoxAnswer a;
            a.button = vbYes;
            return a;
        });
    }
    void TearDown() override { SetMsgBoxResponder(nullptr); }
    // The generated template of a group in the program folder under test.
    void CopyTemplate(const TableProfile& p, int group, int revision = -1)
    {
        const QString from = TableReportTemplate(p, group, ProgramFolder(), revision);
        const QString to = TableReportTemplate(p, group, program.path(), revision);
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(from, to)) << qPrintable(from);
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    TempDir program;
};

QList<QStringList> Rows(int rows, int cols, const QString& tag)
{
    QList<QStringList> out;
    for (int r = 1; r <= rows; ++r) {
        QStringList row;
        for (int c = 1; c <= cols; ++c) row << QStringLiteral("%1%2.%3").arg(tag).arg(r).arg(c);
        out << row;
    }
    return out;
}

GridTable Table(const QStringList& titles, const QList<QStringList>& rows)
{
    GridTable t;
    t.titles = QStringList{QString()} + titles;
    t.rows = rows;
    return t;
}

} // namespace

TEST(ReportTemplates, EveryShippedTableFitsItsTemplate)
{
    // Every revision's test tables and every step file they name (the longest of each column layout), as
    // a full three-phase report of their group writes them, find each bookmark in the group's generated
    // template.
    QMap<QString, QSet<QString>> templates;   // path -> its bookmarks (lower case)
    for (const TableProfile* p : AllTableProfiles()) {
        const QStringList revisions = FixedRevisionItems(*p);
        for (int revision = 0; revision < revisions.size(); ++revision) {
            const QString folder = QDir(ProgramFolder()).filePath(revisions[revision]);
            for (int g = 0; g < int(p->groups.size()); ++g) {
                const QString testFile = QDir(folder).filePath(TestTableFileName(*p, g, revision));
                if (!QFile::exists(testFile)) continue;   // a group this revision has not
                GridTable tests;
                ASSERT_TRUE(ReadGridFile(testFile, GridFileKind::TestTable, p->testTableMaxCols, tests, nullptr)) << qPrintable(testFile);
                const QString templatePath = TableReportTemplate(*p, g, ProgramFolder(), revision);
                if (!templates.contains(templatePath)) {
                    DocxDocument templ;
                    templ.open(templatePath);
                    QSet<QString>& names = templates[templatePath];
                    for (const QString& n : templ.bookmarkNames()) names.insert(n.toLower());
                }
                const QSet<QString>& names = templates[templatePath];
                QMap<QStringList, GridTable> longest;
                for (int row = 1; row <= tests.Rows(); ++row) {
                    const QString base = tests.Cell(row, tests.Cols());
                    if (base.isEmpty()) continue;
                    const GridTable steps = StepTableShape(QDir(folder).filePath(base + QStringLiteral(".ini")));
                    if (steps.Rows() > longest.value(steps.titles).Rows()) longest.insert(steps.titles, steps);
                }
                if (longest.isEmpty()) longest.insert({}, GridTable::Cleared());
                for (const GridTable& steps : longest) {
                    const ReportSnapshot s = FullSnapshot(*p, g, revision, tests, steps);
                    for (const QString& b : NeededBookmarks(BuildTableReport(*p, s)))
                        EXPECT_TRUE(names.contains(b.toLower())) << qPrintable(revisions[revision]) << " group " << g << " steps "
                                                                 << qPrintable(steps.titles.join(u',')) << ": " << qPrintable(b);
                }
            }
        }
    }
}

TEST_F(ReportLayout, ALongTablePrintsWholeAndTheRowsAndColumnsNothingGoesToLeave)
{
    // A350 TVF: its longest shipped test table has 45 rows; a user step table of 60 rows of 14 columns.
    const TableProfile& p = A350Profile();
    CopyTemplate(p, 1);
    const QStringList testTitles{"Group", "No.", "Test Method", "Para.", "Condition", "Limit", "Link", "Step File"};
    QStringList stepTitles{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C",
                           "VSlew_C", "Wave_C", "Dwell", "Loop", "Notes", "Description"};
    ReportSnapshot s = FullSnapshot(p, 1, 1, Table(testTitles, Rows(47, 8, "t")), Table(stepTitles, Rows(60, 15, "s")));
    s.blocks.remove(7);   // 600 Hz not measured
    s.unreadableBlocks.insert(7);
    s.blocks.remove(3);
    const QString written = program.file(QStringLiteral("Reports/A350_TVF-000000.docx"));
    EXPECT_EQ(PrintTableReport(p, 1, program.path(), [&] { return s; }, {}),
              QStringLiteral("Report written to ") + QDir::toNativeSeparators(written));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    DocxDocument doc;
    doc.open(written);
    ExpectValidPackage(doc);
    const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
    // Every row, the rows past the template's added; the titles over the columns; the step numbers.
    EXPECT_EQ(BookmarkText(xml, "Ts4708"), QStringLiteral("t47.8"));
    EXPECT_EQ(BookmarkText(xml, "Ts0003"), QStringLiteral("Test Method"));
    // The last visible column, once, where a three-phase table without its phase-angle columns has it: 14 +
    // 1 + 1.
    EXPECT_EQ(BookmarkText(xml, "S6016"), QStringLiteral("s60.14"));
    EXPECT_EQ(BookmarkText(xml, "S0016"), QStringLiteral("Notes"));
    EXPECT_EQ(BookmarkText(xml, "S6017"), QStringLiteral("s60.15"));   // then the step's description
    EXPECT_EQ(BookmarkText(xml, "S0017"), QStringLiteral("Description"));
    EXPECT_EQ(BookmarkText(xml, "S6000"), QStringLiteral("60"));
    // The template's columns 9 to 12 of the test table, and the step columns 14, 15 and 18 up, are gone.
    for (const char* gone : {"Ts0109", "Ts4712", "S0114", "S0115", "S6014", "S0118", "S6026"})
        EXPECT_EQ(BookmarkText(xml, QLatin1String(gone)), QStringLiteral("<no bookmark>")) << gone;
    // The sections: a measured one with its three phases; the unread and the unmeasured say so, each once.
    EXPECT_EQ(BookmarkText(xml, "Bk12m22"), QStringLiteral("1.00"));
    EXPECT_EQ(BookmarkText(xml, "Bk7m10"), QStringLiteral("<no bookmark>"));
    const QString text = PartText(xml);
    EXPECT_EQ(text.count(QStringLiteral("Measured at 600 Hz, but its measurement data file could not be read.\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Not measured at 440 Hz.\n")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("EUT measurements at 440 Hz")));
    // The harmonic tables: titles over the five columns.
    EXPECT_EQ(BookmarkText(xml, "Bk4h01p2"), QStringLiteral("Freq (Hz)"));

    // A short one: the template's rows past it leave; single-phase mode: phases B and C leave too.
    ClearMsgBoxLog();
    s.testTable = Table(testTitles, Rows(2, 8, "t"));
    s.stepTable = Table(stepTitles, Rows(1, 15, "s"));
    s.phaseMode = PhaseSingle;
    PrintTableReport(p, 1, program.path(), [&] { return s; }, {});
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    DocxDocument shortDoc;
    shortDoc.open(program.file(QStringLiteral("Reports/A350_TVF-000001.docx")));
    const QStringList names = shortDoc.bookmarkNames();
    EXPECT_TRUE(names.contains("Ts0208"));
    for (const char* gone : {"Ts0301", "S0201", "Bk12m21", "Bk4h11p1"}) EXPECT_FALSE(names.contains(QLatin1String(gone))) << gone;
    const QString shortText = PartText(shortDoc.partData(QStringLiteral("word/document.xml")));
    EXPECT_FALSE(shortText.contains(QStringLiteral("Phase B\t")));
    // Phases B and C: their 4 graphs and 2 tables give way to one line.
    EXPECT_EQ(shortText.count(QStringLiteral("Not measured: the source is in single-phase mode.")), 1);
    EXPECT_FALSE(shortText.contains(QStringLiteral("Harmonic currents, phase B")));
}

TEST_F(ReportLayout, RowsATemplateCannotHoldAreNamedOnce)
{
    // A user's template whose test-table bookmarks stand in lines, for two rows only.
    DocxDocument t;
    BuildDocxTemplate("line {Bk102}\nline {Ts0101} {Ts0102}\nline {Ts0201} {Ts0202}\nline {Bk510}\n", t);
    t.saveAs(program.file(QStringLiteral("Reports/MS704_SAC_Template.docx")));
    ReportSnapshot s = FullSnapshot(Ms704Profile(), 0, 5, Table({"Group", "No."}, Rows(5, 2, "t")), GridTable::Cleared());
    s.blocks.clear();
    s.selectedHasData = false;
    QList<ReportItem> items = BuildTableReport(Ms704Profile(), s);
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const ReportItem& i) {
                                   return i.kind == ReportItem::Kind::Text && !i.bookmark.startsWith(QLatin1String("Ts")) &&
                                          i.bookmark != QLatin1String("Bk102") && i.bookmark != QLatin1String("Bk510");
                               }),
                items.end());
    const QString path = program.file(QStringLiteral("Reports/user.docx"));
    const ReportPlayResult result = PlayTableReport(Ms704Profile(), items, program.file(QStringLiteral("Reports/MS704_SAC_Template.docx")),
                                                    path, {});
    EXPECT_TRUE(result.written);
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Error in function Print_MS704T_Word of module frmMS704_Tables.\r\n"
                                                    "The template has no rows 3 to 5 for the test table.\r\nDo you wish to continue?")});
    DocxDocument doc;
    doc.open(path);
    EXPECT_EQ(BookmarkText(doc.partData(QStringLiteral("word/document.xml")), "Ts0202"), QStringLiteral("t2.2"));
    EXPECT_EQ(BookmarkText(doc.partData(QStringLiteral("word/document.xml")), "Bk510"), s.observations);
}

namespace {
const QStringList kLongTableTestTitles{"Group", "No.", "Test Method", "Para.", "Condition", "Limit", "Link", "Step File"};
const QStringList kLongTableStepTitles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                                       "Volt_C", "VSlew_C", "Wave_C", "Dwell",   "Loop",   "Notes",  "Description"};
} // namespace

namespace {
const QStringList kAmd24LongTableStepTitles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B",
                                            "Wave_B", "Volt_C",  "VSlew_C", "Wave_C", "Dwell",  "Loop",   "PhsB",
                                            "PhsC",   "Link",    "Trig",    "Notes",  "Description"};
} // namespace

// A step table whose rows would take the report past the memory it may take (here a template whose last
// step row carries 1,200 bookmarks more, each reckoned for every row added): one box names the table's rows and its
// columns as the window shows them, before a row is added; nothing is written, and the refusal costs what a
// report of one step does at the most (the bookmark index built once, no walk through rows).
TEST_F(ReportLayout, AStepTableTheReportCannotHoldIsRefusedInOneBox)
{
    const struct {
        const TableProfile& (*profile)();
        int group;
        const QStringList* titles;
    } cases[] = {{&A350Profile, 1, &kLongTableStepTitles}, {&Amd24Profile, 3, &kAmd24LongTableStepTitles}};
    for (const auto& c : cases) {
        const TableProfile& p = c.profile();
        SCOPED_TRACE(p.windowName);
        ClearMsgBoxLog();
        CopyTemplate(p, c.group);
        {
            const QString path = TableReportTemplate(p, c.group, program.path());
            DocxDocument heavy;
            heavy.open(path);
            // In the template's last step row: the row the rows added repeat.
            int last = 99;
            while (last > 1 && !heavy.hasBookmark(QStringLiteral("S%1").arg(last, 2, 10, QLatin1Char('0')) + QStringLiteral("01"))) --last;
            ASSERT_TRUE(heavy.goToBookmark(QStringLiteral("S%1").arg(last, 2, 10, QLatin1Char('0')) + QStringLiteral("01")));
            for (int i = 1; i <= 1200; ++i) heavy.addBookmark(QStringLiteral("Pad%1").arg(i));
            heavy.saveAs(path);
        }
        auto play = [&](int rows, const QString& name) {
            // A test table the templates hold: only the step table's rows are added.
            ReportSnapshot s = FullSnapshot(p, c.group, 1, Table(kLongTableTestTitles, Rows(2, 8, "t")),
                                            Table(*c.titles, Rows(rows, int(c.titles->size()), "s")));
            return PlayTableReport(p, BuildTableReportPlan(p, s), TableReportTemplate(p, c.group, program.path()), program.file(name), {});
        };
        const ReportPlayResult one = play(1, QStringLiteral("one.docx"));
        ASSERT_TRUE(one.written);
        ASSERT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
        const ReportPlayResult refused = play(10000, QStringLiteral("refused.docx"));
        EXPECT_FALSE(refused.written);
        EXPECT_FALSE(QFileInfo::exists(program.file(QStringLiteral("refused.docx"))));
        EXPECT_EQ(Prompts().join(u'|').toStdString(),
                  (WriterErrorHead(p) + QStringLiteral("\r\nFilling in the report would take more than 300 MB of memory: the test "
                                                       "sequence has 10000 rows \u00d7 %1 columns. No report was written.")
                                            .arg(c.titles->size()))
                      .toStdString());
        EXPECT_EQ(refused.work.bookmarkIndexBuilds, 1);
        EXPECT_LE(refused.work.nodesVisited, one.work.nodesVisited);
    }
}

// A step table of more columns than its template has bookmarks for (25 columns and the step's description,
// where the A350 template's step table has 26 and the step numbers): one question names the columns it
// lacks and the rows they cover, Yes prints every other text, and no question follows for any row.
TEST_F(ReportLayout, ColumnsATemplateLacksAreNamedInOneQuestion)
{
    const TableProfile& p = A350Profile();
    CopyTemplate(p, 1);
    QStringList titles = kLongTableStepTitles.mid(0, 14);
    for (int c = 15; c <= 25; ++c) titles << QStringLiteral("Col%1").arg(c);
    titles << QStringLiteral("Description");
    const ReportSnapshot s = FullSnapshot(p, 1, 1, Table(kLongTableTestTitles, Rows(45, 8, "t")), Table(titles, Rows(300, 26, "s")));
    const QString path = program.file(QStringLiteral("wide.docx"));
    const ReportPlayResult result = PlayTableReport(p, BuildTableReportPlan(p, s), TableReportTemplate(p, 1, program.path()), path, {});
    EXPECT_TRUE(result.written);
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(Prompts(), QStringList{WriterErrorHead(p) + QStringLiteral("\r\nThe template has no columns for \"Col25\" and \"Description\" "
                                                                          "of the test sequence (rows 1 to 300).\r\nDo you wish to continue?")});
    DocxDocument doc;
    doc.open(path);
    const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
    EXPECT_EQ(BookmarkText(xml, "S30014"), QStringLiteral("s300.14"));
    EXPECT_EQ(BookmarkText(xml, "S30000"), QStringLiteral("300"));
    EXPECT_EQ(BookmarkText(xml, "S0001"), QStringLiteral("Freq"));
    EXPECT_EQ(BookmarkText(xml, "S30027"), QStringLiteral("<no bookmark>"));

    // No: the document as far as it got, the step table laid out but not typed.
    ClearMsgBoxLog();
    SetMsgBoxResponder([](const MsgBoxRequest&) {
        MsgBoxAnswer a;
        a.button = vbNo;
        return a;
    });
    const ReportPlayResult stopped = PlayTableReport(p, BuildTableReportPlan(p, s), TableReportTemplate(p, 1, program.path()),
                                                     program.file(QStringLiteral("stopped.docx")), {});
    EXPECT_TRUE(stopped.written);
    EXPECT_TRUE(stopped.aborted);
    EXPECT_EQ(Prompts().size(), 1);
}

namespace {
// The texts of a part's bookmarks whose names `names` matches: each bookmark's runs' texts joined, read in one
// pass (the part of a long table is large).
QHash<QString, QString> BookmarkTexts(const QByteArray& xml, const QRegularExpression& names)
{
    QHash<QString, QString> texts;
    QHash<QString, QString> open;   // id -> name
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.qualifiedName() == QLatin1String("w:bookmarkStart")) {
            const QString name = reader.attributes().value(QStringLiteral("w:name")).toString();
            if (names.match(name).hasMatch()) {
                open.insert(reader.attributes().value(QStringLiteral("w:id")).toString(), name);
                texts.insert(name, QString());
            }
        } else if (token == QXmlStreamReader::StartElement && reader.qualifiedName() == QLatin1String("w:bookmarkEnd")) {
            open.remove(reader.attributes().value(QStringLiteral("w:id")).toString());
        } else if (token == QXmlStreamReader::StartElement && reader.qualifiedName() == QLatin1String("w:t")) {
            const QString text = reader.readElementText();
            for (const QString& name : std::as_const(open)) texts[name] += text;
        }
    }
    return texts;
}

// A part of a saved document as its archive holds it.
QByteArray SavedDocumentPart(const QString& path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(QStringLiteral("word/document.xml"))) return {};
    QuaZipFile part(&zip);
    return part.open(QIODevice::ReadOnly) ? part.readAll() : QByteArray();
}

// The process's own peak resident memory (the system's figure for a process counts that of the process it
// was started from too).
qint64 PeakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

constexpr int kBoundedRows = 5000;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBuiltWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBuiltWithAddressSanitizer = true;
#else
constexpr bool kBuiltWithAddressSanitizer = false;
#endif
#else
constexpr bool kBuiltWithAddressSanitizer = false;
#endif
// The peak resident memory a process of the tests may reach filling in the report of kBoundedRows rows: the
// tests' own program with its templates, the window's snapshot, the report's list of texts and the document.
constexpr qint64 kBoundedReportPeak = 200 << 20;
} // namespace

// A step table of 5,000 rows filled in on the A350 TVF template in a process of its own (its peak memory is
// its own): written whole within kBoundedReportPeak of the process's peak resident memory, its document
// holds every bookmark of every row, each with its text.
TEST_F(ReportLayout, AStepTableOfThousandsOfRowsIsFilledWithinABoundOfMemory)
{
    if (!qEnvironmentVariableIsSet("KQZT_TEST_BOUNDED_REPORT")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KQZT_TEST_BOUNDED_REPORT"), QStringLiteral("1"));
        QProcess self;
        self.setProcessEnvironment(env);
        self.setProcessChannelMode(QProcess::MergedChannels);
        self.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=ReportLayout.AStepTableOfThousandsOfRowsIsFilledWithinABoundOfMemory")});
        ASSERT_TRUE(self.waitForStarted(ScaledMs(10000))) << "the report's process did not start";
        const bool finished = self.waitForFinished(ScaledMs(180000));
        const QString output = QString::fromLocal8Bit(self.readAll());
        if (!finished) {
            self.kill();
            self.waitForFinished(ScaledMs(10000));
            FAIL() << "the report's process did not finish within its time: " << output.toStdString();
        }
        EXPECT_EQ(self.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    const TableProfile& p = A350Profile();
    CopyTemplate(p, 1);
    const QString path = program.file(QStringLiteral("bounded.docx"));
    {
        const ReportSnapshot s = FullSnapshot(p, 1, 1, Table(kLongTableTestTitles, Rows(45, 8, "t")),
                                              Table(kLongTableStepTitles, Rows(kBoundedRows, 15, "s")));
        const ReportPlayResult result = PlayTableReport(p, BuildTableReportPlan(p, s), TableReportTemplate(p, 1, program.path()), path, {});
        ASSERT_TRUE(result.written);
        EXPECT_FALSE(result.aborted);
    }
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    const qint64 peak = PeakResidentBytes();
    ASSERT_GT(peak, 0);
    // Under AddressSanitizer the process's resident memory holds the sanitizer's shadow and quarantine
    // besides the report's: the bound is the program's, and is read only where it runs as the program does.
    if (!kBuiltWithAddressSanitizer) {
        EXPECT_LT(peak, kBoundedReportPeak) << "peak resident memory " << peak / (1 << 20) << " MB";
    }
    // Every step's cell in its bookmark: the row's number, then each column's text.
    const QHash<QString, QString> texts = BookmarkTexts(SavedDocumentPart(path), QRegularExpression(QStringLiteral("^S\\d{4,}$")));
    EXPECT_EQ(texts.size(), (kBoundedRows + 1) * 16);
    int wrong = 0;
    for (int r = 1; r <= kBoundedRows; ++r)
        for (int c = 0; c <= 15; ++c) {
            const QString expected = c == 0 ? QString::number(r) : QStringLiteral("s%1.%2").arg(r).arg(c);
            // The notes (column 14) in column 16, the description after them.
            const int at = c < 14 ? c : c + 2;
            wrong += texts.value(QStringLiteral("S%1%2").arg(r, 2, 10, QLatin1Char('0')).arg(at, 2, 10, QLatin1Char('0'))) != expected;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(texts.value(QStringLiteral("S0017")), QStringLiteral("Description"));
}

// A step table longer than its template's: every row added costs the same, whatever the rows before it
// (the bookmark index is built once and kept as rows come), and no question is asked.
TEST_F(ReportLayout, RowsAddedCostInProportionToTheirNumber)
{
    const TableProfile& p = A350Profile();
    CopyTemplate(p, 1);
    QList<DocxDocument::Work> work;
    for (const int rows : {50, 100, 200}) {
        const ReportSnapshot s = FullSnapshot(p, 1, 1, Table(kLongTableTestTitles, Rows(45, 8, "t")),
                                              Table(kLongTableStepTitles, Rows(rows, 15, "s")));
        const QString path = program.file(QStringLiteral("steps%1.docx").arg(rows));
        const ReportPlayResult result = PlayTableReport(p, BuildTableReportPlan(p, s), TableReportTemplate(p, 1, program.path()), path, {});
        ASSERT_TRUE(result.written) << rows;
        EXPECT_EQ(result.work.bookmarkIndexBuilds, 1) << rows;
        work << result.work;
        if (rows == 200) {
            DocxDocument doc;
            doc.open(path);
            const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
            EXPECT_EQ(BookmarkText(xml, "S20017"), QStringLiteral("s200.15"));   // the description after the notes (16)
            EXPECT_EQ(BookmarkText(xml, "S20000"), QStringLiteral("200"));
        }
    }
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    const qint64 first = work[1].nodesVisited - work[0].nodesVisited, second = work[2].nodesVisited - work[1].nodesVisited;
    EXPECT_GT(first, 0);
    EXPECT_LE(second, 2 * first + first / 10);   // 100 rows more cost twice what 50 did
}

// The list the print command plays holds the step table as one entry, whatever its rows, that gives each
// cell's text as it is typed: played, it makes the very document, with the very questions, that the list of a
// text per cell makes, on a table the template holds and on one it lacks columns for (Yes and No).
TEST_F(ReportLayout, TheStepTableIsOneEntryOfTheListAndPrintsAsATextPerCell)
{
    QStringList wide = kLongTableStepTitles.mid(0, 14);
    for (int c = 15; c <= 25; ++c) wide << QStringLiteral("Col%1").arg(c);
    wide << QStringLiteral("Description");
    const struct {
        const TableProfile& (*profile)();
        int group;
        QStringList titles;
        int answer;
    } cases[] = {{&Amd24Profile, 3, kAmd24LongTableStepTitles, vbYes}, {&A350Profile, 1, wide, vbYes}, {&A350Profile, 1, wide, vbNo}};
    for (const auto& c : cases) {
        const TableProfile& p = c.profile();
        SCOPED_TRACE(QStringLiteral("%1, %2 columns, answer %3").arg(QLatin1String(p.windowName)).arg(c.titles.size()).arg(c.answer).toStdString());
        CopyTemplate(p, c.group);
        SetMsgBoxResponder([&c](const MsgBoxRequest&) {
            MsgBoxAnswer a;
            a.button = c.answer;
            return a;
        });
        auto snapshot = [&](int rows) {
            return FullSnapshot(p, c.group, 1, Table(kLongTableTestTitles, Rows(45, 8, "t")),
                                Table(c.titles, Rows(rows, int(c.titles.size()), "s")));
        };
        EXPECT_EQ(BuildTableReportPlan(p, snapshot(10)).size(), BuildTableReportPlan(p, snapshot(1000)).size());
        const ReportSnapshot s = snapshot(120);
        const QList<ReportItem> plan = BuildTableReportPlan(p, s);
        const QList<ReportItem> every = BuildTableReport(p, s);
        EXPECT_EQ(std::count_if(plan.cbegin(), plan.cend(), [](const ReportItem& i) { return i.kind == ReportItem::Kind::Cells; }), 1);
        EXPECT_TRUE(ExpandReportCells(plan) == every);
        EXPECT_EQ(TextAt(every, QStringLiteral("S12014")), QStringLiteral("s120.14"));
        QList<QByteArray> parts;
        QList<QStringList> prompts;
        for (const QList<ReportItem>* items : {&plan, &every}) {
            ClearMsgBoxLog();
            const QString path = program.file(QStringLiteral("cells%1.docx").arg(parts.size()));
            QFile::remove(path);
            const ReportPlayResult result = PlayTableReport(p, *items, TableReportTemplate(p, c.group, program.path()), path, {});
            EXPECT_TRUE(result.written);
            EXPECT_EQ(result.aborted, c.answer == vbNo);
            parts << SavedDocumentPart(path);
            prompts << Prompts();
        }
        EXPECT_FALSE(parts[0].isEmpty());
        EXPECT_TRUE(parts[0] == parts[1]);
        EXPECT_EQ(prompts[0], prompts[1]);
        EXPECT_EQ(prompts[0].size(), c.titles.size() > 20 ? 1 : 0);
        EXPECT_EQ(BookmarkText(parts[0], "S12014") == QLatin1String("s120.14"), c.answer == vbYes);   // No: not typed
    }
}

class ReportPowerFactor : public ::testing::TestWithParam<const TableProfile*> {};

namespace {

// A measurement page for the engine, on one group.
class PowerFactorView : public MeasView {
public:
    MeasEngine* engine = nullptr;
    int selected = 2;
    int group = 0;
    void SetStatusText(const QString&) override {}
    void SetBusy(bool) override {}
    void ProcessEvents() override {}
    int TestFrequencyIndex() const override { return selected; }
    void SelectTestFrequencyIndex(int index) override { selected = engine ? engine->TestFrequencyClick(index) : index; }
    int TestRevision() const override { return 1; }
    int PowerGroup() const override { return group; }
    int EutCategory() const override { return 0; }
    void ShowPanel() override {}
    void ShowWaveform(int) override {}
    void ShowSpectrum(int) override {}
    void ShowSpectrumTable(int) override {}
    void ControlsChanged() override {}
};

// The variable-frequency three-phase group of each standard.
int VariableGroup(const TableProfile& p)
{
    for (int g = 0; g < int(p.groups.size()); ++g)
        if (ReportProfileOf(p).reloadsPerFrequency(g) && ReportProfileOf(p).threePhaseGroup(g)) return g;
    for (int g = 0; g < int(p.groups.size()); ++g)
        if (ReportProfileOf(p).reloadsPerFrequency(g)) return g;
    return -1;
}

} // namespace

TEST_P(ReportPowerFactor, EachReloadedSectionKeepsItsOwnVerdict)
{
    const TableProfile& p = *GetParam();
    TempDir program;
    gInterfaceType = InterfaceSimulation;
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    gFreq = 400;
    gReportFolder = program.path();
    PowerFactorView view;
    view.group = VariableGroup(p);
    ASSERT_GE(view.group, 0);
    MeasEngine meas(p, view, program.path());
    view.engine = &meas;
    meas.InitMeasurement();
    Clock::SetSpeed(1000);
    meas.AutoAcquireClick();
    Clock::SetSpeed(1);
    // What the display shows last is another frequency's: the sections must not take it.
    meas.Record().panel.pfLeadLimit = meas.Record().panel.pfLagLimit = meas.Record().panel.pfResult = QStringLiteral("shown");
    ReportSnapshot s;
    s.powerGroup = view.group;
    TakeReportMeasurements(s, p, meas, view.selected);
    ASSERT_FALSE(s.blocks.isEmpty());
    for (auto it = s.blocks.cbegin(); it != s.blocks.cend(); ++it) {
        const std::optional<PowerFactorVerdict> pf = meas.PowerFactorAt(it.key());
        ASSERT_TRUE(pf.has_value()) << it.key();
        EXPECT_FALSE(pf->result.isEmpty()) << it.key();
        EXPECT_EQ(it->pfLeadLimit, pf->lead) << it.key();
        EXPECT_EQ(it->pfLagLimit, pf->lag) << it.key();
        EXPECT_EQ(it->pfResult, pf->result) << it.key();
        // DO-160 judges no power factor: "n/a" is what its sections say.
        if (&p == &Do160Profile()) EXPECT_EQ(it->pfResult, QStringLiteral("n/a"));
        else
            EXPECT_TRUE(it->pfResult == QLatin1String("Pass") || it->pfResult == QLatin1String("Fail")
                        || it->pfResult == QLatin1String("No limit"))
                << qPrintable(it->pfResult);
    }
    // A new run forgets them with the measured frequencies.
    meas.ClearMeasDataAcquired();
    EXPECT_FALSE(meas.PowerFactorAt(s.blocks.firstKey()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Profiles, ReportPowerFactor, ::testing::ValuesIn(AllTableProfiles().begin(), AllTableProfiles().end()),
                         ProfileName);

// The memory a report may take is the report's own: a report written, a long step table shown in a window
// that is then closed, and memory held beside (as an allocator keeps what it freed, or a build that checks
// every access takes more), the same report is written again, the same document; in a fresh program too.
TEST_F(ReportLayout, TheSameReportIsWrittenWhateverTheProgramHoldsBesideIt)
{
    const TableProfile& p = Amd24Profile();
    CopyTemplate(p, 3);
    const ReportSnapshot s = FullSnapshot(p, 3, 1, Table(kLongTableTestTitles, Rows(45, 8, "t")),
                                          Table(kAmd24LongTableStepTitles, Rows(2000, int(kAmd24LongTableStepTitles.size()), "s")));
    auto play = [&](const QString& name) {
        const ReportPlayResult result =
            PlayTableReport(p, BuildTableReportPlan(p, s), TableReportTemplate(p, 3, program.path()), program.file(name), {});
        EXPECT_TRUE(result.written) << qPrintable(name);
        return SavedDocumentPart(program.file(name));
    };
    const QByteArray first = play(QStringLiteral("first.docx"));
    {
        frmTestTables window(p, nullptr, program.path());
        const GridTable steps = Table(kAmd24LongTableStepTitles, Rows(5000, int(kAmd24LongTableStepTitles.size()), "w"));
        window.ShowStepTable(steps, StepGridPresentation(steps, false, false));
        EXPECT_EQ(window.StepTable().Rows(), 5000);
    }
    // More than the report's whole budget, held and touched.
    std::vector<char> held(static_cast<size_t>(DocxDocument::kMaxFilledBytes));
    std::fill(held.begin(), held.end(), char(1));
    const QByteArray again = play(QStringLiteral("again.docx"));
    EXPECT_EQ(held[held.size() / 2], char(1));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(again, first);
}
