#include "waveforms/frmHarmgen.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "core/host.h"
#include "link/steadystate.h"
#include "io/waits.h"
#include "platform/widgets/listkeys.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/plaintextlabels.h"
#include "platform/documents/twips.h"
#include "waveforms/formplacement.h"
#include "waveforms/harmonics_logic.h"
#include "waveforms/transfer.h"
#include "platform/events/windowlifetime.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>

namespace {

constexpr const char* kZoomHint = "Use left mouse button to zoom graph...";
constexpr const char* kHarmgenUnzoomHint = "Use 'Z' key or left double click to unzoom...";
constexpr const char* kHwvFilter = "Harmonic Table (*.hwv)|*.HWV|All Files (*.*)|*.*";

QPointer<frmHarmgen> sHarmgenWindow;

} // namespace

using namespace wavewin;

frmHarmgen::frmHarmgen(QWidget* parent) : WaveformWindow(parent)
{
    QWidget* client = SetUpWaveWindow(this, QStringLiteral("Harmonics Generation"));
    const QFont font = this->font();
    statusBar()->setToolTip(QStringLiteral("Status"));

    lblOdd = Place(new QLabel(QStringLiteral("O&dd Harmonics:"), client), 240, 120, 2415, 240);
    grdOdd = Place(new Grid(client), 240, 360, 2415, 2655);
    lblEven = Place(new QLabel(QStringLiteral("E&ven Harmonics:"), client), 2760, 120, 2535, 240);
    grdEven = Place(new Grid(client), 2760, 360, 2535, 2655);
    lblOdd->setBuddy(grdOdd);
    lblEven->setBuddy(grdEven);

    fraPreview = Place(new QGroupBox(QStringLiteral("Preview Waveform: "), client), 240, 3120, 5055, 2775);
    Pego1 = Place(new Graph(fraPreview), 120, 240, 4815, 2415);

    fraView = Place(new QGroupBox(QStringLiteral("View:"), client), 5400, 120, 975, 1335);
    optView[0] = Place(new QRadioButton(QStringLiteral("V-t"), fraView), 120, 240, 840, 255);
    optView[1] = Place(new QRadioButton(QStringLiteral("Harm."), fraView), 120, 540, 840, 255);
    optView[0]->setChecked(true);
    chkGrid = Place(new QCheckBox(QStringLiteral("&Grid"), fraView), 120, 960, 795, 255);

    fraDisk = Place(new QGroupBox(QStringLiteral("Disk &Access:"), client), 5400, 1680, 1935, 1335);
    QFont bold = fraDisk->font();
    bold.setBold(true);
    fraDisk->setFont(bold);
    cmdLoad = Place(new QPushButton(QStringLiteral("&Load..."), fraDisk), 240, 360, 1455, 375);
    cmdSaveAs = Place(new QPushButton(QStringLiteral("Save &As..."), fraDisk), 240, 840, 1455, 375);
    cmdLoad->setFont(font);
    cmdSaveAs->setFont(font);

    fraDownload = Place(new QGroupBox(QStringLiteral("Waveforms:"), client), 5400, 3120, 1935, 2775);
    chkAutoPreview = Place(new QCheckBox(QStringLiteral("Auto preview"), fraDownload), 120, 240, 1695, 255);
    chkAutoPreview->setChecked(true);
    cmdPreview = Place(new QPushButton(QStringLiteral("&Preview"), fraDownload), 120, 520, 1695, 375);
    cmdPreview->setEnabled(false);
    cmdTransfer = Place(new QPushButton(QStringLiteral("&Transfer"), fraDownload), 120, 920, 1695, 375);
    cmdTransfer->setEnabled(false);
    lblWaveform = Place(new QLabel(QStringLiteral("Waveform Register:"), fraDownload), 120, 1320, 1695, 240);
    cmbWaveform = Place(new QComboBox(fraDownload), 120, 1560, 1695, 330);
    cmdClear = Place(new QPushButton(QStringLiteral("Clea&r"), fraDownload), 120, 2040, 795, 375);
    cmdDelete = Place(new QPushButton(QStringLiteral("&Delete"), fraDownload), 960, 2040, 855, 375);
    chkDisableProtection = Place(new QCheckBox(QStringLiteral("Disable Protection"), fraDownload), 90, 2460, 1815, 255);
    chkDisableProtection->setHidden(true);

    cmdOk = Place(new QPushButton(QStringLiteral("Cl&ose"), client), 6480, 120, 855, 375);
    cmdCancel = Place(new QPushButton(QStringLiteral("&Cancel"), client), 6480, 600, 855, 375);
    cmdHelp = Place(new QPushButton(QStringLiteral("&Help"), client), 6480, 1080, 855, 375);

    statusBar()->showMessage(QString::fromLatin1(kZoomHint));
    resize(Px(7530), Px(6255));

    // Buttons answer the operator's click only; the check boxes and the register list run their handlers
    // on every change (also when set from code), as the window's rules expect.
    connect(cmdTransfer, &QPushButton::clicked, this, [this] { cmdTransfer_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(cmdLoad, &QPushButton::clicked, this, [this] { cmdLoad_Click(); });
    connect(cmdSaveAs, &QPushButton::clicked, this, [this] { cmdSaveAs_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdPreview, &QPushButton::clicked, this, [this] { cmdPreview_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(200); });
    connect(optView[0], &QRadioButton::clicked, this, [this] { optView_Click(0); });
    connect(optView[1], &QRadioButton::clicked, this, [this] { optView_Click(1); });
    connect(chkGrid, &QCheckBox::toggled, this, [this] {
        Pego1->setGridMode(chkGrid->isChecked() ? 0 : 3);
        Pego1->redraw();
    });
    connect(chkAutoPreview, &QCheckBox::toggled, this, [this](bool on) {
        cmdPreview->setEnabled(!on);
        if (on) RecalcAndPreview();
    });
    connect(chkDisableProtection, &QCheckBox::toggled, this, [](bool on) { SetWaveformProtection(on); });
    connect(cmbWaveform, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        const QString entry = cmbWaveform->itemText(index);
        RegisterName = entry == QLatin1String(kEmptyRegisterText) ? QString() : entry;
    });
    connect(grdOdd, &Grid::cellEdited, this, [this] {
        EnforceMinFundamental();
        if (chkAutoPreview->isChecked()) RecalcAndPreview();
    });
    connect(grdEven, &Grid::cellEdited, this, [this] {
        if (chkAutoPreview->isChecked()) RecalcAndPreview();
    });
    grdOdd->installEventFilter(this);
    connect(Pego1, &Graph::zoomed, this, [this] { ShowStatus(QString::fromLatin1(kHarmgenUnzoomHint)); });
    connect(Pego1, &Graph::unzoomed, this, [this] { ShowStatus(QString::fromLatin1(kZoomHint)); });

    FormLoad();
}

void frmHarmgen::FormLoad()
{
    WaitCursor hourglass;
    InitHarmonicGrids();
    if (QFile::exists(QString::fromLatin1(kLastSaveFile))) {
        // A damaged table is reported and the window still finishes setting up.
        const QString error = LoadHarmonicTable(QString::fromLatin1(kLastSaveFile));
        if (!error.isEmpty()) MsgBox(error, vbInformation, gAppTitle);
    } else {
        RegisterName.clear();
    }
    PeakVoltage = ::PeakVoltage();
    if (optView[1]->isChecked()) SetupHarmonicBarGraph(2, 25, chkGrid->isChecked());
    else SetupTimeGraph(1, 1023, chkGrid->isChecked());
    RecalcAndPreview();
    FillRegisterList(cmbWaveform);
    if (gArbRestriction) {
        SendCommandNoCheck(0, QStringLiteral("trac:lim off"));
        chkDisableProtection->setChecked(true);
        WaitSeconds(0.1f);
    }
    chkDisableProtection->setHidden(!gDisplayArbProt);
}

void frmHarmgen::Form_Activate()
{
    chkDisableProtection->setHidden(!gDisplayArbProt);
    chkDisableProtection->setChecked(gArbRestriction);
}

bool frmHarmgen::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdOdd && e->type() == QEvent::FocusOut) EnforceMinFundamental();
    return QMainWindow::eventFilter(watched, e);
}

