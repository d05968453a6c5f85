#include "compliance/iec429/frmNewIEC429.h"

#include "compliance/iec429/iec429_report.h"
#include "compliance/services/gridcaption.h"
#include "compliance/services/report_dispatch.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testwindow.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "shell/stringtable.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printerreport.h"

#include <QAction>
#include <QDateTime>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {


struct Column {
    const char* header;
    bool integer;
    double min, max;
};
const Column kDipColumnsOf[kDipColumns] = {
    {"Dip to % Unom", true, 0, 100}, {"Time", false, 0, 999}, {"Repeat", true, 1, 100}, {"Delay (s)", true, 1, 60}};
const Column kVarColumnsOf[kVarColumns] = {{"Var to % Unom", true, 0, 200}, {"Fall Time (s)", false, 0, 60},
                                           {"Hold Time (s)", false, 0, 60}, {"Rise Time (s)", false, 0, 60},
                                           {"Repeat", true, 1, 100},        {"Delay (s)", true, 1, 60}};

} // namespace

frmNewIEC429::frmNewIEC429(QWidget* owner)
    : TestWindowFrame(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("frmNewIEC429"));
    setWindowTitle(QStringLiteral("IEC 61000-4-29 DC Dips, Interruptions and Variations Precompliance Test"));
    mSetupFile = SetupFileCommands({
        .kind = [] {
            return OneExtensionKind(QStringLiteral(".429"), QLatin1String(kIec429OpenFilter), QLatin1String(kIec429SaveFilter),
                                    CompleteIec429Name, HasIec429Extension, Iec429WrongTypeMessage());
        },
        .fileName = [this]() -> QString& { return TestFilePath; },
        .changed = &SettingsChanged,
        .read = [this](const QString& path) { return Load_settings(path); },
        .write = [this](const QString& path) { return Save_settings(path); },
        .afterRead = [this] { DisablePrint(); },
        .opened = {},
    });
    BuildWindow();
    Form_Load();
}

frmNewIEC429::~frmNewIEC429() = default;

// ---- Building.

