// The main window's start-up, activation, shutdown and settings store.
#include "shell/forms.h"
#include "app/frmMain.h"

#include <QScreen>
#include "app/frontpanel_support.h"
#include "app/frontpanel_traps.h"
#include "app/settingsstore.h"
#include "app/shellrules.h"
#include "app/shutdown.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/readpass.h"
#include "link/hwconfig.h"
#include "link/identify.h"
#include "link/modeltable.h"
#include "shell/programfiles.h"
#include "link/steadystate.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/system/inifile.h"
#include "shell/stringtable.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "setup/setupforms.h"
#include "platform/system/programerror.h"
#include "link/readbackhelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QLockFile>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <stdexcept>

namespace {

QString ExeName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

double PixelsPerTwip(const QWidget* w)
{
    return w->logicalDpiX() / 1440.0;
}

QString SecondInstanceMessage()
{
    return QStringLiteral("A previous instance of this") + QStringLiteral("\r\n")
           + QStringLiteral("program is already running.") + QStringLiteral("\r\n")
           + QStringLiteral("Please exit it before starting a new one");
}

// Runs one step of the load step or the activation under the panel's retry-and-report trap: a failure
// is retried once after 200 ms while the program-wide retry flag is set; a second failure is shown and
// ends the procedure (false).
bool RetryOnce(const char* source, const std::function<void()>& step)
{
    try {
        PanelStep(Trap::RetryAndReport, source, step);
        return true;
    } catch (const AbortHandler&) {
        QApplication::restoreOverrideCursor();
        return false;
    }
}

} // namespace

QString ErrorReportText(const std::exception& e, const QString& fallbackSource)
{
    const QString source = fallbackSource.isEmpty() ? ExeName() : fallbackSource;
    if (const auto* pe = dynamic_cast<const ProgramError*>(&e))
        return (pe->Source().isEmpty() ? source : pe->Source()) + QStringLiteral(": ") + pe->Description();
    return source + QStringLiteral(": ") + QString::fromUtf8(e.what());
}