void frmHarmgen::InitHarmonicGrids()
{
    const QChar decimal = gDecimalChar == 44 ? QLatin1Char(',') : QLatin1Char('.');
    for (Grid* g : {grdOdd, grdEven}) {
        g->setMaxCols(2);
        g->setMaxRows(25);
        g->setText(0, 1, QStringLiteral("Ampl(%)"));
        g->setText(0, 2, QStringLiteral("Phase"));
        g->setDecimalChar(decimal);
        g->setNumberCell(Grid::All, 1, 0, 100, 2);
        g->setNumberCell(Grid::All, 2, -360, 360, 2);
        g->setColWidth(1, 8);
        g->setColWidth(2, 7);
    }
    grdOdd->setText(1, 0, QStringLiteral("Fund"));
    for (int k = 2; k <= 48; k += 2) grdOdd->setText(k / 2 + 1, 0, QString::number(k + 1));
    for (int k = 2; k <= 50; k += 2) grdEven->setText(k / 2, 0, QString::number(k));
    if (!gArbRestriction) grdOdd->setText(1, 1, QStringLiteral("100"));
}

void frmHarmgen::EnforceMinFundamental()
{
    if (const auto text = MinFundamentalText(grdOdd->text(1, 1), gArbRestriction)) grdOdd->setText(1, 1, *text);
}

