#include "measure/frmTMeas.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "io/queryanswer.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "shell/help.h"
#include "core/host.h"
#include "link/predicates.h"
#include "core/roundhalfeven.h"
#include "io/waits.h"
#include "measure/state.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/events/inputhold.h"
#include "platform/system/inputfile.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"
#include "platform/documents/printerreport.h"
#include "platform/system/safefile.h"
#include "platform/widgets/wrappingstatusbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

QPointer<frmTMeas> gTMeasWindow;

WaveTrace& T() { return gWaveTrace; }

const QString kWaveFilter = QStringLiteral("Waveform Meas Data (*.wfd)|*.WFD|All Files (*.*)|*.*");

bool ThreePhase() { return gPhaseMode == PhaseThree; }

// A name typed without any "." gets the extension of waveform data files.
QString WithWaveExtension(const QString& name)
{
    return name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".wfd");
}

// Samples as the window shows and prints them (the phases one after the other, `n` each): a phase not
// captured made points of no sample.
std::vector<float> ShownTraceSamples(std::span<const float> samples, int n, const std::array<bool, 3>& captured)
{
    std::vector<float> shown(samples.begin(), samples.end());
    MaskUncapturedTraces(shown, n, captured);
    return shown;
}

// Puts samples on the graph; a phase not captured is drawn as nothing.
void SetTraceGraphData(Graph& g, std::span<const float> samples, int n, const std::array<bool, 3>& captured)
{
    const std::vector<float> shown = ShownTraceSamples(samples, n, captured);
    if (captured != std::array<bool, 3>{true, true, true}) g.setNoDataValue(kNoSampleValue);
    g.setData(shown.data(), int(shown.size()));
}

QToolButton* SpinButton(QWidget* parent, Qt::ArrowType arrow)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setFixedSize(18, 12);
    b->setAutoRepeat(true);
    return b;
}

} // namespace

frmTMeas::frmTMeas(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Waveform Display"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The window starts with a cleared trace; the acquisition boxes keep their state for the run.
    T().ClearTrace();
    Build();
    Form_Load();
    T().onBoxesChanged = [this] { ShowSyncBox(); };
    // The program's end stops a retrieval as the close box does; the window stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::Capture, [this] { return mRetrieving; }, [this] {
        mStopQuietly = true;
        T().mAbortAcq = true;
    });
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatus(text.isEmpty() ? QStringLiteral("Ready...") : text); });
}

frmTMeas::~frmTMeas()
{
    T().onBoxesChanged = nullptr;
    if (gTMeasWindow == this) gTMeasWindow = nullptr;
}

// The menus File, Acquire, Graph (with its parameter choices) and Help.
void frmTMeas::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFOpen = file->addAction(QStringLiteral("&Open..."));
    mnuFSaveAs = file->addAction(QStringLiteral("&Save As..."));
    file->addSeparator();
    mnuFPrint = file->addAction(QStringLiteral("&Print"));
    file->addSeparator();
    mnuFExit = file->addAction(QStringLiteral("E&xit"));
    QMenu* acquire = menuBar()->addMenu(QStringLiteral("&Acquire"));
    mnuAData = acquire->addAction(QStringLiteral("Retrieve &Data"));
    acquire->addSeparator();
    mnuASync = acquire->addAction(QStringLiteral("Sync to Transient"));
    mnuAMode = acquire->addAction(QStringLiteral("&Continuous Mode"));
    mnuASync->setCheckable(true);
    mnuAMode->setCheckable(true);
    QMenu* graph = menuBar()->addMenu(QStringLiteral("&Graph"));
    mnuGClear = graph->addAction(QStringLiteral("&Clear"));
    mnuGSetup = graph->addAction(QStringLiteral("&Setup..."));
    graph->addSeparator();
    QMenu* parameter = graph->addMenu(QStringLiteral("&Parameter"));
    static const char* kParamItems[6] = {"&Voltage", "&Current", "&Power", "&Both", "Three phase Voltage", "Three phase Current"};
    for (int i = 0; i < 6; ++i) {
        mnuGPParam[size_t(i)] = parameter->addAction(QString::fromLatin1(kParamItems[i]));
        mnuGPParam[size_t(i)]->setCheckable(true);
        connect(mnuGPParam[size_t(i)], &QAction::triggered, this, [this, i] {
            for (QAction* a : mnuGPParam) a->setChecked(false);
            mnuGPParam[size_t(i)]->setChecked(true);
            if (i < cmbParam->count()) cmbParam->setCurrentIndex(i);
        });
    }
    mnuHelp = menuBar()->addAction(QStringLiteral("&Help"));
}

// The tool bar, with the parameter and print lists on it.
void frmTMeas::BuildToolBar()
{
    Toolbar1 = addToolBar(QStringLiteral("Tool bar"));
    NameToolBar(Toolbar1, QStringLiteral("Tool bar"));
    Toolbar1->setMovable(false);
    Toolbar1->setIconSize(QSize(20, 20));
    SetupWaveToolbar();
    Toolbar1->addSeparator();
    txtParam0 = new QLabel(QStringLiteral("Parameter:"), Toolbar1);
    cmbParam = new QComboBox(Toolbar1);
    cmbParam->setMinimumWidth(120);
    txtParam2 = new QLabel(QStringLiteral(" Print Format:"), Toolbar1);
    cmbPrint = new QComboBox(Toolbar1);
    cmbPrint->setMinimumWidth(100);
    Toolbar1->addWidget(txtParam0);
    Toolbar1->addWidget(cmbParam);
    Toolbar1->addWidget(txtParam2);
    Toolbar1->addWidget(cmbPrint);
}

