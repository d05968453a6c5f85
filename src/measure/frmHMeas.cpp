#include "measure/frmHMeas.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "measure/wave_logic.h"
#include "io/waits.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/events/inputhold.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "setup/state.h"

#include <QAbstractAxis>
#include <QChart>
#include <QCheckBox>
#include <QHeaderView>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

namespace {

QPointer<frmHMeas> gHMeasWindow;

const QString kZoomHint = QStringLiteral("Use left mouse button to zoom graph...");

QLabel* ThdLabel(QWidget* parent)
{
    auto* l = new QLabel(QLatin1String(kReadingNotTaken), parent);
    l->setFrameShape(QFrame::Box);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("000.00")) + 8);
    return l;
}

Grid* HarmonicGrid(QWidget* parent)
{
    auto* g = new Grid(parent);
    g->setMaxRows(25);
    g->setMaxCols(3);
    return g;
}

} // namespace

frmHMeas::frmHMeas(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmHMeas"));
    setWindowTitle(QStringLiteral("Harmonic Analysis"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    Build();
    Form_Load();
    // The program's end stops the log as the close box does and waits for a measurement to return; the
    // window stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::TimerSteps, [this] { return mMeasuring || mLogLoop; }, [this] { StopLogLoop(); });
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatus(text); });
    tmrLog = new QTimer(this);
    tmrLog->setSingleShot(true);
    connect(tmrLog, &QTimer::timeout, this, [this] { LogTurn(); });
    // The log's Stop clicked while a cycle waits for the source (or while input is held elsewhere) is taken
    // at once as the log's flag: the cycle completes, then the log ends. The window's other controls wait
    // for the cycle.
    TakeClickAtOnceWhen(cmdLog, [this] { return mLogLoop && mLogging; }, [this] {
        if (!mLogLoop || !mLogging) return;
        if (mInLogTurn) SetInputNote(this, QStringLiteral("Stopping after this pass..."));
        StopLogLoop();
    });
}

frmHMeas::~frmHMeas()
{
    if (gHMeasWindow == this) gHMeasWindow = nullptr;
}