HarmonicTable frmHarmgen::Table() const
{
    HarmonicTable table;
    for (int r = 1; r <= 25; ++r)
        table[size_t(r - 1)] = {grdOdd->text(r, 1), grdOdd->text(r, 2), grdEven->text(r, 1), grdEven->text(r, 2)};
    return table;
}

QString frmHarmgen::LoadHarmonicTable(const QString& path)
{
    HarmonicTable table;
    QString error;
    const int records = ReadHwvFile(path, table, &error);
    for (int r = 1; r <= records; ++r) {
        const HarmonicRecord& rec = table[size_t(r - 1)];
        grdOdd->setText(r, 1, rec[0]);
        grdOdd->setText(r, 2, rec[1]);
        grdEven->setText(r, 1, rec[2]);
        grdEven->setText(r, 2, rec[3]);
    }
    if (!error.isEmpty()) return error;
    const auto name = RegisterNameFromPath(path);
    if (!name) return QString::fromLatin1(kInvalidArgument);
    RegisterName = *name;
    return {};
}

QString frmHarmgen::SaveHarmonicTable(const QString& path)
{
    QString error;
    // The scratch file lies in the working folder: a link planted there is replaced, never written through.
    const bool scratch = path == QLatin1String(kLastSaveFile);
    if (!WriteHwvFile(path, Table(), &error, scratch)) return error.isEmpty() ? QStringLiteral("Path/File access error") : error;
    const auto name = RegisterNameFromPath(path);
    if (!name) return QString::fromLatin1(kInvalidArgument);
    RegisterName = *name;
    return {};
}

QString frmHarmgen::SaveHarmonicWaveFile(const QString& path)
{
    ArbPoints normalised;
    for (int i = 0; i < kArbPoints; ++i) normalised[size_t(i)] = HarmonicWave[size_t(i)] / PeakVoltage;
    QString error;
    if (!WriteAbwFile(path, normalised, &error)) return error.isEmpty() ? QStringLiteral("Path/File access error") : error;
    return {};
}

void frmHarmgen::SynthesizeWaveform()
{
    ShowStatus(QStringLiteral("Processing table data..."));
    HarmonicWave = ::SynthesizeWaveform(Table(), PeakVoltage, [] { DoEvents(); });
    ShowStatus(QStringLiteral("Processing of table data completed"));
}

void frmHarmgen::RecalcAndPreview()
{
    // A change during the synthesis (it lets events run) asks for one more pass.
    if (mSynthesizing) {
        mSynthesizeAgain = true;
        return;
    }
    mSynthesizing = true;
    cmdTransfer->setEnabled(false);
    {
        WaitCursor hourglass;
        do {
            mSynthesizeAgain = false;
            SynthesizeWaveform();
        } while (mSynthesizeAgain);
        PreviewWaveform();
    }
    cmdTransfer->setEnabled(true);
    mSynthesizing = false;
}