void frmTMeas::Build()
{
    BuildMenus();
    BuildToolBar();

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);

    // The control band: phase, the two boxes, the acquisition controls.
    auto* band = new QHBoxLayout;
    fraPhase = new QGroupBox(QStringLiteral("Phas&e:"), central);
    auto* ph = new QHBoxLayout(fraPhase);
    static const char* kPhases[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        optPhs[size_t(i)] = new QRadioButton(QString::fromLatin1(kPhases[i]), fraPhase);
        NamePhaseButton(optPhs[size_t(i)]);
        ph->addWidget(optPhs[size_t(i)]);
    }
    band->addWidget(fraPhase);
    auto* boxes = new QVBoxLayout;
    chkSync = new QCheckBox(QStringLiteral("Trans. Sync."), central);
    chkContinuous = new QCheckBox(QStringLiteral("Cont. mode"), central);
    boxes->addWidget(chkSync);
    boxes->addWidget(chkContinuous);
    band->addLayout(boxes);
    fraAcq = new QGroupBox(QStringLiteral("Acquisition Control:"), central);
    auto* acq = new QHBoxLayout(fraAcq);
    auto spinPair = [this](std::array<QToolButton*, 2>& pair) {
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        pair[0] = SpinButton(fraAcq, Qt::UpArrow);
        pair[1] = SpinButton(fraAcq, Qt::DownArrow);
        col->addWidget(pair[0]);
        col->addWidget(pair[1]);
        return col;
    };
    lblOffset = new QLabel(QStringLiteral("Offset:"), fraAcq);
    txtOffset = new QLineEdit(QStringLiteral("0"), fraAcq);
    txtOffset->setFixedWidth(50);
    acq->addWidget(lblOffset);
    acq->addWidget(txtOffset);
    acq->addLayout(spinPair(spnOffset));
    acq->addWidget(new QLabel(QStringLiteral("ms"), fraAcq));
    lblTrigPhase = new QLabel(QStringLiteral("Trig phs"), fraAcq);
    txtTrigPhase = new QLineEdit(QStringLiteral("0.0"), fraAcq);
    txtTrigPhase->setFixedWidth(45);
    acq->addWidget(lblTrigPhase);
    acq->addWidget(txtTrigPhase);
    lblPeriod = new QLabel(QStringLiteral("Sampling:"), fraAcq);
    txtPeriod = new QLineEdit(QStringLiteral("25.6"), fraAcq);
    txtPeriod->setFixedWidth(50);
    acq->addWidget(lblPeriod);
    acq->addWidget(txtPeriod);
    acq->addLayout(spinPair(spnPeriod));
    acq->addWidget(new QLabel(QString::fromUtf8("\xC2\xB5s"), fraAcq));
    band->addWidget(fraAcq, 1);
    root->addLayout(band);

    // The readouts down the left, the graph beside them.
    auto* body = new QHBoxLayout;
    auto* readouts = new QVBoxLayout;
    static const char* kNames[8] = {"V rms", "V dc", "V THD", "I rms", "I CF", "I THD", "Power", "PF"};
    for (int i = 0; i < 8; ++i) {
        lblMType[size_t(i)] = new QLabel(QString::fromLatin1(kNames[i]), central);
        // Nothing is read before the first capture.
        lblMeas[size_t(i)] = new QLabel(QLatin1String(kReadingNotTaken), central);
        lblMeas[size_t(i)]->setFrameShape(QFrame::Panel);
        lblMeas[size_t(i)]->setFrameShadow(QFrame::Sunken);
        lblMeas[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblMeas[size_t(i)]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000.00 %")));
        readouts->addWidget(lblMType[size_t(i)]);
        readouts->addWidget(lblMeas[size_t(i)]);
    }
    readouts->addStretch();
    body->addLayout(readouts);
    fraPreview = new QGroupBox(central);
    auto* pv = new QGridLayout(fraPreview);
    Pego1 = new Graph(fraPreview);
    Pego1->setMinimumSize(480, 260);
    pv->addWidget(Pego1, 0, 0);
    cmdAbort = new QPushButton(QStringLiteral("Abort"), fraPreview);
    cmdAbort->setProperty("windowCheckMayCover", true);
    pv->addWidget(cmdAbort, 0, 0, Qt::AlignCenter);
    cmdAbort->hide();
    body->addWidget(fraPreview, 1);
    root->addLayout(body, 1);
    setCentralWidget(central);

    // A long status (a lost source with the way back) goes on over further lines, never cut.
    setStatusBar(new WrappingStatusBar(this));
    StatusBar1 = new QLabel(QStringLiteral("Ready..."), this);
    StatusBar1->setWordWrap(true);
    StatusBar1->setMinimumWidth(1);
    statusBar()->addWidget(StatusBar1, 1);

    // Boxes set from code run their handlers (toggled); buttons, entries and lists react to the operator
    // (the parameter list's selection from code runs its change as well).
    connect(cmbParam, &QComboBox::currentIndexChanged, this, [this] { cmbParam_Click(); });
    for (int i = 0; i < 3; ++i)
        connect(optPhs[size_t(i)], &QRadioButton::toggled, this, [i](bool on) {
            if (!on) return;
            T().mSelPhase = i;
            T().mGraphStale = true;
        });
    connect(chkSync, &QCheckBox::toggled, this, [this] { chkSync_Click(); });
    connect(chkContinuous, &QCheckBox::toggled, this, [this] { chkContinuous_Click(); });
    connect(mnuASync, &QAction::triggered, this, [this](bool on) { chkSync->setChecked(on); });
    connect(mnuAMode, &QAction::triggered, this, [this](bool on) { chkContinuous->setChecked(on); });
    connect(txtPeriod, &QLineEdit::returnPressed, this, [this] { txtPeriod_Enter(); });
    connect(txtOffset, &QLineEdit::returnPressed, this, [this] { ApplyOffsetEntry(); });
    connect(txtOffset, &QLineEdit::editingFinished, this, [this] { ApplyOffsetEntry(); });
    connect(txtTrigPhase, &QLineEdit::textChanged, this, [](const QString& text) {
        T().mTrigPhaseText = text;
        T().mGraphStale = true;
    });
    for (int i = 0; i < 2; ++i) {
        connect(spnPeriod[size_t(i)], &QToolButton::clicked, this, [this, i] { spnPeriod_Click(i); });
        connect(spnOffset[size_t(i)], &QToolButton::clicked, this, [this, i] { spnOffset_Click(i); });
    }
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    connect(mnuAData, &QAction::triggered, this, [this] { RetrieveWaveData(); });
    connect(mnuFOpen, &QAction::triggered, this, [this] { OpenWaveFile(); });
    connect(mnuFSaveAs, &QAction::triggered, this, [this] { SaveWaveFileAs(); });
    connect(mnuFPrint, &QAction::triggered, this, [this] { PrintWaveData(); });
    connect(mnuFExit, &QAction::triggered, this, [this] { mnuFExit_Click(); });
    connect(mnuGClear, &QAction::triggered, this, [this] { ClearTrace(); });
    connect(mnuGSetup, &QAction::triggered, this, [this] { ShowTraceSetup(); });
    connect(mnuHelp, &QAction::triggered, this, [] { ShowHelp(275); });
    resize(940, 600);
}