void frmHMeas::Build()
{
    Toolbar1 = addToolBar(QStringLiteral("Tool bar"));
    NameToolBar(Toolbar1, QStringLiteral("Tool bar"));
    Toolbar1->setMovable(false);
    static const char* kListLabels[3] = {"Parameter:", " Graph:", " Print Format:"};
    QComboBox** lists[3] = {&cmbParam, &cmbGraph, &cmbPrint};
    for (int i = 0; i < 3; ++i) {
        txtParam[size_t(i)] = new QLabel(QString::fromLatin1(kListLabels[i]), Toolbar1);
        *lists[i] = new QComboBox(Toolbar1);
        Toolbar1->addWidget(txtParam[size_t(i)]);
        Toolbar1->addWidget(*lists[i]);
    }

    auto* central = new QWidget(this);
    auto* root = new QGridLayout(central);

    lblOdd = new QLabel(QStringLiteral("O&dd Harmonics:"), central);
    grdOdd = HarmonicGrid(central);
    lblOdd->setBuddy(grdOdd);
    lblEven = new QLabel(QStringLiteral("E&ven Harmonics:"), central);
    grdEven = HarmonicGrid(central);
    lblEven->setBuddy(grdEven);
    root->addWidget(lblOdd, 0, 0);
    root->addWidget(grdOdd, 1, 0);
    root->addWidget(lblEven, 0, 1);
    root->addWidget(grdEven, 1, 1);

    fraPreview = new QGroupBox(QStringLiteral("Graph: "), central);
    auto* pv = new QVBoxLayout(fraPreview);
    Pego1 = new Graph(fraPreview);
    Pego1->setMinimumSize(720, 330);
    pv->addWidget(Pego1);
    root->addWidget(fraPreview, 2, 0, 1, 2);

    // The right-hand column: THD, phase, buttons.
    auto* side = new QVBoxLayout;
    fraTHD = new QGroupBox(QStringLiteral("THD (%):"), central);
    auto* th = new QGridLayout(fraTHD);
    lblTHDV = new QLabel(QStringLiteral("Volt:"), fraTHD);
    lblVthd = ThdLabel(fraTHD);
    lblTHDC = new QLabel(QStringLiteral("Curr:"), fraTHD);
    lblCthd = ThdLabel(fraTHD);
    th->addWidget(lblTHDV, 0, 0);
    th->addWidget(lblVthd, 0, 1);
    th->addWidget(lblTHDC, 1, 0);
    th->addWidget(lblCthd, 1, 1);
    side->addWidget(fraTHD);
    chkTHD = new QCheckBox(QStringLiteral("T&HD"), central);
    side->addWidget(chkTHD);
    fraPhase = new QGroupBox(QStringLiteral("Phs&:"), central);
    auto* ph = new QHBoxLayout(fraPhase);
    static const char* kPhases[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        optPhs[size_t(i)] = new QRadioButton(QString::fromLatin1(kPhases[i]), fraPhase);
        NamePhaseButton(optPhs[size_t(i)]);
        ph->addWidget(optPhs[size_t(i)]);
    }
    side->addWidget(fraPhase);
    side->addStretch();
    struct ButtonDef {
        QPushButton** button;
        const char* caption;
    };
    const ButtonDef buttons[8] = {{&cmdMeas, "&Meas."},   {&cmdLog, "Lo&g"},      {&cmdLoad, "&Load..."},
                                  {&cmdSaveAs, "Save &As..."}, {&cmdPrint, "&Print.."}, {&cmdSetup, "&Setup"},
                                  {&cmdHelp, "&Help"},     {&cmdOk, "Cl&ose"}};
    for (const ButtonDef& b : buttons) {
        *b.button = new QPushButton(QString::fromLatin1(b.caption), central);
        (*b.button)->setAutoDefault(false);
        side->addWidget(*b.button);
    }
    root->addLayout(side, 0, 2, 3, 1);
    root->setRowStretch(1, 1);
    root->setRowStretch(2, 2);
    root->setColumnStretch(0, 1);
    root->setColumnStretch(1, 1);
    setCentralWidget(central);

    // A long status (a lost source with the way back) goes on over further lines, never cut.
    setStatusBar(new WrappingStatusBar(this));
    StatusBar1 = new QLabel(kZoomHint, this);
    StatusBar1->setWordWrap(true);
    StatusBar1->setMinimumWidth(1);
    statusBar()->addWidget(StatusBar1, 1);

    // Lists react to every change of their selection, from code too (the load selects the quantity);
    // option buttons to being chosen; buttons to clicks.
    connect(cmbParam, &QComboBox::currentIndexChanged, this, [this] { cmbParam_Click(); });
    connect(cmbGraph, &QComboBox::currentIndexChanged, this, [this] { cmbGraph_Click(); });
    for (int i = 0; i < 3; ++i)
        connect(optPhs[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optPhs_Click(i);
        });
    connect(cmdMeas, &QPushButton::clicked, this, [this] { cmdMeas_Click(); });
    connect(cmdLog, &QPushButton::clicked, this, [this] { cmdLog_Click(); });
    connect(cmdLoad, &QPushButton::clicked, this, [this] { cmdLoad_Click(); });
    connect(cmdSaveAs, &QPushButton::clicked, this, [this] { cmdSaveAs_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdSetup, &QPushButton::clicked, this, [this] { cmdSetup_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(270); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(Pego1, &Graph::zoomed, this, [this] { SetStatus(QStringLiteral("Use 'Z' key or left double click to unzoom...")); });
    connect(Pego1, &Graph::unzoomed, this, [this] { SetStatus(kZoomHint); });
}

// ---- Load, activation, selections ------------------------------------------------------------------------

void frmHMeas::Form_Load()
{
    SetBusy(true);
    try {
        mLoading = true;
        cmbParam->addItems({QStringLiteral("Voltage"), QStringLiteral("Current")});
        cmbGraph->addItems({QStringLiteral("Bar Chart-Absolute"), QStringLiteral("Bar Chart-Relative"), QStringLiteral("Time Domain")});
        cmbPrint->addItems({QStringLiteral("Table"), QStringLiteral("Graph")});
        for (QComboBox* c : {cmbParam, cmbGraph, cmbPrint}) c->setCurrentIndex(0);
        mLoading = false;
        optPhs[0]->setChecked(true);
        if (gPhaseMode == PhaseThree) {
            fraPhase->setEnabled(true);
            optPhs[1]->setEnabled(!IsSplitPhase(gModelIndex));
        } else {
            fraPhase->setEnabled(false);
        }
        InitHarmonicGrids();
        UpdateRunButtons();
        RenameUnheld();
        ShowHeld();
    } catch (const std::exception& e) {
        mLoading = false;
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    SetBusy(false);
}

void frmHMeas::Form_Activate()
{
    for (int i = 0; i < 3; ++i)
        if (optPhs[size_t(i)]->isChecked()) mSelectedPhase = i;
    // The log's file may have been named meanwhile (data log settings).
    UpdateRunButtons();
}

void frmHMeas::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void frmHMeas::optPhs_Click(int index)
{
    // Nothing is read again: a spectrum held keeps its own phase; the next measurement takes this one.
    mSelectedPhase = index;
    RenameUnheld();
}

int frmHMeas::ShownQuantity() const
{
    return cmbParam->currentIndex() == HarmCurrent ? HarmCurrent : HarmVoltage;
}

const HarmonicAcquisition& frmHMeas::Acquisition() const
{
    return Held(ShownQuantity()).acq;
}

void frmHMeas::RenameUnheld()
{
    for (int q : {HarmVoltage, HarmCurrent})
        if (!Held(q).held) Held(q).acq.Kind = HarmonicKindText(q, mSelectedPhase);
}

void frmHMeas::Take(int quantity, const HarmonicReading& reading)
{
    HeldSpectrum& h = Held(quantity);
    h.spectrum = reading.spectrum;
    h.acq = reading.acq;
    h.held = true;
    h.voltThd = h.currThd = ThdReading{};
}

void frmHMeas::ShowHeld()
{
    const HeldSpectrum& h = Held(ShownQuantity());
    FillHarmonicGrids(h.spectrum, h.held);
    RedrawSelected();
    lblVthd->setText(h.voltThd.shown);
    lblCthd->setText(h.currThd.shown);
}

void frmHMeas::RedrawSelected()
{
    GraphData(Spectrum(ShownQuantity()), ShownQuantity(), cmbGraph->currentIndex());
}

void frmHMeas::cmbParam_Click()
{
    if (mLoading) return;
    ShowHeld();
}

void frmHMeas::cmbGraph_Click()
{
    if (mLoading) return;
    RedrawSelected();
}

void frmHMeas::UpdateRunButtons()
{
    cmdMeas->setEnabled(!mMeasuring);
    cmdOk->setEnabled(!mMeasuring && !mLogLoop);
    // While a stopped log closes its file the button stays unusable.
    cmdLog->setEnabled(mLogLoop ? mLogging : !gLogSettings[1].FileName.isEmpty());
}

void frmHMeas::CloseIfRequested()
{
    if (mCloseRequested && !mMeasuring && !mLogLoop) {
        mCloseRequested = false;
        close();
    }
}

// ---- Grids and graphs -------------------------------------------------------------------------------------

void frmHMeas::InitHarmonicGrids()
{
    const QChar decimal = QChar(char16_t(gDecimalChar));
    for (Grid* g : {grdOdd, grdEven}) {
        const bool even = g == grdEven;
        g->hide();
        g->setDecimalChar(decimal == u',' ? QLatin1Char(',') : QLatin1Char('.'));
        const QStringList headers = HarmonicRowHeaders(even);
        for (int r = 1; r <= 25; ++r) g->setText(r, 0, headers[r - 1]);
        g->setText(0, 1, QStringLiteral("rms."));
        g->setText(0, 2, QStringLiteral("rel. (%)"));
        g->setText(0, 3, QStringLiteral("Phase"));
        g->setNumberCell(Grid::All, 1, 0, 9999, 3);
        g->setNumberCell(Grid::All, 2, 0, 100, 2);
        g->setNumberCell(Grid::All, 3, -360, 360, 2);
        for (int c = 1; c <= 3; ++c) {
            g->setAlignment(Grid::All, c, Qt::AlignRight | Qt::AlignVCenter);
            g->setLocked(Grid::All, c, true);
            g->setColWidth(c, 8);
        }
        // The three data columns share the grid's width equally.
        g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        g->show();
    }
}

void frmHMeas::FillHarmonicGrids(const HarmonicSpectrum& spectrum, bool read)
{
    try {
        for (int r = 1; r <= 25; ++r) {
            for (Grid* g : {grdOdd, grdEven}) {
                const HarmonicRowTexts t = read ? HarmonicGridRow(spectrum, r, g == grdEven) : HarmonicGridRowNotRead();
                g->setText(r, 1, t.rms);
                g->setText(r, 2, t.rel);
                g->setText(r, 3, t.phase);
            }
        }
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
}

void frmHMeas::GraphData(const HarmonicSpectrum& spectrum, int quantity, int kind)
{
    if (kind < 0 || kind > 2) return;
    try {
        // The graph names the phase its data were measured on.
        const QChar letter = KindPhaseLetter(Held(quantity).acq.Kind);
        fraPreview->setTitle(HarmonicGraphTitle(kind, quantity, letter.isNull() ? HarmonicPhaseLetter(mSelectedPhase) : letter,
                                                Held(quantity).acq.Freq));
        if (kind == 2) {
            SetGraphToLine(1, 360, gGraphGrid);
            if (Held(quantity).held) {
                Pego1->setData(HarmonicTimeDomain(spectrum));
            } else {
                // Nothing measured or loaded: no line (a flat one would read as a wave of 0).
                Pego1->setNoDataValue(kNoSampleValue);
                Pego1->setData(QList<float>(360, kNoSampleValue));
            }
        } else {
            const size_t s = kind == 0 ? 0 : 1;
            SetupHarmonicGraph(2, 25, gGraphGrid, gGraphColor[2 * s], gGraphColor[2 * s + 1], gGraphYScale[s] == 0,
                               gGraphYMax[s]);
            Pego1->setData(HarmonicBarData(spectrum, kind == 1));
        }
        Pego1->redraw();
        // 25 harmonic numbers across the window's width: upright they would be cut short.
        if (kind != 2 && Pego1->chart())
            for (QAbstractAxis* axis : Pego1->chart()->axes(Qt::Horizontal)) axis->setLabelsAngle(-90);
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("Error in frmHMEas:GraphData ") + QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
}

void frmHMeas::SetupHarmonicGraph(int subsets, int points, int grid, int oddColor, int evenColor, bool autoScale,
                                  int maximum)
{
    Graph& g = *Pego1;
    g.reset();
    g.setKind(GraphKind::Bar);
    g.setTitle(QStringLiteral(" "));
    g.setSubTitle(QString());
    g.setFontFamily(QStringLiteral("Arial"));
    g.setBackColor(Qt::white);
    g.setForeColor(Qt::black);
    g.setSubsets(subsets);
    g.setPoints(points);
    g.setSubsetLabel(0, QStringLiteral("Odd Harmonics"));
    g.setSubsetLabel(1, QStringLiteral("Even Harmonics"));
    g.setSubsetPaletteColor(0, oddColor);
    g.setSubsetPaletteColor(1, evenColor);
    const QStringList labels = HarmonicRowHeaders(false);
    for (int p = 0; p < points && p < labels.size(); ++p) g.setPointLabel(p, labels[p]);
    g.setXAxisTitle(QStringLiteral("Harmonics number"));
    g.setYAxisTitle(QStringLiteral("Amplitude"));
    g.setGridMode(grid >= 0 && grid <= 3 ? grid : 0);
    // A fixed scale needs room above 0; a maximum stored as 0 draws automatically.
    if (autoScale || maximum <= 0) g.setYAutoScale();
    else g.setYScale(0, maximum);
}

void frmHMeas::SetGraphToLine(int subsets, int points, int grid)
{
    // Each setting is tried once more when it fails, and then reported.
    auto step = [](const auto& setting) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                setting();
                return;
            } catch (const std::exception& e) {
                if (attempt == 1)
                    MsgBox(QStringLiteral("Error in frmHMeas SetGraphToLine ") + QString::fromLocal8Bit(e.what()),
                           vbInformation, gAppTitle);
            }
        }
    };
    Graph& g = *Pego1;
    step([&] { g.reset(); });
    step([&] {
        g.setKind(GraphKind::Line);
        g.setTitle(QStringLiteral(" "));
        g.setSubTitle(QString());
        g.setFontFamily(QStringLiteral("Arial"));
    });
    step([&] {
        g.setBackColor(Qt::black);
        g.setForeColor(Qt::white);
        g.setSubsetPaletteColor(0, 10);
    });
    step([&] {
        g.setSubsets(subsets);
        g.setPoints(points);
        // Every 45 degrees a label keeps the axis readable.
        for (int k = 0; k < points; k += 45) g.setPointLabel(k, QString::number(k) + QChar(0x00B0));
        g.setXAxisTitle(QString());
        g.setYAxisTitle(QStringLiteral("Amplitude"));
        g.setGridMode(grid >= 0 && grid <= 3 ? grid : 0);
        g.setYAutoScale();
    });
}

// ---- Measurement -----------------------------------------------------------------------------------------

void frmHMeas::cmdMeas_Click()
{
    if (mMeasuring || !mStartGate->Admit()) return;
    mMeasuring = true;
    UpdateRunButtons();
    const int q = ShownQuantity();
    const int phase = mSelectedPhase;
    // Errors left by earlier commands are shown before the measurement.
    WaitSeconds(0.1f);
    const QString errors = GetSourceErrors();
    Delay(30);
    // A check that got no reply opens no box of its own: the acquisition after it says the loss in the
    // window's own words (and the way back); the entries read before it are shown.
    QString shown;
    for (const QString& line : SourceErrorEntries(errors))
        if (LostCheckCause(line).isEmpty()) shown += line + QStringLiteral("\r\n");
    if (!ErrorCheckLost(errors)) shown = errors;
    if (!shown.isEmpty()) MsgBox(shown, vbInformation, gAppTitle);
    // A failed acquisition leaves what the window held: spectrum, fields and THD.
    if (const std::optional<HarmonicReading> reading = AcquireHarmonicSpectrum(*this, q, phase)) {
        Take(q, *reading);
        if (chkTHD->isChecked()) {
            const HarmonicThd thd = ReadThd(*this, phase);
            Held(q).voltThd = thd.voltage;
            Held(q).currThd = thd.current;
        }
    }
    ShowHeld();
    mMeasuring = false;
    UpdateRunButtons();
    CloseIfRequested();
}

void frmHMeas::cmdSetup_Click()
{
    if (Forms::Run(QStringLiteral("frmSetup"), Forms::Action::ShowModal, this) && gDialogResult == 1) RedrawSelected();
}

void frmHMeas::cmdOk_Click()
{
    gDialogResult = 1;
    close();
}

void frmHMeas::StopLogLoop()
{
    if (!mLogLoop || !mLogging) return;
    mLogging = false;
    cmdLog->setText(QStringLiteral("&Log"));
    UpdateRunButtons();
    // The log ends from its timer: at once between two cycles, else when the cycle has returned.
    if (!mInLogTurn) tmrLog->start(0);
}

void frmHMeas::closeEvent(QCloseEvent* event)
{
    if (mMeasuring || mLogLoop) {
        // The log stops at once; the window goes when the log has closed its file and the measurement
        // has returned.
        mCloseRequested = true;
        StopLogLoop();
        event->ignore();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
    deleteLater();
    if (gHMeasWindow == this) gHMeasWindow = nullptr;
}

// ---- HarmonicSink ----------------------------------------------------------------------------------------

void frmHMeas::SetStatus(const QString& text)
{
    StatusBar1->setText(text);
    StatusBar1->repaint();
}

void frmHMeas::SetBusy(bool busy)
{
    if (busy) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

void frmHMeas::Tell(const QString& text, int style)
{
    // A log goes on unattended: what it meets stays in the status text.
    if (mLogLoop) SetStatus(text);
    else MsgBox(text, style, gAppTitle);
}

void frmHMeas::SetAcquisition(const HarmonicAcquisition& acq)
{
    const int q = IsCurrentKind(acq.Kind) ? HarmCurrent : HarmVoltage;
    HeldSpectrum& h = Held(q);
    h.acq = acq;
    h.voltThd = h.currThd = ThdReading{};
    h.held = true;
    mLoading = true;
    cmbParam->setCurrentIndex(q);
    mLoading = false;
    ShowHeld();
}

void frmHMeas::SetThd(std::optional<float> voltage, std::optional<float> current)
{
    auto reading = [](std::optional<float> v) { return v ? SourceReading::Of(*v) : SourceReading(); };
    HeldSpectrum& h = Held(ShownQuantity());
    h.voltThd = ThdOf(reading(voltage));
    h.currThd = ThdOf(reading(current));
    lblVthd->setText(h.voltThd.shown);
    lblCthd->setText(h.currThd.shown);
}

namespace Forms {

::frmHMeas* frmHMeas()
{
    if (!gHMeasWindow) gHMeasWindow = new ::frmHMeas();
    return gHMeasWindow;
}

bool frmHMeasLoaded() { return !gHMeasWindow.isNull(); }

} // namespace Forms