void frmHarmgen::PreviewWaveform()
{
    if (optView[0]->isChecked()) {
        Pego1->setData(HarmonicWave.data(), 1023);
        const float rms = RmsOfArray(1.0f, 1023, HarmonicWave);
        Pego1->setTitle(QStringLiteral("Vrms = ") + QLocale().toString(double(rms), 'g', 7) + QStringLiteral(" V"));
    } else {
        QList<float> bars;
        for (int r = 1; r <= grdOdd->maxRows(); ++r) bars << ToSingle(grdOdd->text(r, 1));
        for (int r = 1; r <= grdEven->maxRows(); ++r) bars << ToSingle(grdEven->text(r, 1));
        Pego1->setData(bars);
    }
    Pego1->redraw();
    fraPreview->setTitle(QStringLiteral("Preview Waveform: ") + ShownAsWritten(RegisterName));
}

void frmHarmgen::ResetChart(GraphKind kind, int subsets, int points, const QColor& back, const QColor& fore)
{
    Pego1->reset();
    Pego1->setKind(kind);
    Pego1->setFontFamily(QStringLiteral("Arial"));
    Pego1->setTitle(QStringLiteral(" "));
    Pego1->setSubTitle(QString());
    Pego1->setSubsets(subsets);
    Pego1->setPoints(points);
    Pego1->setBackColor(back);
    Pego1->setForeColor(fore);
}

void frmHarmgen::ShowChartError(const std::exception& e)
{
    // Shown once; the set-up is not repeated.
    if (!mChartErrorShown) MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    mChartErrorShown = true;
}

void frmHarmgen::SetupTimeGraph(int subsets, int points, bool grid)
{
    try {
        ResetChart(GraphKind::Line, subsets, points, Qt::black, Qt::white);
        Pego1->setSubsetColor(0, QColor(0, 255, 0));
        SetWaveTimeAxes(Pego1, PeakVoltage);
        Pego1->setGridMode(grid ? 0 : 3);
    } catch (const std::exception& e) {
        ShowChartError(e);
    }
}

void frmHarmgen::SetupHarmonicBarGraph(int subsets, int points, bool grid)
{
    try {
        ResetChart(GraphKind::Bar, subsets, points, Qt::white, Qt::black);
        Pego1->setSubsetLabel(0, QStringLiteral("Odd Harmonics"));
        Pego1->setSubsetColor(0, QColor(0, 0, 255));
        Pego1->setSubsetLabel(1, QStringLiteral("Even Harmonics"));
        Pego1->setSubsetColor(1, QColor(255, 0, 0));
        Pego1->setPointLabel(0, QStringLiteral("Fund"));
        for (int k = 1; k < points; ++k) Pego1->setPointLabel(k, QString::number(2 * k + 1));
        Pego1->setXAxisTitle(QStringLiteral("Harmonics number"));
        Pego1->setYAxisTitle(QStringLiteral("Relative Amplitude (%)"));
        Pego1->setGridMode(grid ? 0 : 3);
        Pego1->setYScale(0, 100);
    } catch (const std::exception& e) {
        ShowChartError(e);
    }
}

void frmHarmgen::optView_Click(int index)
{
    optView[size_t(index)]->setChecked(true);
    if (index == 0) SetupTimeGraph(1, 1023, chkGrid->isChecked());
    else SetupHarmonicBarGraph(2, 25, chkGrid->isChecked());
    PreviewWaveform();
}

void frmHarmgen::cmdPreview_Click()
{
    cmdPreview->setEnabled(false);
    RecalcAndPreview();
    cmdPreview->setEnabled(!chkAutoPreview->isChecked());
}

void frmHarmgen::cmdTransfer_Click()
{
    RunHandler([this] {
        EnforceMinFundamental();
        TransferFromList(WaveWindowKind::Harmonics, HarmonicWave, PeakVoltage, cmbWaveform, RegisterName);
    });
}

