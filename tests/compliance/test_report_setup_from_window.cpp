// Report Setup reached from the test windows: every IEC test window with a report format choice opens
// the set-up from its File menu, right after Print, while no test runs, so a finished test is reported
// in the other format without running it again; under a running test the entry is greyed and opens
// nothing, and the set-up stays the modal window it is from the main window.
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "compliance/fluc/frmFlucTest.h"
#include "compliance/iec11rig.h"
#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/iec417/frmNewIEC417.h"
#include "compliance/iec427/frmNewIEC427.h"
#include "compliance/iec429/frmNewIEC429.h"
#include "compliance/iec429/iec429source.h"
#include "compliance/report/frmIEC_Report_setup.h"
#include "compliance/report/windows.h"
#include "shell/forms.h"
#include "platform/documents/docx.h"
#include "platform/widgets/grid.h"
#include "platform/documents/printer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

class ReportSetupFromWindow : public Iec11Rig {
protected:
    void SetUp() override
    {
        Iec11Rig::SetUp();
        Forms::Clear();
        RegisterReportWindows();
        gReportFormat = ReportPrinter;
        gFileNamePrompt = NameAutomatic;
        gReportFolder = reports.path();
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        Forms::Clear();
        Iec11Rig::TearDown();
    }

    struct SetUpSeen {
        bool opened = false;
        bool modal = false;
        QWidget* owner = nullptr;
    };
    static QAction* Entry(QWidget& window) { return window.findChild<QAction*>(QStringLiteral("mnuFReportSetup")); }
    // Opens the window's File menu (its entries take their state) and reads the entry's state.
    static bool EntryEnabled(QWidget& window)
    {
        Q_EMIT window.findChild<QMenu*>(QStringLiteral("mnuFile"))->aboutToShow();
        return Entry(window)->isEnabled();
    }
    // Chooses File > Report Setup... of `window`, and in the set-up that opens picks `format` and Close.
    static SetUpSeen ChooseFormat(QWidget& window, int format)
    {
        SetUpSeen seen;
        QTimer::singleShot(0, [&seen, format] {
            auto* setup = qobject_cast<frmIEC_Report_setup*>(QApplication::activeModalWidget());
            if (!setup) return;
            seen = {true, setup->isModal(), setup->parentWidget()};
            setup->optReportFormat[size_t(format)]->setChecked(true);
            setup->cmdOK->click();
        });
        Entry(window)->trigger();
        QCoreApplication::processEvents();   // a set-up that did not open leaves the choice unmade
        return seen;
    }

    // A DC dips window at 24 V (maximum only, no pre-test delay) with one dip row, on a source that
    // follows its lists.
    std::unique_ptr<frmNewIEC429> DipsWindow()
    {
        UseDcDipsSourceState();
        UseGpib(1);
        Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
        Unit(0).SetValue(QStringLiteral("voltDc"), QStringLiteral("24.0"));
        auto w = std::make_unique<frmNewIEC429>();
        w->chkDCVolt[1]->setChecked(false);
        w->txtDCVolt[1]->setText(QStringLiteral("24"));
        w->txtPreTest->setText(QStringLiteral("0"));
        const char* row[] = {"0", "0.010", "1", "1"};
        for (int c = 1; c <= 4; ++c) w->grdVDips->setText(1, c, QLatin1String(row[c - 1]));
        return w;
    }

    TempDir reports, pdfs;
};

TEST_F(ReportSetupFromWindow, EveryIecTestWindowOpensTheSetUpAfterItsPrintEntry)
{
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"4-11", [] { return std::make_unique<frmIEC11>(); }},
        {"4-14", [] { return std::make_unique<frmFlucTest>(FlucVoltage); }},
        {"4-28", [] { return std::make_unique<frmFlucTest>(FlucFrequency); }},
        {"4-13", [] { return std::make_unique<frmNewIEC413>(); }},
        {"4-17", [] { return std::make_unique<frmNewIEC417>(); }},
        {"4-27", [] { return std::make_unique<frmNewIEC427>(); }},
        {"4-29", [] { return std::make_unique<frmNewIEC429>(); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        gReportFormat = ReportPrinter;
        gWordStarted = false;
        const std::unique_ptr<QWidget> w = make();
        QMenu* file = w->findChild<QMenu*>(QStringLiteral("mnuFile"));
        QAction* print = w->findChild<QAction*>(QStringLiteral("mnuFPrint"));
        ASSERT_NE(file, nullptr);
        ASSERT_NE(print, nullptr);
        ASSERT_NE(Entry(*w), nullptr);
        const QList<QAction*> items = file->actions();
        EXPECT_EQ(items.indexOf(Entry(*w)), items.indexOf(print) + 1);
        EXPECT_EQ(Entry(*w)->text(), QStringLiteral("&Report Setup..."));
        EXPECT_TRUE(EntryEnabled(*w));
        const QString grabs = qEnvironmentVariable("KQZT_GRAB_DIR");
        if (!grabs.isEmpty()) {
            file->popup(QPoint(0, 0));
            file->grab().save(grabs + QStringLiteral("/file_menu_%1.png").arg(QLatin1String(name)));
            file->hide();
        }

        const SetUpSeen seen = ChooseFormat(*w, ReportWord);
        EXPECT_TRUE(seen.opened);
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(seen.owner, w.get());
        EXPECT_EQ(gReportFormat, ReportWord);
        // The document format makes its once-per-run start, as a window that loads with it does.
        EXPECT_TRUE(gWordStarted);
    }
}

