// The test-table reports as a reader sees them: one report of each standard's family filled from a real
// run on the fake source (a test of the group run on the list system, then the measurement at every test
// frequency), converted by the office suite and read back page by page: every value the report filled
// stands whole on one line, no table keeps an empty row, every table has its heading.
//
// With KQZT_RENDER_DIR set, the documents, their PDFs and a picture of each page are kept there.
#include "avionics/tables/tables_measpanel.h"
#include "common/docrender.h"
#include "link/programfiles.h"
#include "reportitems.h"
#include "tableswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>

namespace {

struct RenderFamily {
    const char* name;
    const TableProfile& (*profile)();
    const char* revision;   // the revision list's item
    int group;
    int row;        // the test-table row clicked
};

// The variable-frequency three-phase group of each standard: the most a report holds.
const RenderFamily kRenderFamilies[] = {
    {"MS704", &Ms704Profile, "MS704_RevF", 3, 1},        // TVF
    {"B787", &B787Profile, "B787_RevB", 0, 1},           // 115 V VF
    {"DO160", &Do160Profile, "DO160_RevG", 4, 1},        // A(WF) 115 V
    {"AMD24", &Amd24Profile, "AMD24_RevC", 3, 1},        // TVF
    {"ABD", &AbdProfile, "ABD010018_RevE", 2, 1},        // Table C
    {"A350", &A350Profile, "ABD_A350_RevB", 1, 1},       // TVF
};

void PrintTo(const RenderFamily& f, std::ostream* os) { *os << f.name; }

class TablesRender : public TablesWindowRig, public ::testing::WithParamInterface<RenderFamily> {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        gOutputOn = 1;
        gFreq = 400;
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        gReportFolder = program.path();
        gModelName = QStringLiteral("KQ3000");
        gSerialNumber = QStringLiteral("HK12345");
        gReportHeader[0] = QStringLiteral("Power Lab 4");
        gReportHeader[1] = QStringLiteral("Bench 2");
        Connect();
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        TablesWindowRig::TearDown();
    }
};

// The texts of a document part's table rows: one list of cell texts per row, per table.
QList<QList<QStringList>> DocumentTableTexts(const QByteArray& xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    QList<QList<QStringList>> tables;
    const QDomNodeList tbls = doc.elementsByTagName(QStringLiteral("w:tbl"));
    for (int i = 0; i < tbls.size(); ++i) {
        QList<QStringList> rows;
        for (QDomElement tr = tbls.at(i).firstChildElement(QStringLiteral("w:tr")); !tr.isNull();
             tr = tr.nextSiblingElement(QStringLiteral("w:tr"))) {
            QStringList cells;
            for (QDomElement tc = tr.firstChildElement(QStringLiteral("w:tc")); !tc.isNull();
                 tc = tc.nextSiblingElement(QStringLiteral("w:tc"))) {
                QString text;
                const QDomNodeList ts = tc.elementsByTagName(QStringLiteral("w:t"));
                for (int t = 0; t < ts.size(); ++t) text += ts.at(t).toElement().text();
                cells << text.trimmed();
            }
            rows << cells;
        }
        tables << rows;
    }
    return tables;
}

// A picture of each page, where KQZT_RENDER_DIR asks for them.
void KeepRenderedPages(const QString& pdf, const QString& name)
{
    const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QFile::copy(pdf, QDir(dir).filePath(name + QStringLiteral(".pdf")));
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                                                   QDir(dir).filePath(name)});
}

} // namespace