void frmTMeas::SetupWaveToolbar()
{
    struct Button {
        const char* key;
        const char* tip;
    };
    static const Button kButtons[13] = {
        {nullptr, nullptr}, {"tb-wavemeas", "Acquire data"}, {nullptr, nullptr},
        {"tb-fileopen", "Open waveform data file"}, {"tb-filesave", "Save waveform data to disk"}, {nullptr, nullptr},
        {"tb-clear", "Clear Graph Display"}, {"tb-wavesetup", "Configure waveform display and scaling"},
        {"tb-print", "Print waveform data"}, {nullptr, nullptr}, {"tb-exit", "Exit"}, {nullptr, nullptr},
        {"tb-help", "Help"},
    };
    Toolbar1->clear();
    for (const Button& b : kButtons) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        const QString key = QLatin1String(b.key);
        QAction* a = Toolbar1->addAction(QIcon(QStringLiteral(":/images/") + key + QStringLiteral(".svg")),
                                         QLatin1String(b.tip));
        a->setObjectName(key);
        a->setToolTip(QLatin1String(b.tip));
        connect(a, &QAction::triggered, this, [this, key] {
            if (key == QLatin1String("tb-wavemeas")) RetrieveWaveData();
            else if (key == QLatin1String("tb-fileopen")) OpenWaveFile();
            else if (key == QLatin1String("tb-filesave")) SaveWaveFileAs();
            else if (key == QLatin1String("tb-clear")) ClearTrace();
            else if (key == QLatin1String("tb-wavesetup")) ShowTraceSetup();
            else if (key == QLatin1String("tb-print")) PrintWaveData();
            else if (key == QLatin1String("tb-exit")) mnuFExit_Click();
            else if (key == QLatin1String("tb-help")) ShowHelp(275);
        });
    }
}

QAction* frmTMeas::ToolButton(const QString& key) const
{
    for (QAction* a : Toolbar1->actions())
        if (a->objectName() == key) return a;
    return nullptr;
}

// ---- Load, activation ------------------------------------------------------------------------------------

void frmTMeas::Form_Load()
{
    WaveTrace& t = T();
    t.mParamRedraw = true;
    SetBusy(true);
    cmbPrint->addItems({QStringLiteral("Waveform"), QStringLiteral("Table")});
    cmbPrint->setCurrentIndex(0);
    fraPhase->setEnabled(ThreePhase());
    optPhs[0]->setChecked(true);
    t.mSelPhase = 0;
    t.mWaveFreq = gFreq;
    {
        const QSignalBlocker block(txtTrigPhase);
        txtTrigPhase->setText(t.mTrigPhaseText);
    }
    chkContinuous->setChecked(t.mContinuous);
    chkContinuous_Click();
    chkSync->setChecked(gAcqSyncToTransient == 1);
    ShowSyncBox();
    txtOffset->setText(QString::number(gAcqOffset));
    t.mTraceOffset = gAcqOffset;
    txtTrigPhase->setVisible(true);
    if (SourceConnected()) {
        // A reply that is no reading (none, no number, SCPI's 9.91E37) leaves the interval as it was: never a
        // 0 the source did not give, which a later capture would send back to it.
        if (const std::optional<float> interval = AskSource(0, QStringLiteral("sens:swe:tint?"), 2).Reading().Value())
            gAcqInterval = *interval;
    }
    ApplyThreePhaseMinimum();
    SetPeriod(gAcqInterval);
    t.mSampleInterval = gAcqInterval;
    t.mSampleCount = gTraceBufSize * kWaveBlock;
    DrawWaveGraph(t.mVoltSamples, t.mSampleCount, ParamVoltage);
    SetBusy(false);
}

