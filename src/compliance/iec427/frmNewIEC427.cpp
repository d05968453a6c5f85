#include "compliance/iec427/frmNewIEC427.h"

#include "compliance/services/testreport.h"
#include "link/reading.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "shell/stringtable.h"
#include "measure/state.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/system/inputfile.h"
#include "platform/events/msgbox.h"
#include "platform/system/safefile.h"
#include "platform/widgets/wrappinglabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

const char* const kCaption = "EN/IEC 61000-4-27 Voltage and Phase Unbalance Immunity Precompliance Test";
constexpr int kHelpTopic = 590;
const QString kFileFilter = QStringLiteral("EN 61000-4-27 Unbalance Tests (*.427)|*.427|All Files (*.*)|*.*");

QString ClassFilePath(int index)
{
    return QDir(TestWindowFrame::IecTestFolder()).filePath(index == 0 ? QStringLiteral("Class2.427") : QStringLiteral("Class3.427"));
}

template <class W> W* Named(QWidget* parent, const QString& name, const QString& text = {})
{
    auto* w = new W(parent);
    w->setObjectName(name);
    if constexpr (requires { w->setText(text); })
        if (!text.isNull()) w->setText(text);
    return w;
}

QLineEdit* Box(QWidget* parent, const char* name, const char* text, int width)
{
    auto* b = Named<QLineEdit>(parent, QLatin1String(name), QLatin1String(text));
    b->setMaximumWidth(width);
    return b;
}

// A file name of the dialogs: ".427" added when the name itself holds no ".".
QString WithExtension(const QString& chosen)
{
    return QFileInfo(chosen).fileName().contains(QLatin1Char('.')) ? chosen : chosen + QStringLiteral(".427");
}

} // namespace

frmNewIEC427::frmNewIEC427(QWidget* owner)
    : TestWindowFrame(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("frmNewIEC427"));
    setWindowTitle(QLatin1String(kCaption));
    mSetupFile = SetupFileCommands({
        .kind = [] {
            return OneExtensionKind(QStringLiteral(".427"), kFileFilter, kFileFilter, WithExtension,
                                    [](const QString& n) { return n.contains(QStringLiteral(".427"), Qt::CaseInsensitive); },
                                    LoadResString(2046) + QStringLiteral("\r\n") + LoadResString(2047) + QStringLiteral(".427."));
        },
        .fileName = [this]() -> QString& { return TestFileName; },
        .changed = &TableChanged,
        .read = [this](const QString& path) { return Load_settings(path); },
        .write = [this](const QString& path) { return Save_settings(path); },
        .afterRead = [this] { DisablePrint(); },
        .opened = {},
    });
    BuildWindow();
    Form_Load();
}

// ---- Building.

void frmNewIEC427::BuildWindow()
{
    QHBoxLayout* body = BuildFrame(false);
    // This window has no Edit menu.
    mnuEdit->menuAction()->setVisible(false);
    body->addWidget(TabStrip1, 1);

    fraIEC427[0] = BuildSetupPage();
    fraIEC427[1] = BuildLevelsPage();
    fraIEC427[2] = BuildWaveformPage();
    fraIEC427[3] = new QWidget;
    BuildObservationPage(fraIEC427[3]);
    txtObservation->setPlainText(QStringLiteral("Observations:\n"));
    static const char* const kTabs[4][2] = {
        {"Test Setup", "General test setup and EUT information"},
        {"Test Levels", "Test levels and phase angles"},
        {"Waveform Display", "Time domain voltage display"},
        {"Operator Observations", "Operator entered information regarding test results"},
    };
    for (int i = 0; i < 4; ++i) {
        fraIEC427[size_t(i)]->setObjectName(QStringLiteral("fraIEC427_%1").arg(i));
        TabStrip1->addTab(fraIEC427[size_t(i)], QLatin1String(kTabs[i][0]));
        TabStrip1->setTabToolTip(i, QLatin1String(kTabs[i][1]));
    }

    QVBoxLayout* side = BuildSideColumn();
    lblDemoMode = Named<QLabel>(this, QStringLiteral("lblDemoMode"), QStringLiteral("DEMO MODE ONLY !!!"));
    lblDemoMode->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    side->insertWidget(0, lblDemoMode);
    auto* buttons = new QVBoxLayout;
    cmdStart = RunButton(QStringLiteral("Sta&rt"), "cmdStart");
    cmdAbort = RunButton(QStringLiteral("&Stop"), "cmdAbort");
    cmdPrint = RunButton(QStringLiteral("Print Report"), "cmdPrint");
    for (QPushButton* b : {cmdStart, cmdAbort, cmdPrint}) buttons->addWidget(b);
    EndSideColumn(side, buttons, true);
    // A failed nominal initialisation shows its whole cause here, over further lines.
    lblResult->setWordWrap(true);
    body->addLayout(side);
    ConnectFrame();

    // Every tab caption whole: the tab strip is as wide as its tabs.
    TabStrip1->setUsesScrollButtons(false);
    mLockedWhileRunning = {fraIEC427[0], fraIEC427[1]};
    connect(TabStrip1, &QTabWidget::currentChanged, this, [this] { TabStrip1_Click(); });
}