void frmNewIEC429::BuildWindow()
{
    QHBoxLayout* body = BuildFrame(true);
    auto* left = new QVBoxLayout;
    left->addWidget(TabStrip1, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setHidden(true);
    left->addWidget(ProgressBar1);
    body->addLayout(left, 1);

    fraIEC429[0] = BuildSetupPage();
    for (int k = 1; k <= 2; ++k) {
        fraIEC429[size_t(k)] = new QWidget;
        auto* lv = new QVBoxLayout(fraIEC429[size_t(k)]);
        Grid*& grid = k == 1 ? grdVDips : grdVars;
        grid = new Grid(fraIEC429[size_t(k)]);
        grid->setObjectName(k == 1 ? QStringLiteral("grdVDips") : QStringLiteral("grdVars"));
        grid->horizontalHeader()->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
        grid->horizontalHeader()->setTextElideMode(Qt::ElideNone);
        grid->horizontalHeader()->setMinimumHeight(2 * grid->fontMetrics().lineSpacing() + 8);
        lv->addWidget(grid);
    }
    fraIEC429[3] = new QWidget;
    BuildObservationPage(fraIEC429[3]);
    txtObservation->setPlainText(QStringLiteral("Observations:\n"));
    const char* tabs[4] = {"Test Setup", "Dips and Interruptions", "Variations", "Operator Observations"};
    const char* tips[4] = {"Setup parameters", "Specifies Dips and Interruptions parameters",
                           "Specifies variations parameters", "User observation data entry"};
    for (int i = 0; i < 4; ++i) {
        fraIEC429[size_t(i)]->setObjectName(QStringLiteral("fraIEC429_%1").arg(i));
        TabStrip1->addTab(fraIEC429[size_t(i)], QLatin1String(tabs[i]));
        TabStrip1->setTabToolTip(i, QLatin1String(tips[i]));
    }

    QVBoxLayout* right = BuildSideColumn();
    lblDemoMode = DemoModeLabel();
    right->addWidget(lblDemoMode);
    body->addLayout(right);
    EndSideColumn(right, StartStopPrintButtons(QStringLiteral("&Start"), QStringLiteral("S&top")), true);
    resize(900, 560);
    ConnectFrame();
    ConnectSignals();
    mLockedWhileRunning = {fraIEC429[0], fraIEC429[1], fraIEC429[2]};
    mActionsLockedWhileRunning = {mnuFNew, mnuFOpen};
}

QWidget* frmNewIEC429::BuildSetupPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const char* captions[2] = {"Max. EUT Vdc =", "Min. EUT Vdc ="};
    for (int i = 0; i < 2; ++i) {
        chkDCVolt[size_t(i)] = new QCheckBox(QLatin1String(captions[i]), page);
        chkDCVolt[size_t(i)]->setObjectName(QStringLiteral("chkDCVolt_%1").arg(i));
        chkDCVolt[size_t(i)]->setChecked(true);
        chkDCVolt[size_t(i)]->setAutoFillBackground(true);
        txtDCVolt[size_t(i)] = new QLineEdit(ToLocaleDecimal(QStringLiteral("5.0")), page);
        txtDCVolt[size_t(i)]->setObjectName(QStringLiteral("txtDCVolt_%1").arg(i));
        txtDCVolt[size_t(i)]->setAlignment(Qt::AlignRight);
        txtDCVolt[size_t(i)]->setFixedWidth(64);
        grid->addWidget(chkDCVolt[size_t(i)], i, 0);
        grid->addWidget(txtDCVolt[size_t(i)], i, 1);
        grid->addWidget(new QLabel(QStringLiteral("V"), page), i, 2);
    }
    txtPreTest = new QLineEdit(QStringLiteral("10"), page);
    txtPreTest->setObjectName(QStringLiteral("txtPreTest"));
    txtPreTest->setAlignment(Qt::AlignRight);
    txtPreTest->setFixedWidth(64);
    grid->addWidget(new QLabel(QStringLiteral("Pre-Test delay  ="), page), 2, 0);
    grid->addWidget(txtPreTest, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sec"), page), 2, 2);
    for (int i = 0; i < 2; ++i) {
        chkTestSelect[size_t(i)] = new QCheckBox(QLatin1String(kTestSelectCaptions[i]), page);
        chkTestSelect[size_t(i)]->setObjectName(QStringLiteral("chkTestSelect_%1").arg(i));
        chkTestSelect[size_t(i)]->setAutoFillBackground(true);
        grid->addWidget(chkTestSelect[size_t(i)], 3 + i, 0, 1, 4);
    }
    chkTestSelect[0]->setChecked(true);
    fraPhase = new QGroupBox(QStringLiteral("Output Select:"), page);
    fraPhase->setObjectName(QStringLiteral("fraPhase"));
    auto* ph = new QHBoxLayout(fraPhase);
    const char* phases[4] = {"Chn A", "Chn B", "Chn C", "ALL"};
    for (int i = 0; i < 4; ++i) {
        optPhase[size_t(i)] = new QRadioButton(QLatin1String(phases[i]), fraPhase);
        optPhase[size_t(i)]->setObjectName(QStringLiteral("optPhase_%1").arg(i));
        ph->addWidget(optPhase[size_t(i)]);
    }
    optPhase[0]->setChecked(true);
    grid->addWidget(fraPhase, 5, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(6, 1);
    return page;
}

void frmNewIEC429::SetupGrid(Grid& grid, bool variations)
{
    const bool wasHidden = grid.isHidden();
    grid.setHidden(true);
    grid.setDecimalChar(QChar(gDecimalChar) == QLatin1Char(',') ? QLatin1Char(',') : QLatin1Char('.'));
    grid.setMaxRows(kStepRows);
    const int columns = variations ? kVarColumns : kDipColumns;
    grid.setMaxCols(columns);
    for (int c = 1; c <= columns; ++c) {
        const Column& s = variations ? kVarColumnsOf[c - 1] : kDipColumnsOf[c - 1];
        grid.setText(0, c, QLatin1String(s.header));
        if (s.integer) grid.setIntegerCell(Grid::All, c, int(s.min), int(s.max), false);
        else grid.setNumberCell(Grid::All, c, s.min, s.max, 3);
        grid.setColWidth(c, std::max(8.0, CaptionWidth(grid, c)));
    }
    grid.setHidden(wasHidden);
}

void frmNewIEC429::ConnectSignals()
{
    // The operator's clicks only: choosing a channel in code sends nothing.
    for (int i = 0; i < 4; ++i)
        connect(optPhase[size_t(i)], &QRadioButton::clicked, this, [this, i] { optPhase_Click(i); });
    for (Grid* g : {grdVDips, grdVars}) connect(g, &Grid::cellEdited, this, [this] { MarkGridChanged(); });
    for (int i = 0; i < 2; ++i)
        connect(txtDCVolt[size_t(i)], &QLineEdit::editingFinished, this, [this, i] { CheckTestVoltage(i); });
}

// ---- Load and unload.

void frmNewIEC429::Form_Load()
{
    try {
        if (gPhaseMode != PhaseSingle) {
            if (IsSplitPhase(gModelIndex)) {
                optPhase[1]->setChecked(false);
                optPhase[1]->setEnabled(false);
            } else {
                optPhase[3]->setChecked(true);
            }
            fraPhase->setEnabled(true);
            SendCommandNoCheck(0, QStringLiteral("inst:coup all"));
        } else {
            optPhase[0]->setChecked(true);
            for (int i = 1; i < 4; ++i) optPhase[size_t(i)]->setEnabled(false);
            fraPhase->setEnabled(false);
        }
        ResetSourceLists();
        lblDemoMode->setHidden(gInterfaceType != InterfaceSimulation);
        Panels[0]->setText(LoadResString(1135));
        Panels[0]->setToolTip(QStringLiteral("1137"));
        Panels[1]->setToolTip(QStringLiteral("1132"));
        Panels[2]->setToolTip(QStringLiteral("1133"));
        StartClock();
        LoadFormResources(this);
        cmdStart->setText(LoadResString(1208));
        cmdAbort->setText(LoadResString(1209));
        cmdPrint->setText(LoadResString(1405));
        UpdateOutputIndicator(this);
        SetupGrid(*grdVDips, false);
        SetupGrid(*grdVars, true);
        for (int i = 0; i < 2; ++i) {
            EutVdc[size_t(i)] = gPhase[0].DcOffset;
            txtDCVolt[size_t(i)]->setText(FormatDisplay(EutVdc[size_t(i)], QStringLiteral("##0.0")));
        }
        StartWordProcessorOnce();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    cmdAbort->setEnabled(false);
    mnuRAbort->setEnabled(false);
    DisablePrint();
    SettingsChanged = false;
    mLoaded = true;
}

bool frmNewIEC429::Form_QueryUnload()
{
    try {
        cmdAbort->setEnabled(false);
        cmdStart->setEnabled(true);
        if (SettingsChanged &&
            MsgBox(LoadResString(1529) + QStringLiteral("\r\n") + LoadResString(1530), vbYesNo | vbQuestion, gAppTitle) ==
                vbYes)
            mnuFSAs_Click();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    return true;
}

void frmNewIEC429::ResetSourceLists()
{
    const bool hvt = gSeries == QLatin1String("HVT");
    for (const QString& c : ResetSourceListsCommands(gPhaseMode, hvt, gOption[OptAdv] == 1)) SendCommandNoCheck(0, c);
}

// ---- Handlers.

void frmNewIEC429::optPhase_Click(int index)
{
    SendCommandNoCheck(0, index == 3 ? QStringLiteral("inst:coup all")
                                     : QStringLiteral("inst:coup none;:inst:nsel ") + QString::number(index + 1));
}

void frmNewIEC429::CheckTestVoltage(int index)
{
    const float limit = gVoltRange == RangeHigh ? gVdcHighMax : gVdcLowMax;
    float v = ToSingle(txtDCVolt[size_t(index)]->text());
    if (v > limit || v < -limit) {
        MsgBox(QStringLiteral("Requested test voltage exceeds voltage range.\r\nUser entry adjusted."), vbExclamation, gAppTitle);
        v = v > limit ? limit : -limit;
    }
    txtDCVolt[size_t(index)]->setText(FormatDisplay(v, QStringLiteral("##0.0")));
    EutVdc[size_t(index)] = v;
    SettingsChanged = true;
}

void frmNewIEC429::DisablePrint()
{
    mnuFPrint->setEnabled(false);
    cmdPrint->setEnabled(false);
}

void frmNewIEC429::mnuEInsert_Click()
{
    Grid* g = TabStrip1->currentIndex() == 1 ? grdVDips : TabStrip1->currentIndex() == 2 ? grdVars : nullptr;
    if (!g) return;
    g->insertRows(std::max(1, g->activeRow()));
    g->setMaxRows(kStepRows);
    SettingsChanged = true;
}

void frmNewIEC429::mnuEDelete_Click()
{
    Grid* g = TabStrip1->currentIndex() == 1 ? grdVDips : TabStrip1->currentIndex() == 2 ? grdVars : nullptr;
    if (!g) return;
    g->deleteRows(std::max(1, g->activeRow()));
    g->setMaxRows(kStepRows);
    SettingsChanged = true;
}

void frmNewIEC429::mnuFNew_Click()
{
    if (MsgBox(QStringLiteral("This operation will erase all entries from the data entry grid.\r\nAre you sure you want to continue ?"),
               vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return;
    DisablePrint();
    grdVDips->clearAllTexts();
    grdVars->clearAllTexts();
    TestFilePath.clear();
    SettingsChanged = true;
}

void frmNewIEC429::mnuHelp_Click() { ShowHelp(620); }

void frmNewIEC429::mnuRAbort_Click() { RequestStop(); }

// ---- Files.

StepTable frmNewIEC429::TableOf(const Grid& grid, int columns) const
{
    StepTable t;
    for (int r = 1; r <= kStepRows && r <= grid.maxRows(); ++r) {
        QStringList row;
        for (int c = 1; c <= columns; ++c) row << CommaToPoint(grid.text(r, c));
        if (IsStepRow(row)) t[size_t(r - 1)] = row;
    }
    return t;
}

void frmNewIEC429::ShowTable(Grid& grid, const StepTable& table, int columns)
{
    grid.clearAllTexts();
    for (int r = 1; r <= kStepRows; ++r) {
        const QStringList& row = table[size_t(r - 1)];
        for (int c = 1; c <= columns && c <= row.size(); ++c) grid.setText(r, c, row[c - 1]);
    }
}

Iec429Settings frmNewIEC429::ControlsToFile() const
{
    Iec429Settings s;
    s.dips = TableOf(*grdVDips, kDipColumns);
    s.vars = TableOf(*grdVars, kVarColumns);
    for (size_t i = 0; i < 2; ++i) {
        s.eutVdc[i] = ToSingle(txtDCVolt[i]->text());
        s.testSelect[i] = chkTestSelect[i]->isChecked();
        s.dcVolt[i] = chkDCVolt[i]->isChecked();
    }
    s.preTest = txtPreTest->text();
    s.testedBy = txtTestedBy->text();
    s.site = txtSite->text();
    s.eut = txtEUT->text();
    s.comment = txtComment->text();
    return s;
}

void frmNewIEC429::FileToControls(const Iec429Settings& s)
{
    ShowTable(*grdVDips, s.dips, kDipColumns);
    ShowTable(*grdVars, s.vars, kVarColumns);
    for (size_t i = 0; i < 2; ++i) {
        EutVdc[i] = s.eutVdc[i];
        txtDCVolt[i]->setText(FormatDisplay(s.eutVdc[i], QStringLiteral("#0.0")));
        chkTestSelect[i]->setChecked(s.testSelect[i]);
        chkDCVolt[i]->setChecked(s.dcVolt[i]);
    }
    txtPreTest->setText(ToLocaleDecimal(s.preTest));
    txtTestedBy->setText(s.testedBy);
    txtSite->setText(s.site);
    txtEUT->setText(s.eut);
    txtComment->setText(s.comment);
}

bool frmNewIEC429::Save_settings(const QString& path)
{
    QString error;
    if (!WriteIec429File(path, ControlsToFile(), &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    return true;
}

bool frmNewIEC429::Load_settings(const QString& path)
{
    Iec429Settings s = ControlsToFile();
    QString error;
    if (!ReadIec429File(path, s, &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    FileToControls(s);
    return true;
}

// ---- Report.

void frmNewIEC429::FillReportRecord()
{
    BeginDcReport(ReportData, 2116, TestFilePath);
    ReportData.TestType = LoadResString(2117);
    ReportData.Item5 = txtDCVolt[0]->text();
    ReportData.Item6 = txtDCVolt[1]->text();
    ReportData.EndTime = ReportData.StartTime;
    ReportData.PhaseModeText = QString::number(SelectedChannel());
    ReportData.TestSelected = {int16_t(chkDCVolt[0]->isChecked() ? -1 : 0), int16_t(chkDCVolt[1]->isChecked() ? -1 : 0), 0, 0, 0};
    RegulationNotes = {};
}

int frmNewIEC429::SelectedChannel() const
{
    for (int i = 0; i < 4; ++i)
        if (optPhase[size_t(i)]->isChecked()) return i;
    return 0;
}

void frmNewIEC429::PrintReport()
{
    RunPrintRequest(mnuFPrint, cmdPrint, [this](const QString& t) { SetStatus(t); }, [this] {
        // Edits made after the run reach the report.
        CopyOperatorFields(ReportData, this);
        if (gReportFormat == ReportPrinter) Print_IEC429_Printer();
        else if (gReportFormat == ReportText) MsgBox(Iec429TextRefusal(), vbInformation, gAppTitle);
        else if (gReportFormat == ReportWord) Print_IEC429_Word();
    });
}

StepGridTexts frmNewIEC429::GridTexts(const Grid& grid) const
{
    StepGridTexts t;
    for (int c = 1; c <= grid.maxCols(); ++c) t.headers << grid.text(0, c);
    for (int r = 1; r <= grid.maxRows(); ++r) {
        QStringList row;
        for (int c = 1; c <= grid.maxCols(); ++c) row << grid.text(r, c);
        t.rows << row;
    }
    return t;
}

void frmNewIEC429::Print_IEC429_Printer()
{
    const QDateTime when = QDateTime::currentDateTime();
    ReportData.TestFile = FileNameOfPath(ReportData.TestFile);
    Iec429PrintInput in;
    in.record = ReportData;
    // A DC test: the page names the source without calling it an AC source.
    in.source = {gAppTitle, gAppVersion, ReportData.Source.Reported(), QStringLiteral("  Source information:")};
    for (size_t i = 0; i < 2; ++i) {
        in.voltCaptions[i] = chkDCVolt[i]->text();
        in.testCaptions[i] = chkTestSelect[i]->text();
        in.testsTicked[i] = chkTestSelect[i]->isChecked();
    }
    in.dips = GridTexts(*grdVDips);
    in.vars = GridTexts(*grdVars);
    in.observations = txtObservation->toPlainText();
    in.regulationNotes = RegulationNotes;
    PrinterReport p(QStringLiteral("EN 61000-4-29 Test Report"));
    SetUpReportPage(p);
    for (const PrintedLine& line : Iec429PageLines(in)) p.printAtColumns(line);
    p.printAtColumns(DcReportFooter(gManufacturer, when));
    p.endDoc();
}

void frmNewIEC429::Print_IEC429_Word()
{
    const QDateTime when = QDateTime::currentDateTime();
    DcDocumentPlan plan;
    plan.templateName = QStringLiteral("IEC429Template.docx");
    plan.prefix = QStringLiteral("IEC429-");
    plan.procedure = QStringLiteral("Print_IEC429_Word of module frmNewIEC429");
    const QString name = DcDocumentName(plan.prefix);
    if (name.isEmpty()) return;
    plan.bookmarks = DcCommonBookmarks(ReportData, gAppTitle, gAppVersion, when);
    const int phase = ReportData.PhaseModeText.toInt();
    plan.bookmarks.append({QStringLiteral("Bk114"), phase == 3 ? QStringLiteral("Three phase") : QString(QChar(u'A' + std::clamp(phase, 0, 2)))});
    plan.bookmarks.append({QStringLiteral("Bk115"), txtPreTest->text()});
    plan.bookmarks.append({QStringLiteral("Bk105"), txtDCVolt[0]->text()});
    plan.bookmarks.append({QStringLiteral("Bk106"), txtDCVolt[1]->text()});
    auto selected = [](bool on) { return on ? QStringLiteral("Selected") : QStringLiteral("Not Selected"); };
    for (int i = 0; i < 2; ++i) {
        // A voltage whose run went on without the 2 % check says so on a line of its own below it.
        const QString note = RegulationNotes[size_t(i)];
        plan.bookmarks.append({QStringLiteral("Bk%1").arg(125 + i), selected(chkDCVolt[size_t(i)]->isChecked()) +
                                                                        (note.isEmpty() ? QString() : Iec429RegulationLabel(note, QStringLiteral("\r\n")))});
        plan.bookmarks.append({QStringLiteral("Bk%1").arg(127 + i), selected(chkTestSelect[size_t(i)]->isChecked())});
    }
    plan.bookmarks.append({QStringLiteral("Bk510"), txtObservation->toPlainText()});
    plan.bookmarks.append({QStringLiteral("Bk302"), ReportSourceIdentity(ReportData.Source.Reported())});
    // A test not selected says so after its table's heading; its table, left unfilled, goes.
    for (int i = 0; i < 2; ++i)
        plan.bookmarks.append({QStringLiteral("Bk%1").arg(137 + i), chkTestSelect[size_t(i)]->isChecked() ? QString() : QStringLiteral(": Not Selected")});
    QList<QPair<QString, QString>> grids;
    if (chkTestSelect[0]->isChecked()) grids += GridBookmarks(GridTexts(*grdVDips), QStringLiteral("Bdh"), QStringLiteral("Bkd"));
    if (chkTestSelect[1]->isChecked()) grids += GridBookmarks(GridTexts(*grdVars), QStringLiteral("Bkh"), QStringLiteral("Bkc"));
    plan.bookmarks += grids;
    WriteDcDocument(plan, ReportData, name, when);
}