void frmTMeas::ApplyThreePhaseMinimum()
{
    if (!ThreePhase()) return;
    const float minimum = UsesNewSyntax() ? 31.2f : 76.8f;
    if (gAcqInterval < minimum) gAcqInterval = minimum;
}

void frmTMeas::SetPeriod(float value)
{
    gAcqInterval = value;
    txtPeriod->setText(FormatDisplay(value, QStringLiteral("##0.0")));
}

void frmTMeas::Form_Activate()
{
    if (mActivating) return;
    mActivating = true;
    WaveTrace& t = T();
    const int remembered = cmbParam->currentIndex();
    const bool three = ThreePhase();
    {
        const QSignalBlocker block(cmbParam);
        cmbParam->clear();
        cmbParam->addItems(WaveParamTexts(three, IsSplitPhase(gModelIndex)));
        cmbParam->setCurrentIndex(-1);
    }
    fraPhase->setEnabled(three);
    optPhs[1]->setEnabled(!(three && IsSplitPhase(gModelIndex)));
    if (!three) optPhs[0]->setChecked(true);
    mnuGPParam[4]->setVisible(three);
    mnuGPParam[5]->setVisible(three);
    const bool fromFile = t.mFileParam >= 0;
    if (fromFile) {
        // A loaded file stays shown as loaded: its layout selected when the list offers it, none otherwise.
        const QSignalBlocker block(cmbParam);
        cmbParam->setCurrentIndex(t.mFileParam < cmbParam->count() ? t.mFileParam : -1);
    } else {
        // A three-phase entry remembered in single-phase mode selects "Voltage".
        cmbParam->setCurrentIndex(remembered >= 0 && remembered < cmbParam->count() ? remembered : 0);
    }

    ApplyThreePhaseMinimum();
    if (!fromFile) {
        t.mSampleInterval = gAcqInterval;
        SetPeriod(gAcqInterval);
    }
    if (!three && gAcqOffset <= -104) {
        gAcqOffset = -104;
        txtOffset->setText(QStringLiteral("-104"));
    }
    const BufferWindow buffer = LimitBufferForAscii({gTraceBufSize, gTraceBufOffset}, gAsciiTransfers);
    gTraceBufSize = buffer.size;
    gTraceBufOffset = buffer.offset;
    if (!fromFile) t.mSampleCount = gTraceBufSize * kWaveBlock;
    lblTrigPhase->setVisible(true);
    txtTrigPhase->setVisible(true);
    mActivating = false;
    if (gTransientStarted) {
        t.mGraphStale = true;
        RetrieveWaveData();
        gTransientStarted = false;
    }
}

void frmTMeas::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

// ---- Boxes and entries ---------------------------------------------------------------------------------

void frmTMeas::ShowSyncBox()
{
    const bool on = T().mSyncTicked;
    {
        const QSignalBlocker block(chkSync);
        chkSync->setChecked(on);
    }
    fraAcq->setEnabled(true);
    txtTrigPhase->setEnabled(!on);
    mnuASync->setChecked(on);
}

void frmTMeas::chkSync_Click()
{
    SetWaveSyncToTransient(chkSync->isChecked());
    ShowSyncBox();
}

void frmTMeas::chkContinuous_Click()
{
    const bool on = chkContinuous->isChecked();
    T().mContinuous = on;
    mnuAMode->setChecked(on);
    cmbParam->setEnabled(!on);
}

void frmTMeas::txtPeriod_Enter()
{
    SetPeriod(ApplyPeriodEntry(txtPeriod->text(), SamplingLimits(ThreePhase(), UsesNewSyntax())));
    T().mGraphStale = true;
}

void frmTMeas::spnPeriod_Click(int index)
{
    SetPeriod(StepPeriod(txtPeriod->text(), index, SamplingLimits(ThreePhase(), UsesNewSyntax())));
    T().mGraphStale = true;
}

void frmTMeas::ApplyOffsetEntry()
{
    const int v = ApplyOffsetValue(txtOffset->text(), ThreePhase());
    const QString text = QString::number(v);
    if (txtOffset->text() != text) txtOffset->setText(text);
    gAcqOffset = v;
    T().mGraphStale = true;
}

void frmTMeas::spnOffset_Click(int index)
{
    const int v = StepOffset(txtOffset->text(), index, ThreePhase());
    txtOffset->setText(QString::number(v));
    gAcqOffset = v;
    T().mGraphStale = true;
}

void frmTMeas::cmdAbort_Click()
{
    T().mAbortAcq = true;
    cmdAbort->hide();
}

void frmTMeas::mnuFExit_Click()
{
    gDialogResult = 1;
    close();
}

int frmTMeas::SelectedPhase() const
{
    for (int i = 0; i < 3; ++i)
        if (optPhs[size_t(i)]->isChecked()) return i;
    return 0;
}

// ---- Parameter change, graph ---------------------------------------------------------------------------