QWidget* frmNewIEC427::BuildSetupPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    fraClass = Named<QGroupBox>(page, QStringLiteral("fraClass"));
    fraClass->setTitle(QStringLiteral("EUT EMC Class:"));
    auto* cl = new QVBoxLayout(fraClass);
    const char* classes[] = {"Class 2", "Class 3", "User (X)"};
    for (int i = 0; i < 3; ++i) {
        optClass[size_t(i)] = Named<QRadioButton>(fraClass, QStringLiteral("optClass_%1").arg(i), QLatin1String(classes[i]));
        cl->addWidget(optClass[size_t(i)]);
        // The operator's click runs the class choice; a file's class line only sets the option.
        connect(optClass[size_t(i)], &QRadioButton::clicked, this, [this, i](bool on) {
            if (on) optClass_Click(i);
        });
    }
    optClass[0]->setChecked(true);
    grid->addWidget(fraClass, 0, 0);

    fraNominal = Named<QGroupBox>(page, QStringLiteral("fraNominal"));
    fraNominal->setTitle(QStringLiteral("Nominal settings:"));
    auto* nl = new QGridLayout(fraNominal);
    auto* unom = new QLabel(LoadResString(2007), fraNominal);
    unom->setObjectName(QStringLiteral("lblUnom"));
    nl->addWidget(unom, 0, 0);
    txtParm[0] = Box(fraNominal, "txtParm_0", "0", 70);
    nl->addWidget(txtParm[0], 0, 1);
    nl->addWidget(new QLabel(QStringLiteral("V"), fraNominal), 0, 2);
    auto* fnom = new QLabel(LoadResString(2008), fraNominal);
    fnom->setObjectName(QStringLiteral("lblFnom"));
    nl->addWidget(fnom, 1, 0);
    optFrequency[0] = Named<QRadioButton>(fraNominal, QStringLiteral("optFrequency_0"), QStringLiteral("50 Hz"));
    optFrequency[1] = Named<QRadioButton>(fraNominal, QStringLiteral("optFrequency_1"), QStringLiteral("60 Hz"));
    optFrequency[0]->setChecked(true);
    nl->addWidget(optFrequency[0], 1, 1);
    nl->addWidget(optFrequency[1], 1, 2);
    grid->addWidget(fraNominal, 0, 1);

    fraTestNumber = Named<QGroupBox>(page, QStringLiteral("fraTestNumber"));
    fraTestNumber->setTitle(QStringLiteral("Test number:"));
    auto* tl = new QVBoxLayout(fraTestNumber);
    for (int i = 0; i < 3; ++i) {
        chkTestNo[size_t(i)] = Named<QCheckBox>(fraTestNumber, QStringLiteral("chkTestNo_%1").arg(i), QStringLiteral("Test %1").arg(i + 1));
        chkTestNo[size_t(i)]->setChecked(true);
        chkTestNo[size_t(i)]->setAutoFillBackground(true);
        // The operator's click on a greyed box ticks it; from then on the box has two states.
        connect(chkTestNo[size_t(i)], &QCheckBox::clicked, this, [box = chkTestNo[size_t(i)]] {
            if (box->checkState() != Qt::PartiallyChecked) box->setTristate(false);
        });
        tl->addWidget(chkTestNo[size_t(i)]);
    }
    grid->addWidget(fraTestNumber, 1, 0);

    fraCriterion = Named<QGroupBox>(page, QStringLiteral("fraCriterion"));
    fraCriterion->setTitle(QStringLiteral("Performance Criterion:"));
    auto* crl = new QVBoxLayout(fraCriterion);
    const char* criteria[] = {"a: normal operation", "b: loss, no operator", "c: loss, operator", "d: unrecoverable"};
    for (int i = 0; i < 4; ++i) {
        optCriterion[size_t(i)] = Named<QRadioButton>(fraCriterion, QStringLiteral("optCriterion_%1").arg(i), QLatin1String(criteria[i]));
        crl->addWidget(optCriterion[size_t(i)]);
    }
    optCriterion[2]->setChecked(true);
    grid->addWidget(fraCriterion, 1, 1);

    fraRunParams = Named<QGroupBox>(page, QStringLiteral("fraRunParams"));
    fraRunParams->setTitle(QStringLiteral("Execution parameters:"));
    auto* rl = new QGridLayout(fraRunParams);
    auto param = [&](int row, const char* caption, QLineEdit*& box, const char* name, const char* text) {
        // A caption over two lines keeps them when a long status makes the page lower.
        auto* l = new WrappingLabel(fraRunParams);
        l->setText(QLatin1String(caption));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        rl->addWidget(l, row, 0);
        box = Box(fraRunParams, name, text, 50);
        rl->addWidget(box, row, 1, Qt::AlignTop);
    };
    param(0, "No of unbalance sequences to run for each Test number (1-3):", txtSequences, "txtSequences", "1");
    param(1, "Delay between sequences in minutes:", txtSeqDelay, "txtSeqDelay", "3");
    param(2, "Pre-Test delay in seconds:", txtPreTest, "txtPreTest", "10");
    chkDebug = Named<QCheckBox>(fraRunParams, QStringLiteral("chkDebug"), QStringLiteral("Skip Delays"));
    rl->addWidget(chkDebug, 3, 0, 1, 2);
    rl->setColumnStretch(0, 1);
    grid->addWidget(fraRunParams, 2, 0, 1, 2);
    // Every change of the text, typed or set, passes the 1-to-3 rule.
    connect(txtSequences, &QLineEdit::textChanged, this, [this] { txtSequences_Change(); });

    fraPhaseMode = Named<QGroupBox>(page, QStringLiteral("fraPhaseMode"));
    fraPhaseMode->setTitle(QStringLiteral("Phase mode:"));
    auto* pl = new QVBoxLayout(fraPhaseMode);
    pl->addWidget(new QLabel(QStringLiteral("Three Phase"), fraPhaseMode));
    grid->addWidget(fraPhaseMode, 0, 2);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* frmNewIEC427::BuildLevelsPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    grdLevels = Named<Grid>(page, QStringLiteral("grdLevels"));
    grdLevels->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    v->addWidget(grdLevels, 1);
    auto* progress = new QHBoxLayout;
    lblProgress = Named<QLabel>(page, QStringLiteral("lblProgress"), QStringLiteral("Progress:"));
    ProgressBar1 = Named<QProgressBar>(page, QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    progress->addWidget(lblProgress);
    progress->addWidget(ProgressBar1, 1);
    v->addLayout(progress);
    lblProgress->hide();
    ProgressBar1->hide();
    // The operator's change of a cell marks the levels changed.
    connect(grdLevels, &Grid::cellEdited, this, [this] { MarkGridChanged(); });
    return page;
}