TEST_P(TablesRender, AReportOfARealRunReadsWholeOnItsPages)
{
    const RenderFamily& f = GetParam();
    profile = &f.profile();
    Clock::SetSpeed(50);
    auto w = std::make_unique<frmTestTables>(*profile, nullptr, ProgramFolder());
    const int revision = w->cmbAirFrame->findText(QLatin1String(f.revision));
    ASSERT_GE(revision, 0) << f.revision;
    w->SelectRevision(revision);
    w->Form_Activate();
    w->optTestTable[size_t(f.group)]->setChecked(true);
    w->Engine().TestTableClick(f.row, 1);
    ASSERT_GT(w->Engine().StepTable().Rows(), 0) << "no step table for row " << f.row;
    w->chkAutoAcquire->setChecked(true);
    w->txtEUT->setText(QStringLiteral("Galley oven GO-7, serial 0042"));
    w->txtComment->setText(QStringLiteral("Normal steady state at the nominal voltage"));
    EXPECT_FALSE(w->cmdPrint->isEnabled());   // no test started yet
    w->cmdStart->click();
    ASSERT_TRUE(w->Meas().EutDataAcquired()) << qPrintable(w->lblStatus->text() + QLatin1Char('|') + Prompts().join(QLatin1Char('|')));
    EXPECT_TRUE(w->lblStatus->text().startsWith(QStringLiteral("Test Completed. Measurement data written to ")))
        << qPrintable(w->lblStatus->text());
    const QList<ReportItem> items = BuildTableReport(*profile, w->TakeReportSnapshot());
    ASSERT_TRUE(w->cmdPrint->isEnabled());
    w->cmdPrint->click();
    const QStringList written = QDir(program.path()).entryList({QStringLiteral("*.docx")});
    ASSERT_EQ(written.size(), 1) << qPrintable(w->lblStatus->text());
    const QString docx = program.file(written.first());
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(docx));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));

    const RenderedDocument page = RenderDocument(docx);
    ASSERT_TRUE(page.ok()) << qPrintable(page.error);
    KeepRenderedPages(page.pdf, QLatin1String(f.name));
    std::printf("%s report: %lld pages\n", f.name, static_cast<long long>(page.pages.size()));
    const QString all = page.text();
    // Every value typed stands whole on one line: a short one as it is, a longer one word by word.
    QStringList broken;
    for (const ReportItem& i : Texts(items)) {
        if (i.kind != ReportItem::Kind::Text) continue;
        const QString value = i.text.simplified();
        if (value.size() < 2) continue;
        const QStringList parts = value.size() <= 8 ? QStringList{value} : value.split(QLatin1Char(' '));
        for (const QString& p : parts)
            if (p.size() >= 2 && !all.contains(p)) broken << i.bookmark + QStringLiteral("=") + p;
    }
    EXPECT_TRUE(broken.isEmpty()) << qPrintable(broken.join(QStringLiteral(", ")));
    // No page is only the page header and footer.
    for (qsizetype p = 0; p < page.pages.size(); ++p) {
        QStringList lines = page.pages[p].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& l) {
            const QString t = l.trimmed();
            return t.isEmpty() || t.startsWith(QLatin1String("Power Lab 4")) || t.startsWith(QLatin1String("Bench 2")) ||
                   t.startsWith(QLatin1String("Printed:"));
        });
        EXPECT_FALSE(lines.isEmpty()) << "page " << p + 1 << " holds nothing";
    }
    // Every table has column headings and no empty row.
    DocxDocument doc;
    doc.open(docx);
    const QList<QList<QStringList>> tables = DocumentTableTexts(doc.partData(QStringLiteral("word/document.xml")));
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const QList<QStringList>& rows = tables[t];
        ASSERT_FALSE(rows.isEmpty());
        for (qsizetype c = 1; c < rows[0].size(); ++c) EXPECT_FALSE(rows[0][c].isEmpty()) << "table " << t << " column " << c;
        for (qsizetype r = 1; r < rows.size(); ++r)
            EXPECT_FALSE(rows[r].join(QString()).isEmpty()) << "table " << t << " row " << r << " is empty";
    }
}

INSTANTIATE_TEST_SUITE_P(Families, TablesRender, ::testing::ValuesIn(kRenderFamilies),
                         [](const ::testing::TestParamInfo<RenderFamily>& info) { return std::string(info.param.name); });