void frmTMeas::cmbParam_Click()
{
    WaveTrace& t = T();
    if (!t.mParamRedraw) return;
    const int p = cmbParam->currentIndex();
    t.mParam = p;
    for (int i = 0; i < 6; ++i) mnuGPParam[size_t(i)]->setChecked(i == p);
    if (p < 0) return;
    t.mFileParam = -1;
    DrawWaveGraph(t.Samples(p), t.mSampleCount, p);
    t.mWaveKind = WaveKindText(p, t.mSelPhase);
}

void frmTMeas::SetupWaveGraph(int subsets, int points, int grid, int leftMode, float leftMax, int rightMode,
                              float rightMax, int color0, int color1)
{
    Graph& g = *Pego1;
    g.reset();
    g.setFontFamily(QStringLiteral("Arial"));
    g.setTitle(QStringLiteral(" "));
    g.setSubTitle(QString());
    g.setSubsets(subsets);
    g.setPoints(points);
    g.setBackColor(PaletteColor(0));
    g.setForeColor(PaletteColor(15));
    g.setSubsetPaletteColor(0, color0);
    if (subsets > 1) g.setSubsetPaletteColor(1, color1);
    if (subsets > 2) g.setSubsetPaletteColor(2, (color0 + 2) % 16);
    for (const AxisLabel& l : TimeAxisLabels(points, T().mSampleInterval, T().mTraceOffset)) g.setPointLabel(l.point, l.text);
    if (subsets == 3) {
        g.setSubsetLabel(0, QStringLiteral("Phase A"));
        g.setSubsetLabel(1, QStringLiteral("Phase B"));
        g.setSubsetLabel(2, QStringLiteral("Phase C"));
    }
    g.setYAxisTitle(QStringLiteral("Voltage"));
    g.setRightYAxisTitle(QStringLiteral("Current"));
    g.setGridMode(grid);
    if (leftMode != 0) g.setYScale(-double(leftMax), double(leftMax));
    if (rightMode != 0) g.setRightYScale(-double(rightMax), double(rightMax));
}

void frmTMeas::DrawWaveGraph(std::span<const float> samples, int n, int param)
{
    WaveTrace& t = T();
    SetBusy(true);
    try {
        const int subsets = WaveTraces(param);
        const int q = param == ParamCurrent || param == ParamThreeCurr ? 1 : param == ParamPower ? 2 : 0;
        const int c0 = gTraceColor[size_t(q)];
        const int c1 = param == ParamBoth ? gTraceColor[1] : (c0 + 1) % 16;
        const int rightMode = param == ParamBoth ? gTraceScaleMode[1] : 0;
        const float rightMax = param == ParamBoth ? gTraceScaleMax[1] : 0;
        SetupWaveGraph(subsets, n, gTraceGrid, gTraceScaleMode[size_t(q)], gTraceScaleMax[size_t(q)], rightMode, rightMax,
                       c0, c1);
        t.mGraphStale = false;
        Graph& g = *Pego1;
        g.setTitle(WaveTitle(param, t.mSelPhase, gOutputMode == ModeDc, t.mWaveFreq));
        g.setYAxisTitle(q == 1 ? QStringLiteral("Current") : q == 2 ? QStringLiteral("Power") : QStringLiteral("Voltage"));
        if (param == ParamBoth) {
            g.setSubsetLabel(0, QStringLiteral("Voltage"));
            g.setSubsetLabel(1, QStringLiteral("Current"));
            g.setSubsetOnRightAxis(1, true);
            g.setRightYAxisTitle(QStringLiteral("Current"));
        } else {
            g.setRightYAxisTitle(QString());
        }
        // Extremes not taken yet (nothing captured or loaded) show as no readings.
        if (param == ParamVoltage) g.setSubTitle(VoltageSubtitle(t.mVoltMax, t.mVoltMin, t.mExtremesRead[0]));
        else if (param == ParamCurrent) g.setSubTitle(CurrentSubtitle(t.mCurrMax, t.mCurrMin, t.mExtremesRead[1]));
        else if (param == ParamPower) g.setSubTitle(PowerSubtitle(t.mPowerMax, t.mPowerMin, t.mExtremesRead[2]));
        // The whole trace in one block.
        const int count = std::min<int>(subsets * n, int(samples.size()));
        SetTraceGraphData(g, samples.first(size_t(std::max(count, 0))), n, t.PhasesCaptured(param));
        g.redraw();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly, gAppTitle);
    }
    SetBusy(false);
}

// ---- Readouts ------------------------------------------------------------------------------------------

void frmTMeas::ReadWaveReadouts(int phase)
{
    if (!SourceConnected()) {
        const PhaseSetting& ps = gPhase[size_t(std::clamp(phase, 0, 2))];
        const QStringList texts = SimulatedWaveReadouts(gOutputOn == 1, ps.Voltage, ps.DcOffset, ps.CurrLimit);
        for (int k = 0; k < 8; ++k) lblMeas[size_t(k)]->setText(texts[k]);
        return;
    }
    // Every readout shows what this capture read: a reading not taken is "n/a", never an earlier
    // capture's value nor a 0 (the readouts the mode gives as 0 without a query excepted).
    const QList<ReadoutItem> plan = WaveReadoutPlan(gOutputMode);
    int offset = 0;
    if (ThreePhase()) {
        QString command;
        if (bIsMultiController(gModelIndex)) {
            offset = phase;
            command = QStringLiteral("inst:coup none;:inst:nsel 1");
        } else {
            command = QStringLiteral("inst:coup none;:inst:nsel ") + QString::number(phase + 1);
        }
        const QString refused = SendCommand(offset, command, 0.25f);
        if (!refused.isEmpty()) {
            // The phase was not selected: nothing is asked, and no readout of this capture was read.
            for (int k = 0; k < 8; ++k) lblMeas[size_t(k)]->setText(WaveReadoutText(plan[k], SourceReading()));
            SetStatus(QStringLiteral("Readouts not read: ") + SourceErrorEntries(refused).join(QStringLiteral("; ")));
            return;
        }
    }
    QList<SourceReading> readings;
    for (int k = 0; k < 8; ++k) {
        const ReadoutItem& item = plan[k];
        SourceReading reading;
        if (!item.query.isEmpty()) {
            reading = WaveReadoutReading(k, AskSource(offset, item.query, 2));
        }
        lblMeas[size_t(k)]->setText(WaveReadoutText(item, reading));
        readings << reading;
    }
    const QString notRead = WaveReadoutsNotReadText(plan, readings);
    if (!notRead.isEmpty()) SetStatus(notRead);
}