QWidget* frmNewIEC427::BuildWaveformPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    pegoScope = Named<Graph>(page, QStringLiteral("pegoScope"));
    pegoScope->setMinimumSize(420, 260);
    v->addWidget(pegoScope, 1);
    auto* row = new QHBoxLayout;
    cmbWaveform = Named<QComboBox>(page, QStringLiteral("cmbWaveform"));
    cmbWaveform->setMinimumContentsLength(30);
    lblTimeStamp = Named<QLabel>(page, QStringLiteral("lblTimeStamp"));
    lblTimeStamp->setMinimumWidth(150);
    // The list's caption: a screen reader announces a list by its label.
    auto* captures = new QLabel(QStringLiteral("Captures:"), page);
    captures->setBuddy(cmbWaveform);
    row->addWidget(captures);
    row->addWidget(cmbWaveform);
    row->addWidget(lblTimeStamp, 1);
    v->addLayout(row);
    // The operator's pick (and the run's selection, which loads nothing while the run fills the list).
    connect(cmbWaveform, &QComboBox::currentIndexChanged, this, [this] { cmbWaveform_Click(); });
    return page;
}

// ---- Loading and closing.

void frmNewIEC427::Form_Load()
{
    lblDemoMode->setHidden(SourceConnected());
    UpdateOutputIndicator(this);
    LoadFormResources(this);
    SetStatus(LoadResString(1135));
    Panels[0]->setToolTip(LoadResString(1137));
    Panels[1]->setToolTip(LoadResString(1132));
    Panels[2]->setToolTip(LoadResString(1133));
    StartClock();
    TabStrip1_Click();

    SetupLevelGrid();
    LabelLevelGrid();
    TestFileName = ClassFilePath(0);
    Load_settings(TestFileName);
    DisablePrint();
    // Stop means nothing without a run.
    cmdAbort->setEnabled(false);
    mnuRAbort->setEnabled(false);
    TableChanged = false;
    TestRunning = false;

    gAcqInterval = UsesNewSyntax() ? 31.2f : 76.8f;
    if (SourceConnected()) {
        SendCommandNoCheck(0, QStringLiteral("sens:swe:tint ") + FormatNumber(gAcqInterval, QStringLiteral("#0.0")));
        // The interval the source set; where it gives none that is a positive number, the one just programmed
        // stays (a 0 would leave the time axis and the capture's timing undefined).
        const SourceReading interval = QueryReading(0, QStringLiteral("sens:swe:tint?"), 2);
        if (interval.ValueOr(0.0f) > 0) gAcqInterval = *interval.Value();
        gAcqOffset = -8;
        SendCommandNoCheck(0, QStringLiteral("sens:swe:offset -8"));
    }
    const float peak = std::sqrt(2.0f) * (gVoltRange == RangeHigh ? gVacHighMax : gVacLowMax);
    SetupScopeDisplay(kTracePoints, peak, gAcqInterval);
    StartWordProcessorOnce();
    mLoaded = true;
}