TEST_F(ReportSetupFromWindow, AFinishedDipsTestIsReportedInTheOtherFormatWithoutRunningAgain)
{
    SetPrintToPdfFolder(pdfs.path());
    const std::unique_ptr<frmNewIEC429> w = DipsWindow();
    w->cmdStart->click();
    ASSERT_EQ(w->lblResult->text(), QStringLiteral("PASS"));
    const DcReportData run = w->ReportData;
    ASSERT_FALSE(run.EndTime.isEmpty());

    // The printed report first, as the set-up stood.
    w->cmdPrint->click();
    const QStringList printed = PrintedPdfFiles();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(PdfText(printed[0]).contains(run.EndTime));
    const QStringList sentByTheRun = Unit(0).Lines();

    // Then the document of the same run: the set-up from the window, and Print again.
    ASSERT_TRUE(ChooseFormat(*w, ReportWord).opened);
    w->cmdPrint->click();
    const QStringList written = QDir(reports.path()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1) << w->StatusText().toStdString();
    const QString docx = reports.file(written[0]);
    EXPECT_TRUE(docx.endsWith(QStringLiteral(".docx")));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Report written to ") + docx);
    DocxDocument doc;
    doc.open(docx);
    const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk112")), run.StartTime);
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk113")), run.EndTime);
    EXPECT_TRUE(PartText(xml).contains(QStringLiteral("PASS")));
    // Nothing more reached the source: the test was not run again, its verdict stands.
    EXPECT_EQ(Unit(0).Lines(), sentByTheRun);
    EXPECT_EQ(w->ReportData.EndTime, run.EndTime);
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("PASS"));
}

TEST_F(ReportSetupFromWindow, AFinishedGridTestIsReportedInTheOtherFormatWithoutRunningAgain)
{
    // The 4-11 window (the step grid and the shared record): its dips run, a document first, then the
    // printed report of the same run.
    gReportFormat = ReportWord;
    SetPrintToPdfFolder(pdfs.path());
    UseGpib(1);
    frmIEC11 w;
    w.optPhase[1]->setChecked(true);
    Row(w, 1, {"40", "1", "", "2", "3", "0"});
    w.txtFnom->setText(QStringLiteral("50.00"));
    w.txtParm->setText(QStringLiteral("230"));
    w.cmdStart->click();
    ASSERT_EQ(w.Record.TestResult, QStringLiteral("PASS"));
    const TestReportData run = w.Record;
    ASSERT_FALSE(run.EndTime.isEmpty());

    w.cmdPrint->click();
    const QStringList written = QDir(reports.path()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1) << w.Panels[0]->text().toStdString();
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(".docx")));
    DocxDocument doc;
    doc.open(reports.file(written[0]));
    EXPECT_TRUE(PartText(doc.partData(QStringLiteral("word/document.xml"))).contains(run.EndTime));
    const QStringList sentByTheRun = Unit(0).Lines();

    ASSERT_TRUE(ChooseFormat(w, ReportPrinter).opened);
    EXPECT_EQ(gReportFormat, ReportPrinter);
    w.cmdPrint->click();
    const QStringList printed = PrintedPdfFiles();
    ASSERT_FALSE(printed.isEmpty());
    const QString page = PdfText(printed[0]);
    EXPECT_TRUE(page.contains(run.EndTime)) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("PASS")));
    // No new document, nothing more to the source, the record as the run left it.
    EXPECT_EQ(QDir(reports.path()).entryList(QDir::Files), written);
    EXPECT_EQ(Unit(0).Lines(), sentByTheRun);
    EXPECT_EQ(w.Record.EndTime, run.EndTime);
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("PASS"));
}

TEST_F(ReportSetupFromWindow, TheSetUpNeverOpensUnderARunningTest)
{
    const std::unique_ptr<frmNewIEC429> w = DipsWindow();
    bool tried = false, enabledDuringRun = true;
    SetUpSeen duringRun;
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&](const QString& t) {
        if (tried || !t.startsWith(QLatin1String("Running step 1"))) return;
        tried = true;
        enabledDuringRun = Entry(*w)->isEnabled() || EntryEnabled(*w);
        duringRun = ChooseFormat(*w, ReportWord);
    });
    w->cmdStart->click();
    ASSERT_TRUE(tried);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_FALSE(duringRun.opened);
    EXPECT_EQ(gReportFormat, ReportPrinter);
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("PASS"));
    // The run over, the set-up opens again.
    EXPECT_TRUE(EntryEnabled(*w));

    // The harmonics window keeps its own run state: the same rule.
    frmNewIEC413 h;
    h.TestRunning = true;
    EXPECT_FALSE(EntryEnabled(h));
    EXPECT_FALSE(ChooseFormat(h, ReportWord).opened);
    h.TestRunning = false;
    EXPECT_TRUE(EntryEnabled(h));
    EXPECT_EQ(gReportFormat, ReportPrinter);
}

} // namespace