// ---- Retrieval -----------------------------------------------------------------------------------------

void frmTMeas::SetRetrievingControls(bool retrieving)
{
    for (const char* key : {"tb-wavemeas", "tb-exit"})
        if (QAction* a = ToolButton(QLatin1String(key))) a->setEnabled(!retrieving);
    mnuFExit->setEnabled(!retrieving);
}

bool frmTMeas::CaptureOnce(int p, int phase)
{
    WaveTrace& t = T();
    // A capture that fails part-way leaves the previous trace, its data and its graph as they were.
    const auto before = std::make_unique<WaveTrace>(t);
    t.mSampleInterval = gAcqInterval;
    bool ok = true;
    const auto acquire = [&](std::span<float> samples, bool newCapture, int quantity, int ph) {
        if (ok) ok = AcquireWaveform(t, *this, samples, newCapture, quantity, ph);
        return ok;
    };
    const int n = t.mSampleCount;
    auto copyInto = [&](std::span<float> to, int block) {
        std::copy_n(t.mVoltSamples.begin(), n, to.begin() + qsizetype(block) * n);
    };
    auto copyCurr = [&](std::span<float> to, int block) {
        std::copy_n(t.mCurrSamples.begin(), n, to.begin() + qsizetype(block) * n);
    };
    Graph& g = *Pego1;
    switch (p) {
    case ParamVoltage:
        if (!acquire(t.mVoltSamples, true, 0, phase)) break;
        g.setSubTitle(VoltageSubtitle(t.mVoltMax, t.mVoltMin, t.mExtremesRead[0]));
        break;
    case ParamCurrent:
        if (!acquire(t.mCurrSamples, true, 1, phase)) break;
        g.setSubTitle(CurrentSubtitle(t.mCurrMax, t.mCurrMin, t.mExtremesRead[1]));
        break;
    case ParamPower:
        if (!acquire(t.mCurrSamples, true, 1, phase)) break;
        if (!acquire(t.mVoltSamples, false, 0, phase)) break;
        t.mPowerMax = 0;
        t.mPowerMin = 50000;
        for (int i = 0; i < n; ++i) {
            const float v = t.mCurrSamples[size_t(i)] * t.mVoltSamples[size_t(i)];
            t.mPowerSamples[size_t(i)] = v;
            t.mPowerMax = std::max(t.mPowerMax, v);
            t.mPowerMin = std::min(t.mPowerMin, v);
        }
        t.mExtremesRead[2] = n > 0;
        g.setSubTitle(PowerSubtitle(t.mPowerMax, t.mPowerMin, t.mExtremesRead[2]));
        break;
    case ParamBoth:
        if (!acquire(t.mVoltSamples, true, 0, phase)) break;
        if (!acquire(t.mCurrSamples, false, 1, phase)) break;
        copyInto(t.mVoltCurrSamples, 0);
        copyCurr(t.mVoltCurrSamples, 1);
        break;
    case ParamThreeVolt:
    case ParamThreeCurr: {
        const bool volt = p == ParamThreeVolt;
        const std::span<float> one = volt ? std::span<float>(t.mVoltSamples) : std::span<float>(t.mCurrSamples);
        const std::span<float> all = t.Samples(p);
        // A split-phase source has no phase B: it is not captured, and drawn as nothing.
        const bool split = IsSplitPhase(gModelIndex);
        for (int ph = 0; ph < 3; ++ph) {
            if (ph == 1 && split) continue;
            if (!acquire(one, ph == 0, volt ? 0 : 1, ph)) break;
            if (volt) copyInto(all, ph);
            else copyCurr(all, ph);
        }
        t.SetPhasesCaptured(p, {true, !split, true});
        break;
    }
    default: return false;
    }
    if (!ok) {
        RestoreTraceData(t, *before);
        return false;
    }
    t.mTraceOffset = gAcqOffset;
    if (t.mGraphStale) {
        // The graph is set up again for the changed acquisition controls only with a capture to show: the
        // time axis of a refused capture never stands over the samples of an earlier one. The title stays
        // what that set-up gives it (a retrieval does not change it).
        const float captured = t.mWaveFreq;
        t.mWaveFreq = before->mWaveFreq;
        DrawWaveGraph(t.Samples(p), n, p);
        t.mWaveFreq = captured;
        return true;
    }
    const int count = std::min<int>(WaveTraces(p) * n, int(t.Samples(p).size()));
    SetTraceGraphData(g, t.Samples(p).first(size_t(count)), n, t.PhasesCaptured(p));
    g.redraw();
    return true;
}