// Runs one step of the start-up core: a failure is shown with its source (the step's name when the error
// names none) and the next step runs.
void frmMain::RunStep(const char* name, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        SetStatusText(1, ErrorReportText(e, QString::fromLatin1(name)));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Initialise and load steps

void frmMain::Form_Initialize()
{
    const int code = PreselectedModelFor(ExeName());
    if (code >= 0) Forms::SelectModelButton(code);
}

bool frmMain::Form_Load()
{
    gRetryOnce = true;
    if (gFirmwareRev.isEmpty()) gFirmwareRev = QStringLiteral("4.40");

    // A second instance ends here, before anything is read, sent or saved.
    if (!mInstanceLock) {
        mInstanceLock = new QLockFile(SettingsStore::InstanceLockPath());
        mInstanceLock->setStaleLockTime(0);
    }
    // Only a lock held by another running instance refuses the start; a lock that cannot be written at
    // all (no runtime folder) does not keep the operator from working.
    if (!mInstanceLock->isLocked() && !mInstanceLock->tryLock(0)
        && mInstanceLock->error() == QLockFile::LockFailedError) {
        MsgBox(SecondInstanceMessage(), vbExclamation, gAppTitle);
        return false;
    }

    const auto steps = std::initializer_list<std::function<void()>>{
        [] { gAppVersion = QCoreApplication::applicationVersion(); },
        [this] { gHelpFile = QDir(ProgramFolder).filePath(LoadResString(1490)); },
        [this] { GetDecimalSeparator(); },
        [this] { SetReGenMenuItems(gFirmwareBuild, true); },
        [this] { StartUp(); },
        [this] { Form_Activate(); },
        [this] { ReDrawMainGUI(); },
        [this] {
            // A start-up that lost the source keeps its report in view; one that did not names the replies
            // it did not take.
            if (mStartupLinkReport.isEmpty()) SetStatusText(1, mStartupReady.isEmpty() ? QStringLiteral("Ready") : mStartupReady);
        },
        [this] {
            if (gManufacturer == QLatin1String("Pellix")) Toolbar2->setVisible(false);
        },
        [this] { setWindowTitle(MainCaption(ExeName(), gModelName, gSerialNumber, gFirmwareRev)); },
        [this] { SetImpedanceAvailability(); },
        [this] {
            // The low range is selected with the handlers quiet: nothing is programmed on the source here. A range
            // not read selects none (ShowSettingsNotRead).
            if (optRange[0]->isChecked() || optRange[1]->isChecked() || !readback::SourceSettingsRead()) return;
            const bool live = mEventsEnabled;
            mEventsEnabled = false;
            optRange[0]->setChecked(true);   // runs optRange_Click, which programs nothing with events off
            mEventsEnabled = live;
        },
        [this] {
            optPhase[0]->setVisible(true);
            optPhase[1]->setVisible(OffersThreePhase(gModelName, ModelIsPolyphase()));
        },
    };
    for (const auto& step : steps)
        if (!RetryOnce("Form_Load", step)) break;
    return true;
}

void frmMain::GetDecimalSeparator()
{
    const QString one = QLocale().toString(1.0, 'f', 1);
    gDecimalChar = one.size() > 1 ? one.at(1).unicode() : 46;
    gLogSeparator = 9;
}

QString frmMain::ReadManufacturer(const QString& fileName)
{
    QString m = IniFile::ReadFrom(fileName, QStringLiteral("OEM_Info"), QStringLiteral("Manufacturer"),
                                     QStringLiteral("Korvanth"))
                    .trimmed();
    return m.isEmpty() ? QStringLiteral("Korvanth") : m;
}

void frmMain::SetLogo()
{
    Toolbar2->clear();
    imgTrelvane->setVisible(false);
    imgPellix->setVisible(false);
    const LogoChoice logo = LogoFor(gManufacturer);
    if (!logo.imageList.isEmpty()) {
        QAction* a = Toolbar2->addAction(QIcon(QStringLiteral(":/images/%1.svg").arg(logo.buttonKey)), QString());
        a->setObjectName(logo.buttonKey);
        a->setToolTip(QStringLiteral("About"));   // what a click on the logo shows
        a->setData(logo.imageList);
        connect(a, &QAction::triggered, this, [this] { Toolbar2_ButtonClick(); });
    }
    imgTrelvane->setVisible(logo.showTrelvane);
    imgPellix->setVisible(logo.showPellix);
    Toolbar2->update();
}

std::optional<bool> frmMain::ModelIsPolyphase() const
{
    const ModelRow* const modelRow = FindModelRow(gModelIndex);
    const int row = modelRow ? modelRow->phaseMode : -1;
    if (row < 0) return std::nullopt;
    return row == PhaseThree;
}

void frmMain::StartUp()
{
    bool splashShown = false;
    RunStep("LoadSettings", [this] { LoadSettings(); });
    RunStep("ReadManufacturer", [this] {
        gManufacturer = ReadManufacturer(QDir(ProgramFolder).filePath(OemFileName(ProductName)));
    });
    RunStep("AppTitle", [] {
        if (const auto title = AppTitleFor(gManufacturer)) gAppTitle = *title;
        SetMsgBoxDefaultTitle(gAppTitle);
    });
    RunStep("LoadSettings", [this] { LoadSettings(); });
    RunStep("AsciiTransfers", [] {
        if (!gAsciiTransfers) gAsciiTransfers = IsDoubleByteSystem();
    });
    RunStep("SetLogo", [this] { SetLogo(); });
    RunStep("frmSplash", [&] {
        if (!SourceConnected()) return;
        splashShown = true;
        Forms::Run(QStringLiteral("frmSplash"), Forms::Action::ShowModeless);
    });

    // Identification on the configured interface; a failure falls back to simulation and the store keeps
    // the configured interface.
    int result = gModelIndex;
    QString message, passedIn;
    const int configured = gInterfaceType;
    if (gInterfaceType != InterfaceSimulation) SetStatusText(1, QStringLiteral("Connecting to the source..."));
    RunStep("OpenAndIdentify", [&] {
        int first = 0, second = 0;
        switch (gInterfaceType) {
        case InterfaceRs232: first = gCommPort; second = gCommBaudIndex; break;
        case InterfaceNiGpib:
            ClearGpibInterface(gGpibBoard);
            first = gSourceAddress; second = gGpibBoard;
            break;
        case InterfaceSiclGpib: first = gSourceAddress; second = gGpibBoard; break;
        case InterfaceLan: message = gIpAddress; first = gSocketPort; second = gCommBaudIndex; break;
        default: return;
        }
        result = -1;
        passedIn = message;
        result = OpenAndIdentify(gInterfaceType, first, second, message);
    });
    if (result == -1) {
        gInterfaceFallBack = configured;
        gInterfaceType = InterfaceSimulation;
    } else {
        gInterfaceFallBack = InterfaceSimulation;
        gModelIndex = result;
    }
    const bool connected = SourceConnected();
    // From here on start-up reads the source as one pass: once a reply does not come, the rest of the
    // reads and sends are skipped and the window shows with one report.
    std::optional<ReadPass> pass;
    readback::BeginSettingsRead();
    if (connected) pass.emplace(QStringLiteral("Start-up"));

    RunStep("SetModelParameters", [] { SetModelParameters(gModelIndex); });
    RunStep("ArrayMode", [&] {
        if (gSeries == QLatin1String("HVT") || !connected) return;
        SendCommandNoCheck(0, gAsciiTransfers ? QStringLiteral("meas:array:mode asc")
                                                          : QStringLiteral("meas:array:mode bin"));
    });
    mMaxCurrent = gImax;
    RunStep("Remote", [] {
        if (!SourceInterface().needsRemoteCommands) return;
        // Identification closed the port: it opens again for the remote command.
        OpenSourceInterface();
        SendCommandNoCheck(0, QStringLiteral("SYST:REM"));
    });
    RunStep("ReadHardwareConfig", [&] {
        if (connected) {
            // Runs chkFront_Click: the source is put in remote state before the read-back.
            if (!chkFront->isChecked()) chkFront->setChecked(true);
            ReadHardwareConfig(gModelIndex);
        } else {
            ClampUserLimits();
        }
    });

    const CommandLine cl = ParseCommandLine(CommandLineArgs);
    RunStep("LoadSetupFile", [&] {
        if (!cl.setupFile.isEmpty() && QFileInfo(cl.setupFile).isFile()) {
            OpenCommandLineSetupFile(cl.setupFile);   // loads, applies and makes it the current setup file
        } else if (connected) {
            ReadSteadyState(gModelIndex);
        }
    });
    RunStep("BuildToolbar", [this] { BuildToolbar(); });
    RunStep("BuildStatusBar", [this] { BuildStatusBar(); });
    RunStep("ShowInterfaceStatus", [this] { ShowInterfaceStatus(); });
    RunStep("SendCommandNoCheck", [] { SendCommandNoCheck(0, QStringLiteral("*cls")); });
    {
        // The replies of the last read-back that were no reading: the start-up's closing text names them,
        // as "Upload Settings" does, once the window has shown.
        const readback::NotTakenReplies notTaken;
        RunStep("ReadSteadyState", [] { ReadSteadyState(gModelIndex); });
        RunStep("UpdateMainWindow", [this] {
            mUpdatingWindow = false;
            mEventsEnabled = false;
            UpdateMainWindow();
            mEventsEnabled = true;
            SetMsgBoxDefaultTitle(gAppTitle);   // the window may have named the series
        });
        mStartupReady = notTaken.Closing(QStringLiteral("Ready"));
    }
    RunStep("ShowInterfaceStatus", [this] { ShowInterfaceStatus(); });
    if (splashShown) RunStep("frmSplash", [] { Forms::Run(QStringLiteral("frmSplash"), Forms::Action::Hide); });
    if (pass) {
        mStartupLinkReport = pass->Report();
        pass.reset();   // reports in the status bar
    }
    // What the start-up did not read shows as not read: the panel builds no command from it (PanelRefused).
    if (!readback::SourceSettingsRead()) {
        mStartupLinkReport += (mStartupLinkReport.isEmpty() ? QString() : QStringLiteral(" ")) + readback::SettingsNotReadText();
        SetStatusText(1, mStartupLinkReport);
    }
    if (!mStartupLinkReport.isEmpty())
        RunStep("OpenAndIdentify", [&] { MsgBox(mStartupLinkReport, vbInformation, gAppTitle); });
    // The identification's message. A trapped error has shown its own box and left the message as it was
    // passed in (empty, or the LAN host address): no second, meaningless box then.
    if (result == -1 && !message.isEmpty() && message != passedIn)
        RunStep("OpenAndIdentify", [&] { MsgBox(message, vbInformation, gAppTitle); });
    // Settings that did not convert are reported once per run, after the window is configured.
    if (!mSettingsReport.isEmpty()) {
        MsgBox(mSettingsReport, vbExclamation, gAppTitle);
        mSettingsReport.clear();
        mSettingsReported = true;
    }
    gStopMeas = true;

    if (cl.hasOption) {
        RunStep("CommandLine", [&] {
            static const QList<void (frmMain::*)()> handlers{&frmMain::mnuWArb_Click, &frmMain::mnuWHarm_Click,
                                                             &frmMain::mnuMStand_Click, &frmMain::mnuMAnal_Click,
                                                             &frmMain::mnuMWave_Click};
            const int i = OptionWords().indexOf(cl.optionWord);
            if (i >= 0) (this->*handlers[i])();
            else MsgBox(UnknownOptionMessage(cl.optionWord), vbInformation, gAppTitle);
        });
    }
    RunStep("EnsureFolder", [this] { EnsureFolder(QDir(ProgramFolder).filePath(QStringLiteral("IEC_Test"))); });
    DoEvents();
}

// ---------------------------------------------------------------------------------------------------------
// Activation

void frmMain::Form_Activate()
{
    if (!SourceConnected()) {
        gAcRegenAvail = true;
        gDcRegenAvail = true;
    }
    mnuACRegControl->setEnabled(gAcRegenAvail);
    mnuDCRegControl->setEnabled(gDcRegenAvail);

    gRetryOnce = true;
    const auto hasModel = [](const char* part) { return gModelName.contains(QLatin1String(part)); };
    const auto setCaption = [this] {
        if (const auto c = PhaseButtonCaption(gModelName)) optPhase[1]->setText(*c);
    };
    const auto steps = std::initializer_list<std::function<void()>>{
        [this] {
            if (!gStopMeas) return;
            if (SourceConnected() && gAutoRefresh && !gSetupBusy && !gCatalogBusy) {
                for (QAction* m : {mnuApps, mnuMeas, mnuSource}) m->setEnabled(false);
                for (QAction* m : {mnuApps, mnuMeas, mnuSource}) m->setEnabled(true);
            }
            mEventsEnabled = false;
            if (!mUpdatingWindow) {
                if (!mShowingSettings) ShowSettings();
                if (!mSettingPhaseControls) SetPhaseModeControls();
            }
            mEventsEnabled = true;
        },
        setCaption,
        [this] { ReDrawMainGUI(); },
        [this] { setFocus(); },
        [this, hasModel] {
            if (optPhase[0]->isChecked()) {
                for (int i = 1; i <= 2; ++i)
                    for (QWidget* w : std::initializer_list<QWidget*>{chkPh[i], lblAmp[i], lblCur[i], lblPhs[i],
                                                                      lblOffset[i], optPhaseSelect[i]})
                        w->setVisible(false);
            } else if (hasModel("-3") || hasModel("-2")) {
                for (int i = 1; i <= 2; ++i)
                    for (QWidget* w : std::initializer_list<QWidget*>{chkPh[i], lblAmp[i], lblCur[i], lblPhs[i],
                                                                      lblOffset[i], optPhaseSelect[i], cmbWave[i]})
                        w->setVisible(true);
            }
        },
        [this] { fraVoltRef->setVisible(ShowsVoltageReference(gModelName)); },
        [this] { SetImpedanceAvailability(); },
        [this] {
            optPhase[0]->setVisible(true);
            optPhase[1]->setVisible(OffersThreePhase(gModelName, ModelIsPolyphase()));
        },
        [this] {
            const bool mode = Forms::ConfigOption(OptMode) != 0;
            fraPhase->setEnabled(mode);
            chkALC->setEnabled(mode);
        },
        [this] {
            if (!gModelName.startsWith(QLatin1String("ZT"))) return;
            // Runs optPhase_Click: the panel is laid out for three phases and the output count read back.
            optPhase[1]->setChecked(true);
            optPhase[0]->setVisible(false);
        },
        setCaption,
        [this] { fraWave->setVisible(true); },
        [this] {
            if (optPhase[0]->isChecked()) {
                chkPh[0]->setVisible(true);
                chkPh[0]->setEnabled(true);
                chkPh[0]->setChecked(true);   // runs chkPh_Click: the phase's waveform list follows the tick
                chkPh[1]->setVisible(false);
                chkPh[2]->setVisible(false);
                optPhaseSelect[1]->setEnabled(true);
                cmbWave[0]->setVisible(true);
                cmbWave[0]->setEnabled(true);
                cmbWave[0]->setFixedWidth(qRound(1575 * PixelsPerTwip(this)));
                cmbWave[1]->setVisible(false);
                cmbWave[1]->setEnabled(false);
                lblWave[1]->setVisible(false);
                lblWave[2]->setVisible(false);
                cmbWave[2]->setVisible(false);
                cmbWave[2]->setEnabled(false);
            }
            if (optPhase[1]->isChecked()) {
                const bool split = optPhase[1]->text() == QLatin1String("2Phs");
                chkPh[1]->setEnabled(true);
                if (split) {
                    chkPh[1]->setChecked(false);   // runs chkPh_Click: phase B's waveform list follows the tick
                    chkPh[1]->setEnabled(false);
                }
                chkPh[2]->setEnabled(true);
                optPhaseSelect[1]->setEnabled(!split);
                for (int i = 0; i < 3; ++i) {
                    cmbWave[i]->setVisible(true);
                    cmbWave[i]->setEnabled(!(split && i == 1));
                }
                lblWave[1]->setVisible(true);
                lblWave[2]->setVisible(true);
            }
        },
    };
    for (const auto& step : steps)
        if (!RetryOnce("Form_Activate", step)) break;
}

// ---------------------------------------------------------------------------------------------------------
// Settings store

void frmMain::LoadSettings()
{
    const QString app = SettingsStore::ApplicationName();
    QSettings store(QSettings::IniFormat, QSettings::UserScope, app, app);
    const SettingsStore::LoadResult r = SettingsStore::Load(store, {gManufacturer, ProgramFolder});
    mWaveformProtection = r.waveformProtection;
    if ((!r.badKeys.isEmpty() || store.status() != QSettings::NoError) && !mSettingsReported) {
        mSettingsReport = QStringLiteral("The settings store ") + QDir::toNativeSeparators(store.fileName())
                          + (store.status() != QSettings::NoError
                                 ? QStringLiteral(" could not be read. The default settings are used.")
                                 : QStringLiteral(" holds values that are not valid for ")
                                       + r.badKeys.join(QStringLiteral(", ")) + QStringLiteral(". Their defaults are used."));
        SetStatusText(1, app + QStringLiteral(": LoadSettings: ") + mSettingsReport);
    }

    // The designed place and height, as wide as the main tool bar needs; never smaller than the bars and
    // the front panel need, and on the screen whole.
    const double k = PixelsPerTwip(this);
    const int width = Toolbar1->sizeHint().width() + qRound(500 * k);
    const QRect wanted(qRound(4230 * k), qRound(1470 * k), width, qRound(8565 * k));
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    setGeometry(layout::FitOnScreen(wanted, minimumSizeHint(), available, frameGeometry().size() - size()));
}

void frmMain::SaveSettings()
{
    RunStep("SaveSettings", [] { CloseSerialPort(); });
    RunStep("SaveSettings", [this] {
        const QString app = SettingsStore::ApplicationName();
        QSettings store(QSettings::IniFormat, QSettings::UserScope, app, app);
        std::optional<SettingsStore::WindowPlacement> placement;
        if (!isMinimized()) {
            const double k = PixelsPerTwip(this);
            const QRect g = geometry();
            placement = SettingsStore::WindowPlacement{g.top() / k, g.left() / k, g.height() / k, g.width() / k};
        }
        SettingsStore::Save(store, placement);
        store.sync();
        // The closing window's status bar is gone a moment later: the operator is told in a box.
        if (store.status() != QSettings::NoError)
            MsgBox(QStringLiteral("The settings store ") + QDir::toNativeSeparators(store.fileName())
                       + QStringLiteral(" could not be written. The settings of this session are lost."),
                   vbOKOnly | vbExclamation, gAppTitle);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Shutdown

void frmMain::Form_QueryUnload()
{
    // From here on no handler programs the source: the shutdown sequence is the last traffic.
    mClosing = true;
    mEventsEnabled = false;
    ShutdownLink link;
    link.sendNoCheck = [](int unit, const QString& c) { SendCommandNoCheck(unit, c); };
    link.query = [](int unit, const QString& q, int cls) { return AskSource(unit, q, cls); };
    link.delay = [](int ms) { Delay(float(ms)); };
    link.returnToLocal = [] {
        ReturnSourceToLocal();
    };
    RunShutdownSequence(link, [this] { SaveSettings(); });
    // Returning to local control wrote to the serial port again; it ends closed.
    RunStep("Comm1", [] { CloseSerialPort(); });
    // A run that did not stop is cut off from a LAN source: what it still sends fails rather than reaching
    // the source after its release. (The serial port opens again on a write, and a bus keeps no
    // connection to close: there it is not cut off.)
    if (mCutOffLink && gInterfaceType == InterfaceLan) {
        RunStep("Winsock1", [] { CloseSocket(1000); });
    }
    if (mInstanceLock) mInstanceLock->unlock();
    mShutDown = true;
    if (EndProgramOnClose) ExitProgram(0);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!mClosing) {
        // From here on no handler programs the source. The runs of the other windows stop first and
        // unwind (their abort and restore); the shutdown sequence follows, and its return to local control
        // is the last the source receives.
        mClosing = true;
        mEventsEnabled = false;
        mInCloseEvent = true;
        const bool waiting = StopRunsThen(this, [this](const QStringList& notStopped) { FinishClose(notStopped); });
        mInCloseEvent = false;
        if (waiting) SetStatusText(1, QStringLiteral("Closing: waiting for the running operations to stop..."));
    }
    if (mShutDown) event->accept();
    else event->ignore();
}

void frmMain::FinishClose(const QStringList& notStopped)
{
    if (!notStopped.isEmpty()) {
        MsgBox(RunsDidNotStopText(notStopped), vbExclamation | vbOKOnly, gAppTitle);
        mCutOffLink = true;
    }
    Form_QueryUnload();
    if (!mInCloseEvent) close();
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !mClosing) Form_Activate();
}

void frmMain::Form_Resize()
{
    try {
        SetControlLocations();
        update();
        ReDrawMainGUI();
    } catch (...) {
    }
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}