bool frmNewIEC427::Form_QueryUnload()
{
    cmdAbort->setEnabled(false);
    cmdStart->setEnabled(true);
    if (TableChanged) {
        const int answer = MsgBox(LoadResString(2044) + QStringLiteral("\r\n") + LoadResString(2045),
                                  vbYesNo | vbQuestion, gAppTitle);
        if (answer == vbYes) mnuFSAs_Click();
    }
    return true;
}

void frmNewIEC427::DisablePrint()
{
    mnuFPrint->setEnabled(false);
    cmdPrint->setEnabled(false);
}

// ---- The level grid.

void frmNewIEC427::SetupLevelGrid()
{
    grdLevels->setUpdatesEnabled(false);
    grdLevels->setDecimalChar(QChar(gDecimalChar));
    grdLevels->setMaxRows(kLevelRows);
    grdLevels->setMaxCols(kLevelCols);
    grdLevels->setEnabled(true);
    for (int c = 1; c <= kLevelCols; ++c) grdLevels->setText(0, c, LevelColumnTitle(c));
    for (int c = 1; c <= 2; ++c) {
        grdLevels->setTextCell(Grid::All, c);
        grdLevels->setLocked(Grid::All, c, true);
    }
    grdLevels->setNumberCell(Grid::All, 3, 0, 150, 1);
    grdLevels->setIntegerCell(Grid::All, 4, 0, 360, true);
    grdLevels->setIntegerCell(Grid::All, 5, 0, 200, false);
    for (int c = 1; c <= kLevelCols; ++c) grdLevels->setAlignment(Grid::All, c, Qt::AlignRight | Qt::AlignVCenter);
    grdLevels->setColWidth(1, 7);
    grdLevels->setColWidth(2, 7);
    for (int c = 3; c <= kLevelCols; ++c) grdLevels->setColWidth(c, 12);
    grdLevels->setUpdatesEnabled(true);
}

void frmNewIEC427::LabelLevelGrid()
{
    for (int c = 1; c <= 2; ++c) grdLevels->setAlignment(Grid::All, c, Qt::AlignCenter);
    for (int r = 1; r <= kLevelRows; ++r) {
        grdLevels->setText(r, 1, LevelRowTest(r));
        grdLevels->setText(r, 2, LevelRowPhase(r));
    }
}

void frmNewIEC427::ClearLevelGrid(Grid& grid) { grid.clearTexts(1, 3, grid.maxRows(), grid.maxCols()); }

void frmNewIEC427::MarkGridChanged() { TableChanged = true; }

// ---- Settings and files.

Iec427Setup frmNewIEC427::SettingsOfControls() const
{
    Iec427Setup s;
    for (int r = 1; r <= kLevelRows; ++r)
        for (int c = 1; c <= kLevelCols; ++c) s.cells[size_t(r - 1)][size_t(c - 1)] = grdLevels->text(r, c);
    s.unom = FormatNumber(ToSingle(txtParm[0]->text()), QStringLiteral("#0.0"));
    s.frequency = optFrequency[1]->isChecked() ? 1 : 0;
    s.eutClass = optClass[2]->isChecked() ? 2 : optClass[1]->isChecked() ? 1 : 0;
    for (int i = 0; i < 3; ++i) s.tests[size_t(i)] = Iec427TestBoxValue(chkTestNo[size_t(i)]->checkState());
    for (int i = 0; i < 4; ++i)
        if (optCriterion[size_t(i)]->isChecked()) s.criterion = i;
    s.sequences = txtSequences->text();
    s.seqDelay = txtSeqDelay->text();
    s.preTest = txtPreTest->text();
    s.testedBy = txtTestedBy->text();
    s.site = txtSite->text();
    s.eut = txtEUT->text();
    s.comment = txtComment->text();
    return s;
}