void frmTMeas::RetrieveWaveData()
{
    // One retrieval at a time: the menu item is refused while one runs.
    if (mRetrieving || !mStartGate->Admit()) return;
    mRetrieving = true;
    mStopQuietly = false;
    SetRetrievingControls(true);
    // Abort and "Cont. mode" act during the retrieval's waits: the operator's input is let in there.
    const InputLetIn letIn;
    WaveTrace& t = T();
    try {
        if (t.mFileParam >= 0) {
            // A capture replaces the loaded file: the source's count and interval again.
            t.mFileParam = -1;
            t.mSampleCount = gTraceBufSize * kWaveBlock;
            if (cmbParam->currentIndex() < 0) cmbParam->setCurrentIndex(ParamVoltage);
        }
        const int p = cmbParam->currentIndex();
        WaitSeconds(0.1f);
        const QString errors = GetSourceErrors();
        if (!errors.isEmpty()) MsgBox(errors, vbInformation, gAppTitle);
        const int phase = SelectedPhase();
        ApplyOffsetEntry();
        // Each capture takes the sampling interval, and the graph its set-up, once it has samples to show.
        do {
            if (!CaptureOnce(p, phase)) break;   // the failure has been shown; continuous mode ends
            ReadWaveReadouts(phase);
            DoEvents();
        } while (chkContinuous->isChecked() && !mCloseRequested && !mStopQuietly);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    SetRetrievingControls(false);
    t.mParamRedraw = true;
    mRetrieving = false;
    if (mCloseRequested) {
        mCloseRequested = false;
        close();
    }
}

void frmTMeas::closeEvent(QCloseEvent* event)
{
    if (mRetrieving) {
        // The running retrieval stops at its next turn; the window goes when it has ended.
        mCloseRequested = true;
        T().mAbortAcq = true;
        event->ignore();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
    T().onBoxesChanged = nullptr;
    deleteLater();
    if (gTMeasWindow == this) gTMeasWindow = nullptr;
}

// ---- Files ---------------------------------------------------------------------------------------------

int frmTMeas::LoadWaveData(const QString& path)
{
    WaveTrace& t = T();
    QString error;
    std::optional<WaveFile> f;
    InputFileFault fault = InputFileFault::None;
    const auto data = ReadInputFile(path, kDataFileMax, &fault, &error);
    if (!data) {
        if (fault != InputFileFault::TooLarge) error = QStringLiteral("File not found");
    } else {
        f = ReadWaveFileText(*data, &error);
    }
    if (!f) {
        MsgBox(error, vbInformation, gAppTitle);
        return ParamVoltage;
    }
    t.mAcqDate = f->acqDate;
    t.mWaveKind = f->kind;
    t.mSampleCount = f->count;
    txtOffset->setText(f->offsetText);
    t.mTraceOffset = RoundHalfEven(double(ToSingle(f->offsetText)));
    t.mSampleInterval = f->interval;
    txtPeriod->setText(f->intervalText);
    const std::span<float> to = t.Samples(f->param);
    std::copy_n(f->samples.begin(), std::min(f->samples.size(), to.size()), to.begin());
    if (f->param <= ParamPower) {
        float mx = 0, mn = 0;
        if (!f->samples.empty()) {
            mx = *std::max_element(f->samples.begin(), f->samples.end());
            mn = *std::min_element(f->samples.begin(), f->samples.end());
        }
        float* extremes[3][2] = {{&t.mVoltMax, &t.mVoltMin}, {&t.mCurrMax, &t.mCurrMin}, {&t.mPowerMax, &t.mPowerMin}};
        *extremes[f->param][0] = mx;
        *extremes[f->param][1] = mn;
        t.mExtremesRead[size_t(f->param)] = !f->samples.empty();
    } else if (f->param == ParamBoth) {
        t.mVoltMax = t.mVoltMin = 0;
        t.mExtremesRead[0] = false;
    }
    // A phase the file marks as not captured stays so: drawn as nothing, and named in the status.
    t.SetPhasesCaptured(f->param, f->captured);
    const QString mark = UncapturedPhasesText(t.PhasesCaptured(f->param));
    SetStatus(mark.isEmpty() ? QStringLiteral("Ready...") : mark);
    if (f->param <= ParamBoth) cmbParam->setCurrentIndex(f->param);
    t.mFileParam = f->param;
    return f->param;
}

bool frmTMeas::SaveWaveData(const QString& path)
{
    const WaveTrace& t = T();
    const int p = ShownParam();
    // A phase not captured keeps its mark.
    const QByteArray text = WriteWaveFileText(t.mAcqDate, t.mWaveKind, t.mSampleCount, txtOffset->text(), t.mSampleInterval,
                                              p, t.Samples(p)) +
                            UncapturedPhasesLine(t.PhasesCaptured(p));
    QString error;
    if (!WriteFileAtomically(path, text, &error)) {
        MsgBox(error, vbInformation, gAppTitle);
        return false;
    }
    return true;
}

void frmTMeas::OpenWaveFile()
{
    WaveTrace& t = T();
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.filter = kWaveFilter;
    r.title = QStringLiteral("Open Waveform Data File...");
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen) return;
    t.mParamRedraw = false;
    const int p = LoadWaveData(WithWaveExtension(*chosen));
    // A layout the list does not offer (three phases in single-phase mode) leaves the list empty.
    cmbParam->setCurrentIndex(p < cmbParam->count() ? p : -1);
    if (p >= ParamVoltage && p <= ParamThreeCurr) DrawWaveGraph(t.Samples(p), t.mSampleCount, p);
    t.mParamRedraw = true;
}

void frmTMeas::SaveWaveFileAs()
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.filter = kWaveFilter;
    r.title = QStringLiteral("Save Waveform Data As ...");
    r.overwritePrompt = false;
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen) return;
    const QString name = WithWaveExtension(*chosen);
    if (QFileInfo::exists(name) &&
        MsgBox(QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"),
               vbYesNo | vbDefaultButton2 | vbQuestion, gAppTitle) == vbNo)
        return;
    SaveWaveData(name);
}

