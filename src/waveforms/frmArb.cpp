#include "waveforms/frmArb.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "shell/forms.h"
#include "shell/frmProgress.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/programfiles.h"
#include "link/steadystate.h"
#include "link/waveformtransfer.h"
#include "platform/widgets/listkeys.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/plaintextlabels.h"
#include "waveforms/formplacement.h"
#include "waveforms/library_logic.h"
#include "waveforms/transfer.h"
#include "platform/events/windowlifetime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>

using namespace wavewin;

namespace {

constexpr const char* kDrawHint = "Left mouse button zooms, right mouse button draws...";
constexpr const char* kUnzoomHint = "Use 'Z' key to unzoom...";
constexpr const char* kAbwFilter = "Waveform Data (*.abw)|*.ABW|CSV Files (*.csv)|*.CSV|All Files (*.*)|*.*";
// Client size: the designed outer size less the frame the layout rules count in.
constexpr int kFrameWidth = 0, kFrameHeight = 405;

QPointer<frmArb> sWindow;

} // namespace

frmArb::frmArb(QWidget* parent) : WaveformWindow(parent)
{
    QWidget* client = SetUpWaveWindow(this, QStringLiteral("Arbitrary Waveforms"));

    fraPreview = Place(new QGroupBox(QStringLiteral("Preview Waveform: "), client), 120, 120, 5175, 3855);
    Pego1 = Place(new Graph(fraPreview), 120, 240, 4935, 3495);

    fraView = Place(new QGroupBox(QStringLiteral("View:"), client), 5400, 120, 975, 1215);
    optView[0] = Place(new QRadioButton(QStringLiteral("V-t"), fraView), 120, 240, 780, 255);
    optView[1] = Place(new QRadioButton(QStringLiteral("Hist."), fraView), 120, 540, 780, 255);
    optView[0]->setChecked(true);
    chkGrid = Place(new QCheckBox(QStringLiteral("&Grid"), fraView), 120, 840, 780, 255);

    fraDisk = Place(new QGroupBox(QStringLiteral("Dis&k Access:"), client), 5400, 1560, 1935, 1095);
    cmdLoad = Place(new QPushButton(QStringLiteral("&Load..."), fraDisk), 240, 240, 1455, 345);
    cmdSaveAs = Place(new QPushButton(QStringLiteral("Save &As..."), fraDisk), 240, 660, 1455, 345);

    fraDownload = Place(new QGroupBox(QStringLiteral("Waveforms:"), client), 5400, 2760, 1935, 1695);
    cmdTransfer = Place(new QPushButton(QStringLiteral("&Transfer"), fraDownload), 120, 240, 810, 345);
    cmdDelete = Place(new QPushButton(QStringLiteral("&Delete"), fraDownload), 1005, 240, 810, 345);
    lblWaveform = Place(new QLabel(QStringLiteral(" Waveform &Register:"), fraDownload), 120, 660, 1695, 240);
    cmbWaveform = Place(new QComboBox(fraDownload), 120, 900, 1695, 330);
    lblWaveform->setBuddy(cmbWaveform);
    chkDisableProtection = Place(new QCheckBox(QStringLiteral("Disable Protection"), fraDownload), 120, 1320, 1695, 255);
    chkDisableProtection->setHidden(true);

    cmdLibrary = Place(new QPushButton(QStringLiteral("&Function Library"), client), 120, 4080, 1575, 375);
    cmdEdit = Place(new QPushButton(QStringLiteral("&Editor"), client), 1800, 4080, 1575, 375);
    cmdDSO = Place(new QPushButton(QStringLiteral("D&SO Upload"), client), 3480, 4080, 1575, 375);

    cmdOk = Place(new QPushButton(QStringLiteral("Cl&ose"), client), 6600, 120, 855, 375);
    cmdCancel = Place(new QPushButton(QStringLiteral("&Cancel"), client), 6600, 600, 855, 375);
    cmdHelp = Place(new QPushButton(QStringLiteral("&Help"), client), 6600, 1080, 855, 375);

    statusBar()->showMessage(QString::fromLatin1(kDrawHint));
    resize(Px(7515 - kFrameWidth), Px(5025 - kFrameHeight) + statusBar()->sizeHint().height());

    // Buttons and option buttons answer the operator's click only; the grid box, the protection box and
    // the register list run their handlers on every change.
    connect(cmdLoad, &QPushButton::clicked, this, [this] { cmdLoad_Click(); });
    connect(cmdSaveAs, &QPushButton::clicked, this, [this] { cmdSaveAs_Click(); });
    connect(cmdTransfer, &QPushButton::clicked, this, [this] { cmdTransfer_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(cmdLibrary, &QPushButton::clicked, this, [this] { cmdLibrary_Click(); });
    connect(cmdDSO, &QPushButton::clicked, this, [this] { cmdDSO_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(210); });
    connect(optView[0], &QRadioButton::clicked, this, [this] { optView_Click(0); });
    connect(optView[1], &QRadioButton::clicked, this, [this] { optView_Click(1); });
    connect(chkGrid, &QCheckBox::toggled, this, [this] { chkGrid_Click(); });
    connect(chkDisableProtection, &QCheckBox::toggled, this, [](bool on) { SetWaveformProtection(on); });
    connect(cmbWaveform, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        const QString entry = cmbWaveform->itemText(index);
        RegisterName = entry == QLatin1String(kEmptyRegisterText) ? QString() : entry;
    });
    connect(Pego1, &Graph::zoomed, this, [this] { ShowStatus(QString::fromLatin1(kUnzoomHint)); });
    connect(Pego1, &Graph::unzoomed, this, [this] { ShowStatus(QString::fromLatin1(kDrawHint)); });
    connect(Pego1, &Graph::rightButtonPressed, this, [this](double x, double y) { StartDrawStroke(x, y); });
    connect(Pego1, &Graph::rightButtonMoved, this, [this](double x, double y) { DrawStroke(x, y); });
    connect(Pego1, &Graph::buttonReleased, this, [this](Qt::MouseButton, double, double) { EndDrawStroke(); });

    // Load.
    LastPoint = 1023;
    PeakVoltage = ::PeakVoltage();
    SetupArbGraph();
    if (gArbRestriction) {
        const QSignalBlocker block(chkDisableProtection);
        SendCommandNoCheck(0, QStringLiteral("trac:lim off"));
        chkDisableProtection->setChecked(true);
    }
    chkDisableProtection->setHidden(!gDisplayArbProt);
    Form_Activate();
}

QString frmArb::StatusText() const { return statusBar()->currentMessage(); }

void frmArb::Form_Activate()
{
    // The first register names the waveform; with no user register nothing is selected and the name is empty.
    if (!FillRegisterList(cmbWaveform)) RegisterName.clear();
    if (optView[1]->isChecked()) {
        optView[0]->setChecked(true);
        SetupArbGraph();
    }
    cmdDSO->setEnabled(ScopeUploadAvailable(gScopeModel, gScopeAddress, gSourceAddress));
    chkDisableProtection->setHidden(!gDisplayArbProt);
    {
        const QSignalBlocker block(chkDisableProtection);
        chkDisableProtection->setChecked(gArbRestriction);
    }
    PreviewArbWave();
}

void frmArb::SetupArbGraph()
{
    Pego1->reset();
    Pego1->setKind(GraphKind::Line);
    Pego1->setHistogram(optView[1]->isChecked());
    Pego1->setFontFamily(QStringLiteral("Arial"));
    if (Pego1->title().isEmpty()) Pego1->setTitle(QStringLiteral(" "));
    Pego1->setSubTitle(QString());
    Pego1->setSubsets(1);
    Pego1->setPoints(LastPoint);
    Pego1->setBackColor(Qt::black);
    Pego1->setForeColor(Qt::white);
    Pego1->setSubsetColor(0, QColor(0, 255, 0));
    SetWaveTimeAxes(Pego1, PeakVoltage);
    Pego1->setGridMode(chkGrid->isChecked() ? 0 : 3);
}

void frmArb::PreviewArbWave()
{
    QList<float> volts;
    volts.reserve(LastPoint);
    for (int i = 0; i < LastPoint; ++i) volts << gArbWave[size_t(i)] * PeakVoltage;
    Pego1->setData(volts);
    fraPreview->setTitle(QStringLiteral("Preview Waveform: ") + ShownAsWritten(RegisterName));
    const float rms = RmsOfArray(PeakVoltage, LastPoint, gArbWave);
    Pego1->setTitle(QStringLiteral("Vrms = ") + QLocale().toString(double(rms), 'g', 7) + QStringLiteral(" V"));
    Pego1->redraw();
}

void frmArb::optView_Click(int index)
{
    optView[size_t(index)]->setChecked(true);
    const QString title = Pego1->title();
    SetupArbGraph();
    Pego1->setTitle(title);
    PreviewArbWave();
}

void frmArb::chkGrid_Click()
{
    const QString title = Pego1->title();
    SetupArbGraph();
    Pego1->setTitle(title);
    PreviewArbWave();
}

void frmArb::StartDrawStroke(double x, double y)
{
    if (DrawingActive) return;
    DrawingActive = true;
    Anchor = StrokeAnchorAt(Anchor, x, y, LastPoint, PeakVoltage);
}

void frmArb::DrawStroke(double x, double y)
{
    if (!DrawingActive) return;
    const std::vector<StrokePoint> points = StrokePoints(Anchor, x, y, LastPoint, PeakVoltage);
    ApplyStroke(gArbWave, points, PeakVoltage);
    for (const StrokePoint& p : points) Pego1->setLiveValue(0, p.index, p.volts);
}

void frmArb::EndDrawStroke()
{
    if (!DrawingActive) return;
    DrawingActive = false;
    PreviewArbWave();
}

QString frmArb::LoadArbFile(const QString& path)
{
    QString full = path;
    if (!full.contains(QLatin1Char('/')) && !full.contains(QLatin1Char('\\'))) full = ProgramFolder() + QLatin1Char('/') + path;
    const QString error = ReadAbwFile(full, gArbWave);
    if (!error.isEmpty()) return error;
    const auto name = RegisterNameFromPath(full);
    if (!name) return QString::fromLatin1(kInvalidArgument);
    RegisterName = *name;
    return {};
}

QString frmArb::SaveArbFile(const QString& path)
{
    QString error;
    if (!WriteAbwFile(path, gArbWave, &error)) return error.isEmpty() ? QStringLiteral("Path/File access error") : error;
    const auto name = RegisterNameFromPath(path);
    if (!name) return QString::fromLatin1(kInvalidArgument);
    RegisterName = *name;
    return {};
}

void frmArb::cmdLoad_Click()
{
    RunHandler([this] {
        const auto path = AskWaveFileToOpen(QStringLiteral("Open Arbitrary Wave File..."), QString::fromLatin1(kAbwFilter),
                                            QStringLiteral(".abw"));
        if (!path) return;
        const QString error = LoadArbFile(*path);
        if (!error.isEmpty()) MsgBox(error, vbInformation, gAppTitle);
        PreviewArbWave();
    });
}

void frmArb::cmdSaveAs_Click()
{
    RunHandler([this] {
        const auto path = AskWaveFileToSave(QStringLiteral("Save Arbitrary Wave As ..."), QString::fromLatin1(kAbwFilter),
                                            RegisterName + QStringLiteral(".abw"), QStringLiteral(".abw"));
        if (!path) return;
        const QString error = SaveArbFile(*path);
        if (!error.isEmpty()) MsgBox(error, vbInformation, gAppTitle);
        fraPreview->setTitle(QStringLiteral("Preview Waveform: ") + ShownAsWritten(RegisterName));
    });
}

void frmArb::cmdTransfer_Click()
{
    RunHandler([this] {
        TransferFromList(WaveWindowKind::Arbitrary, gArbWave, PeakVoltage, cmbWaveform, RegisterName);
        fraPreview->setTitle(QStringLiteral("Preview Waveform: ") + ShownAsWritten(RegisterName));
    });
}

void frmArb::cmdDelete_Click()
{
    RunHandler([this] {
        DeleteFromList(WaveWindowKind::Arbitrary, cmbWaveform, RegisterName);
        fraPreview->setTitle(QStringLiteral("Preview Waveform: ") + ShownAsWritten(RegisterName));
    });
}

void frmArb::cmdEdit_Click()
{
    ShowStatus(QStringLiteral("Loading waveform datapoints, please wait..."));
    Forms::Run(QStringLiteral("frmEdit"), Forms::Action::ShowModal, this);
    ShowStatus(QString::fromLatin1(kDrawHint));
    // The dialog's closing makes this window active again.
    Form_Activate();
}

void frmArb::cmdLibrary_Click()
{
    ShowStatus(QStringLiteral("Function library selected"));
    Forms::Run(QStringLiteral("frmLibrary"), Forms::Action::ShowModal, this);
    ShowStatus(QString::fromLatin1(kDrawHint));
    Form_Activate();
}

void frmArb::cmdDSO_Click()
{
    RunHandler([this] {
        ShowStatus(QStringLiteral("Uploading Storage Scope waveform memory to PC..."));
        {
            WaitCursor hourglass;
            DownloadScopeWaveform();
        }
        ShowStatus(QStringLiteral("Storage Scope waveform memory transferred"));
        PreviewArbWave();
        ProgressHide();
    });
}

void frmArb::cmdOk_Click()
{
    RunHandler([this] { Unload(1); });
}

void frmArb::cmdCancel_Click()
{
    RunHandler([this] { Unload(0); });
}

void frmArb::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    ApplyLayout();
}

