// The test-table reports as a reader sees them: one report of each standard's family filled from a real
// run on the fake source (a test of the group run on the list system, then the measurement at every test
// frequency), converted by the office suite and read back page by page: every value the report filled
// stands whole on one line, no page holds only its header and footer, every table has its heading and
// no empty row. With KQZT_RENDER_KEEP set, the PDFs are kept there.
#include "avionics/tables/tables_measpanel.h"
#include "common/readablereport.h"
#include "link/programfiles.h"
#include "reportitems.h"
#include "tableswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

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
        SetReportIdentityForTest(QStringLiteral("SN70401"), program.path());
        Connect();
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        TablesWindowRig::TearDown();
    }
};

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
    EXPECT_FALSE(w->mnuFPrint->isEnabled());
    w->cmdStart->click();
    ASSERT_TRUE(w->Meas().EutDataAcquired()) << qPrintable(w->lblStatus->text() + QLatin1Char('|') + Prompts().join(QLatin1Char('|')));
    EXPECT_TRUE(w->lblStatus->text().startsWith(QStringLiteral("Test Completed. Measurement data written to ")))
        << qPrintable(w->lblStatus->text());
    const QList<ReportItem> items = BuildTableReport(*profile, w->TakeReportSnapshot());
    ASSERT_TRUE(w->cmdPrint->isEnabled());
    EXPECT_TRUE(w->mnuFPrint->isEnabled());
    w->cmdPrint->click();
    const QStringList written = QDir(program.path()).entryList({QStringLiteral("*.docx")});
    ASSERT_EQ(written.size(), 1) << qPrintable(w->lblStatus->text());
    const QString docx = program.file(written.first());
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(docx));
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(QLatin1Char('|')));

    // Every text the report typed reads whole (a row or a section the report added included), no page
    // is only header and footer, every table is headed and has no empty row.
    const RenderedDocument page = RenderReportForTest(docx, QLatin1String(f.name));
    QStringList typed;
    for (const ReportItem& i : items)
        if (i.kind == ReportItem::Kind::Text) typed << i.text;
    ExpectReadablePages(page, typed, ReportFurnitureForTest());
    ExpectTablesHeadedAndFilled(docx);
}

INSTANTIATE_TEST_SUITE_P(Families, TablesRender, ::testing::ValuesIn(kRenderFamilies),
                         [](const ::testing::TestParamInfo<RenderFamily>& info) { return std::string(info.param.name); });