void frmNewIEC427::ApplySettings(const Iec427Setup& s)
{
    ClearLevelGrid(*grdLevels);
    for (int r = 1; r <= kLevelRows; ++r)
        for (int c = 1; c <= kLevelCols; ++c) {
            const QString& t = s.cells[size_t(r - 1)][size_t(c - 1)];
            // The test numbers and phase labels stay as the window sets them unless the file gives them.
            if (c <= 2 && t.isEmpty()) continue;
            grdLevels->setText(r, c, c >= 3 ? ToLocaleDecimal(CommaToPoint(t)) : t);
        }
    txtParm[0]->setText(FormatDisplay(ToSingle(s.unom), QStringLiteral("#0.0")));
    optFrequency[size_t(s.frequency)]->setChecked(true);
    optClass[size_t(s.eutClass)]->setChecked(true);   // sets the option; the class choice does not run
    for (int i = 0; i < 3; ++i) {
        // A greyed box stays greyed until the operator ticks or clears it; the others take two states.
        const Qt::CheckState state = Iec427TestBoxState(s.tests[size_t(i)]);
        chkTestNo[size_t(i)]->setTristate(state == Qt::PartiallyChecked);
        chkTestNo[size_t(i)]->setCheckState(state);
    }
    optCriterion[size_t(s.criterion)]->setChecked(true);
    txtSequences->setText(s.sequences);
    txtSeqDelay->setText(s.seqDelay);
    txtPreTest->setText(s.preTest);
    txtTestedBy->setText(s.testedBy);
    txtSite->setText(s.site);
    txtEUT->setText(s.eut);
    txtComment->setText(s.comment);
}

bool frmNewIEC427::Load_settings(const QString& path)
{
    if (!FileExists(path)) return false;
    // Only a regular file of a setup file's size: a FIFO would block the window.
    InputFileFault fault = InputFileFault::None;
    QString error;
    const std::optional<QByteArray> bytes = ReadInputFile(path, kSmallTextFileMax, &fault, &error);
    if (fault == InputFileFault::Missing) {
        MsgBox(QStringLiteral("Required EN 61000-4-27 test setup file\n\r") + path +
                   QStringLiteral("\n\rcould not be found. Restore file or reinstall program."),
               vbInformation, gAppTitle);
        return false;
    }
    const std::optional<Iec427Setup> setup = bytes ? ReadSetupFile(*bytes, &error) : std::nullopt;
    if (!setup) {
        MsgBox(error + QStringLiteral(" in Load_settings module."), vbCritical, gAppTitle);
        return false;
    }
    ApplySettings(*setup);
    return true;
}

bool frmNewIEC427::Save_settings(const QString& path)
{
    QString error;
    if (!WriteFileAtomically(path, WriteSetupFile(SettingsOfControls()), &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    return true;
}

void frmNewIEC427::optClass_Click(int index)
{
    if (index == 2) {
        mnuFOpen_Click();
        return;
    }
    const QString path = ClassFilePath(index);
    Load_settings(path);
    DisablePrint();
    TableChanged = false;
    TestFileName = path;
}

void frmNewIEC427::txtSequences_Change()
{
    if (const std::optional<QString> corrected = SequenceBoxCorrection(txtSequences->text()))
        txtSequences->setText(*corrected);
}

void frmNewIEC427::TabStrip1_Click()
{
    // The tab widget shows one page at a time; the frames follow the selected tab.
    for (int i = 0; i < 4; ++i)
        if (fraIEC427[size_t(i)]) fraIEC427[size_t(i)]->setVisible(i == TabStrip1->currentIndex());
}

void frmNewIEC427::mnuFNew_Click()
{
    const int answer = MsgBox(LoadResString(1531) + QStringLiteral("\r\n") + LoadResString(1532),
                              vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
    if (answer != vbYes) return;
    DisablePrint();
    ClearLevelGrid(*grdLevels);
    TestFileName.clear();
    TableChanged = true;
}

void frmNewIEC427::mnuHelp_Click() { ShowHelp(kHelpTopic); }

QString frmNewIEC427::SelectedClassCaption() const
{
    for (QRadioButton* b : optClass)
        if (b->isChecked()) return b->text();
    return {};
}

QString frmNewIEC427::SelectedCriterionCaption() const
{
    for (QRadioButton* b : optCriterion)
        if (b->isChecked()) return b->text();
    return {};
}