void frmArb::ApplyLayout()
{
    if (isMinimized() || !fraPreview) return;
    const ArbLayout l = ArbLayoutFor(Tw(width()) + kFrameWidth, Tw(height()) + kFrameHeight, Tw(fraPreview->y()),
                                     Tw(statusBar()->height()), Tw(cmdOk->width()), Tw(fraView->width()),
                                     Tw(fraDisk->width()), Tw(cmdLibrary->height()));
    fraPreview->resize(Px(l.previewWidth), Px(l.previewHeight));
    Pego1->resize(Px(l.graphWidth), Px(l.graphHeight));
    for (QWidget* w : {static_cast<QWidget*>(cmdOk), static_cast<QWidget*>(cmdCancel), static_cast<QWidget*>(cmdHelp)})
        w->move(Px(l.buttonsLeft), w->y());
    fraView->move(Px(l.viewLeft), fraView->y());
    for (QWidget* w : {static_cast<QWidget*>(fraDisk), static_cast<QWidget*>(fraDownload)}) w->move(Px(l.framesLeft), w->y());
    for (QWidget* w : {static_cast<QWidget*>(cmdLibrary), static_cast<QWidget*>(cmdEdit), static_cast<QWidget*>(cmdDSO)})
        w->move(w->x(), Px(l.toolsTop));
}

void ShowArb(QWidget* owner)
{
    if (!sWindow || WindowGoing(sWindow)) sWindow = new frmArb(owner);
    sWindow->show();
    sWindow->raise();
    sWindow->activateWindow();
}

void frmArb::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        if (IsWindowEscape(e)) cmdCancel_Click();
        return;
    }
    WaveformWindow::keyPressEvent(e);
}