// ---- Trace setup, clear --------------------------------------------------------------------------------

void frmTMeas::ShowTraceSetup()
{
    Forms::Run(QStringLiteral("frmWaveStp"), Forms::Action::ShowModal, this);
    if (gDialogResult != 1) return;
    WaveTrace& t = T();
    t.mSampleCount = gTraceBufSize * kWaveBlock;
    t.mFileParam = -1;
    const int p = cmbParam->currentIndex();
    if (p >= 0) DrawWaveGraph(t.Samples(p), t.mSampleCount, p);
}

int frmTMeas::ShownParam() const
{
    const WaveTrace& t = gWaveTrace;
    return t.mFileParam >= 0 ? t.mFileParam : cmbParam->currentIndex();
}

void frmTMeas::ClearTrace()
{
    WaveTrace& t = T();
    const int p = ShownParam();
    if (p >= 0) {
        for (float& v : t.Samples(p)) v = 0;
        DrawWaveGraph(t.Samples(p), t.mSampleCount, p);
    }
    t.mGraphStale = true;
}

// ---- Print ---------------------------------------------------------------------------------------------

void frmTMeas::PrintWaveData()
{
    QAction* setup = ToolButton(QStringLiteral("tb-print"));
    if (setup) setup->setEnabled(false);
    const QString remembered = StatusBar1->text();
    SetStatus(QStringLiteral("Processing print request...Please stand by..."));
    const WaveTrace& t = T();
    Graph& g = *Pego1;
    const QColor fore = g.foreColor(), back = g.backColor();
    QList<QColor> colours;
    for (int i = 0; i < g.subsets(); ++i) colours << g.subsetColor(i);
    // The screen colours come back on every way out.
    auto restore = [&] {
        g.setForeColor(fore);
        g.setBackColor(back);
        for (int i = 0; i < colours.size(); ++i) g.setSubsetColor(i, colours[i]);
        g.redraw();
    };
    bool ok = false;
    try {
        if (cmbPrint->currentIndex() == 0) {
            // The set-up dialog's choice stays with the program's printer, which the graph prints on.
            QPrinter setupPrinter;
            if (!ShowPrintDialog(setupPrinter, true)) throw PlatformError(kCancelError, QStringLiteral("Cancel"));
            if ((gTracePrintMode & 1) == 0) {
                g.setForeColor(Qt::black);
                for (int i = 0; i < g.subsets(); ++i) g.setSubsetColor(i, Qt::black);
                g.setBackColor(Qt::white);
            }
            if ((gTracePrintMode & 4) != 0) {
                g.setBackColor(Qt::white);
                g.setForeColor(Qt::black);
            }
            g.redraw();
            g.print(windowTitle());
        } else {
            PrinterReport report(windowTitle());
            report.showPrintDialog(true);
            report.setFontName(QStringLiteral("Courier New"));
            report.setFontSize(9);
            // The trace shown: its samples and no more.
            const int p = ShownParam();
            const std::span<const float> all = t.Samples(p);
            const qsizetype count = std::min<qsizetype>(qsizetype(WaveTraces(p)) * t.mSampleCount, qsizetype(all.size()));
            // A phase not captured prints "n/a".
            const std::vector<float> shown =
                ShownTraceSamples(all.first(size_t(std::max<qsizetype>(0, count))), t.mSampleCount, t.PhasesCaptured(p));
            const QList<TablePage> pages = WaveTablePages(t.mWaveKind, t.mWaveFreq, gManufacturer, t.mAcqDate, shown);
            for (qsizetype i = 0; i < pages.size(); ++i) {
                if (i > 0) report.newPage();
                for (const QString& line : pages[i].lines) report.print(line);
            }
            report.endDoc();
        }
        ok = true;
    } catch (const PlatformError& e) {
        if (e.number() != kCancelError) MsgBox(e.text(), vbInformation, gAppTitle);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    restore();
    if (setup) setup->setEnabled(true);
    SetStatus(ok ? remembered : QStringLiteral("Print request failed...") + remembered);
}

// ---- WaveSink ------------------------------------------------------------------------------------------

void frmTMeas::SetStatus(const QString& text)
{
    StatusBar1->setText(text);
    StatusBar1->repaint();
}

void frmTMeas::ShowAbort(bool visible)
{
    cmdAbort->setVisible(visible);
    if (visible) cmdAbort->repaint();
}

void frmTMeas::SetBusy(bool busy)
{
    if (busy) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

namespace Forms {

::frmTMeas* frmTMeas()
{
    if (!gTMeasWindow) gTMeasWindow = new ::frmTMeas();
    return gTMeasWindow;
}

bool frmTMeasLoaded() { return !gTMeasWindow.isNull(); }

} // namespace Forms