void frmHarmgen::cmdDelete_Click()
{
    RunHandler([this] { DeleteFromList(WaveWindowKind::Harmonics, cmbWaveform, RegisterName); });
}

void frmHarmgen::cmdClear_Click()
{
    RunHandler([this] {
        if (MsgBox(QStringLiteral("This operation will erase all harmonic table \r\nentries. Are you sure you want to continue?"),
                   vbYesNo | vbDefaultButton2 | vbQuestion, gAppTitle) != vbYes)
            return;
        grdOdd->clearTexts(1, 1, 25, 2);
        grdEven->clearTexts(1, 1, 25, 2);
        RegisterName.clear();
        if (!gArbRestriction) grdOdd->setText(1, 1, QStringLiteral("100"));
        RecalcAndPreview();
    });
}

void frmHarmgen::cmdLoad_Click()
{
    RunHandler([this] {
        const auto path = AskWaveFileToOpen(QStringLiteral("Open Harmonic Table File..."), QString::fromLatin1(kHwvFilter),
                                            QStringLiteral(".hwv"));
        if (!path) return;
        const QString error = LoadHarmonicTable(*path);
        if (!error.isEmpty()) {
            MsgBox(error, vbInformation, gAppTitle);
            return;
        }
        EnforceMinFundamental();
        RecalcAndPreview();
    });
}

void frmHarmgen::cmdSaveAs_Click()
{
    RunHandler([this] {
        const auto chosen = AskWaveFileToSave(QStringLiteral("Save Harmonic Table As ..."), QString::fromLatin1(kHwvFilter),
                                              RegisterName + QStringLiteral(".hwv"), QStringLiteral(".hwv"));
        if (!chosen) return;
        const QString path = *chosen;
        QString error = SaveHarmonicTable(path);
        if (error.isEmpty()) {
            SynthesizeWaveform();
            error = SaveHarmonicWaveFile(path.left(path.size() - 4) + QStringLiteral(".abw"));
        }
        if (!error.isEmpty()) MsgBox(error, vbInformation, gAppTitle);
    });
}

void frmHarmgen::cmdOk_Click()
{
    RunHandler([this] {
        const QString error = SaveHarmonicTable(QString::fromLatin1(kLastSaveFile));
        if (!error.isEmpty()) MsgBox(error, vbInformation, gAppTitle);
        Unload(1);
    });
}

void frmHarmgen::cmdCancel_Click()
{
    RunHandler([this] { Unload(0); });
}

void frmHarmgen::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    ApplyLayout();
}

void frmHarmgen::ApplyLayout()
{
    if (isMinimized() || !fraPreview) return;
    const HarmgenLayout l = HarmgenLayoutFor(Tw(width()), Tw(height()), Tw(fraPreview->y()), Tw(statusBar()->height()),
                                             Tw(cmdOk->width()), Tw(fraDisk->width()));
    fraPreview->resize(Px(l.previewWidth), Px(l.previewHeight));
    Pego1->resize(Px(l.chartWidth), Px(l.chartHeight));
    for (QWidget* w : {static_cast<QWidget*>(cmdOk), static_cast<QWidget*>(cmdCancel), static_cast<QWidget*>(cmdHelp)})
        w->move(Px(l.buttonsLeft), w->y());
    for (QWidget* w : {static_cast<QWidget*>(fraView), static_cast<QWidget*>(fraDisk), static_cast<QWidget*>(fraDownload)})
        w->move(Px(l.framesLeft), w->y());
}

void ShowHarmgen(QWidget* owner, const QWidget* placeOver)
{
    if (!sHarmgenWindow || WindowGoing(sHarmgenWindow)) {
        sHarmgenWindow = new frmHarmgen(owner);
        CenterOnOwner(sHarmgenWindow, placeOver ? placeOver : owner);
    }
    sHarmgenWindow->show();
    sHarmgenWindow->raise();
    sHarmgenWindow->activateWindow();
}

void frmHarmgen::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        if (IsWindowEscape(e)) cmdCancel_Click();
        return;
    }
    WaveformWindow::keyPressEvent(e);
}
