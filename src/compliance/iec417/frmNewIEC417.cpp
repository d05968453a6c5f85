/*
 * Builds the window of the IEC 61000-4-17 DC ripple test, moves its setup between the controls,
 * the setup file and the source, and prints the result or writes it to a Word document. The
 * constructor makes the controls first, then Form_Load reads the source's state and fills them.
 * Settings is the record they share: an entry check stores one value held to Limits,
 * ControlsToSettings replaces the whole record, and SettingsToControls shows it again. Limits must
 * therefore be set before a check runs. On closing, UnloadSource gives the source back the
 * frequency that Form_Load saved.
 */
#include "compliance/iec417/frmNewIEC417.h"

#include "compliance/iec417/iec417_report.h"
#include "compliance/services/report_dispatch.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testwindow.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "core/roundhalfeven.h"
#include "shell/stringtable.h"
#include "measure/state.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"
#include "platform/documents/docx.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printerreport.h"
#include "link/reading.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {


// The parent owns the box through Qt's object tree, so callers place it in a layout and never
// delete it.
QLineEdit* NumberBox(QWidget* parent, const QString& name, int width = 64)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight);
    box->setFixedWidth(width);
    return box;
}

// The accessible name is fixed here: a later setText changes what is seen but not what a screen
// reader says, unless the name is set again too.
QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAccessibleName(text);
    return l;
}

} // namespace

// BuildWindow has to come before Form_Load, which writes into the boxes and switches the option
// buttons. The callbacks given to the file commands capture this window and look at its members
// only when a command calls them.
frmNewIEC417::frmNewIEC417(QWidget* owner)
    : TestWindowFrame(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("frmNewIEC417"));
    setWindowTitle(QStringLiteral("IEC 61000-4-17 DC Ripple Test"));
    // Opening a file has two halves: read fills Settings and the operator's texts, and opened then
    // takes Settings to the controls. Load_settings alone leaves the test boxes as they were.
    mSetupFile = SetupFileCommands({
        .kind = [] {
            return OneExtensionKind(QStringLiteral(".417"), QLatin1String(kIec417Filter), QLatin1String(kIec417Filter),
                                    CompleteIec417Name, HasIec417Extension, Iec417WrongTypeMessage());
        },
        .fileName = [this]() -> QString& { return TestFilePath; },
        .changed = &SettingsChanged,
        .read = [this](const QString& path) { return Load_settings(path); },
        .write = [this](const QString& path) { return Save_settings(path); },
        .afterRead = [this] { DisablePrint(); },
        .opened = [this](const QString&) { SettingsToControls(); },
    });
    BuildWindow();
    Form_Load();
}

frmNewIEC417::~frmNewIEC417() = default;

// ---- Building.

void frmNewIEC417::BuildWindow()
{
    // mnuEdit and TabStrip1, used just below, are not created in this function, so they must exist
    // by the time BuildFrame returns.
    QHBoxLayout* body = BuildFrame(true);
    // This window has no row commands.
    mnuEdit->menuAction()->setVisible(false);
    auto* left = new QVBoxLayout;
    left->addWidget(TabStrip1, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // Hidden explicitly, so showing the window does not bring the bar up with its other children.
    ProgressBar1->setHidden(true);
    left->addWidget(ProgressBar1);
    // Form_Load hides this label once the source is set up; UnloadSource shows it again with a
    // text of its own while waveforms are deleted.
    lblWaveDownLoad = new QLabel(QStringLiteral("Initializing power supply ripple waveforms, please wait..."), this);
    lblWaveDownLoad->setObjectName(QStringLiteral("lblWaveDownLoad"));
    left->addWidget(lblWaveDownLoad);
    body->addLayout(left, 1);

    fraIEC417[0] = BuildSetupPage();
    fraIEC417[1] = BuildScopePage();
    fraIEC417[2] = new QWidget;
    BuildObservationPage(fraIEC417[2]);
    // The heading is ordinary text that the operator can edit or remove. Both reports take the
    // box's whole text, so it is printed with the observations.
    txtObservation->setPlainText(QStringLiteral("Observations:\n"));
    const char* tabs[3] = {"Test Setup", "Waveform Display", "Operator Observations"};
    const char* tips[3] = {"Setup parameters", "", "User observation data entry"};
    for (int i = 0; i < 3; ++i) {
        fraIEC417[size_t(i)]->setObjectName(QStringLiteral("fraIEC417_%1").arg(i));
        // The three pages are made without a parent; adding them here makes the tab widget their
        // owner.
        TabStrip1->addTab(fraIEC417[size_t(i)], QLatin1String(tabs[i]));
        // Tests the first character, so the empty text of the middle tab sets no tooltip.
        if (*tips[i]) TabStrip1->setTabToolTip(i, QLatin1String(tips[i]));
    }

    QVBoxLayout* right = BuildSideColumn();
    lblDemoMode = DemoModeLabel();
    right->addWidget(lblDemoMode);
    body->addLayout(right);
    EndSideColumn(right, StartStopPrintButtons(QStringLiteral("Sta&rt"), QStringLiteral("&Stop")), true);
    resize(900, 560);
    ConnectFrame();
    // Signals are connected only after the pages have their first values. The handlers do not run
    // for those values, which is why BuildSetupPage sets the enabled states by hand.
    ConnectSignals();
    // Of the three pages only the setup page is on this list; the waveform and observation pages
    // are left off it.
    mLockedWhileRunning = {fraIEC417[0]};
    mActionsLockedWhileRunning = {mnuFNew, mnuFOpen};
}

// The option buttons need no button group: Qt makes radio buttons with the same parent exclusive,
// and each set sits in its own group box. A button's place in its array is the index kept in
// Settings, so the order must not change: 4 is the user-defined frequency or level, and phase 3 is
// ALL.
QWidget* frmNewIEC417::BuildSetupPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    fraRippleFreq = new QGroupBox(QStringLiteral("Ripple Frequency:"), page);
    fraRippleFreq->setObjectName(QStringLiteral("fraRippleFreq"));
    auto* rf = new QGridLayout(fraRippleFreq);
    const char* freqs[4] = {"AC Line", "2 x AC Line", "3 x AC Line", "6 x AC Line"};
    for (int i = 0; i < 5; ++i) {
        optFreq[size_t(i)] = new QRadioButton(i < 4 ? QLatin1String(freqs[i]) : QStringLiteral("X:"), fraRippleFreq);
        optFreq[size_t(i)]->setObjectName(QStringLiteral("optFreq_%1").arg(i));
        // "X:" says nothing to a screen reader; its box beside it takes the same words.
        if (i == 4) optFreq[size_t(i)]->setAccessibleName(QStringLiteral("User-defined frequency"));
        rf->addWidget(optFreq[size_t(i)], i, 0);
    }
    txtUserFreq = NumberBox(fraRippleFreq, QStringLiteral("txtUserFreq"), 48);
    rf->addWidget(txtUserFreq, 4, 1);
    rf->addWidget(Caption(QStringLiteral("x AC"), fraRippleFreq), 4, 2);
    rf->setColumnStretch(3, 1);

    fraNominal = new QGroupBox(QStringLiteral("Test Selection and Nominal settings:"), page);
    fraNominal->setObjectName(QStringLiteral("fraNominal"));
    auto* nf = new QGridLayout(fraNominal);
    const char* levels[3] = {"Nominal Vdc =", "High V Range =", "Low V Range ="};
    for (int i = 0; i < 3; ++i) {
        chkVoltDC[size_t(i)] = new QCheckBox(QLatin1String(levels[i]), fraNominal);
        chkVoltDC[size_t(i)]->setObjectName(QStringLiteral("chkVoltDC_%1").arg(i));
        chkVoltDC[size_t(i)]->setAutoFillBackground(true);
        txtDCVolt[size_t(i)] = NumberBox(fraNominal, QStringLiteral("txtDCVolt_%1").arg(i));
        nf->addWidget(chkVoltDC[size_t(i)], i, 0);
        nf->addWidget(txtDCVolt[size_t(i)], i, 1);
        nf->addWidget(Caption(QStringLiteral("V"), fraNominal), i, 2);
    }
    txtLineFreq = NumberBox(fraNominal, QStringLiteral("txtLineFreq"));
    txtTestTime = NumberBox(fraNominal, QStringLiteral("txtTestTime"));
    nf->addWidget(Caption(QStringLiteral("AC Line Frequency ="), fraNominal), 3, 0);
    nf->addWidget(txtLineFreq, 3, 1);
    nf->addWidget(Caption(QStringLiteral("Hz"), fraNominal), 3, 2);
    nf->addWidget(Caption(QStringLiteral("Test Time ="), fraNominal), 4, 0);
    nf->addWidget(txtTestTime, 4, 1);
    nf->addWidget(Caption(QStringLiteral("min"), fraNominal), 4, 2);
    nf->setColumnStretch(3, 1);

    fraTestLevel = new QGroupBox(QStringLiteral("EUT Test Levels:"), page);
    fraTestLevel->setObjectName(QStringLiteral("fraTestLevel"));
    auto* tl = new QGridLayout(fraTestLevel);
    const char* levelCaptions[4] = {"1 : 2 % of Vdc pp", "2 : 5 % of Vdc pp", "3 : 10 % of Vdc pp", "4 : 15 % of Vdc pp"};
    for (int i = 0; i < 5; ++i) {
        optLevel[size_t(i)] = new QRadioButton(i < 4 ? QLatin1String(levelCaptions[i]) : QStringLiteral("X :"), fraTestLevel);
        optLevel[size_t(i)]->setObjectName(QStringLiteral("optLevel_%1").arg(i));
        if (i == 4) optLevel[size_t(i)]->setAccessibleName(QStringLiteral("User-defined level"));
        // A fixed level spans three columns. The user-defined one takes a single column, leaving
        // the other two for its box and unit.
        tl->addWidget(optLevel[size_t(i)], i, 0, 1, i < 4 ? 3 : 1);
    }
    txtUserLevel = NumberBox(fraTestLevel, QStringLiteral("txtUserLevel"), 48);
    tl->addWidget(txtUserLevel, 4, 1);
    tl->addWidget(Caption(QStringLiteral("% Vdc pp"), fraTestLevel), 4, 2);
    tl->setColumnStretch(3, 1);

    fraPhase = new QGroupBox(QStringLiteral("Output Select:"), page);
    fraPhase->setObjectName(QStringLiteral("fraPhase"));
    auto* ph = new QVBoxLayout(fraPhase);
    const char* phases[4] = {"Chn A", "Chn B", "Chn C", "ALL"};
    for (int i = 0; i < 4; ++i) {
        optPhase[size_t(i)] = new QRadioButton(QLatin1String(phases[i]), fraPhase);
        optPhase[size_t(i)]->setObjectName(QStringLiteral("optPhase_%1").arg(i));
        ph->addWidget(optPhase[size_t(i)]);
    }
    ph->addStretch();

    grid->addWidget(fraRippleFreq, 0, 0);
    grid->addWidget(fraNominal, 0, 1);
    grid->addWidget(fraTestLevel, 1, 0);
    grid->addWidget(fraPhase, 1, 1);
    grid->setRowStretch(2, 1);

    // The window's initial state.
    optFreq[0]->setChecked(true);
    optLevel[0]->setChecked(true);
    optPhase[0]->setChecked(true);
    chkVoltDC[0]->setChecked(true);
    // The multiplier, the user level and the test time stay as set here until the operator or a
    // setup changes them. Form_Load overwrites the three voltages and the line frequency with
    // values from the source.
    txtUserFreq->setText(QStringLiteral("4"));
    txtUserLevel->setText(QStringLiteral("15"));
    // Texts with a decimal point go through the locale conversion; whole numbers such as 50 and 10
    // need none.
    txtDCVolt[0]->setText(ToLocaleDecimal(QStringLiteral("5.0")));
    txtDCVolt[1]->setText(ToLocaleDecimal(QStringLiteral("5.5")));
    txtDCVolt[2]->setText(ToLocaleDecimal(QStringLiteral("4.5")));
    txtLineFreq->setText(QStringLiteral("50"));
    txtTestTime->setText(QStringLiteral("10"));
    // These states match the first choices above: a fixed frequency, a fixed level and only the
    // nominal voltage ticked.
    txtUserFreq->setEnabled(false);
    txtUserLevel->setEnabled(false);
    txtDCVolt[1]->setEnabled(false);
    txtDCVolt[2]->setEnabled(false);
    return page;
}

// The graph has the row's only stretch, so it takes the extra width when the window grows and the
// readings keep their column.
QWidget* frmNewIEC417::BuildScopePage()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    pegoScope = new Graph(page);
    pegoScope->setObjectName(QStringLiteral("pegoScope"));
    pegoScope->setMinimumSize(420, 300);
    row->addWidget(pegoScope, 1);
    auto* meas = new QGridLayout;
    const char* types[3] = {"VDC (V)", "IDC (A)", "POWER"};
    for (int i = 0; i < 3; ++i) {
        lblMType[size_t(i)] = Caption(QLatin1String(types[i]), page);
        lblMType[size_t(i)]->setObjectName(QStringLiteral("lblMType_%1").arg(i));
        // Nothing is read before the first display or run.
        lblMeas[size_t(i)] = new QLabel(QLatin1String(kReadingNotTaken), page);
        lblMeas[size_t(i)]->setObjectName(QStringLiteral("lblMeas_%1").arg(i));
        lblMeas[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblMeas[size_t(i)]->setFrameShape(QFrame::Panel);
        lblMeas[size_t(i)]->setFrameShadow(QFrame::Sunken);
        lblMeas[size_t(i)]->setMinimumWidth(80);
        meas->addWidget(lblMType[size_t(i)], i, 0);
        meas->addWidget(lblMeas[size_t(i)], i, 1);
    }
    // The empty fourth row takes the spare height and keeps the three readings together at the
    // top.
    meas->setRowStretch(3, 1);
    row->addLayout(meas);
    return page;
}

void frmNewIEC417::ConnectSignals()
{
    // Buttons and boxes set from code run their handlers as an operator's click does.
    for (int i = 0; i < 3; ++i)
        connect(chkVoltDC[size_t(i)], &QCheckBox::toggled, this, [this, i] { chkVoltDC_Click(i); });
    for (int i = 0; i < 5; ++i) {
        // A change of choice sends toggled twice, once from the button going off and once from the
        // one going on. Only the second is passed on, so one change runs one handler.
        connect(optFreq[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optFreq_Click(i);
        });
        connect(optLevel[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optLevel_Click(i);
        });
    }
    connect(TabStrip1, &QTabWidget::currentChanged, this, [this] { TabStrip1_Click(); });
    // The entry checks: Enter (taken by the box) and leaving the box.
    connect(txtTestTime, &QLineEdit::editingFinished, this, [this] { CheckTestTime(); });
    // Unlike toggled, editingFinished is not sent when code calls setText. Code that fills a box
    // and wants it checked must call the check itself, as Form_Load does.
    connect(txtLineFreq, &QLineEdit::editingFinished, this, [this] { CheckLineFreq(); });
    connect(txtUserFreq, &QLineEdit::editingFinished, this, [this] { CheckUserFreq(); });
    connect(txtUserLevel, &QLineEdit::editingFinished, this, [this] { CheckUserLevel(); });
    for (int i = 0; i < 3; ++i)
        connect(txtDCVolt[size_t(i)], &QLineEdit::editingFinished, this, [this, i] { CheckTestVoltage(i); });
}

// ---- Load and unload.

void frmNewIEC417::Form_Load()
{
    // An error in this block is shown and skips the rest of the block. The lines after the catch
    // still run, so the window opens with stop and print disabled and is marked as loaded either
    // way.
    try {
        // Taken before anything that can fail, because UnloadSource sends this value to the source
        // on closing whether or not loading went through.
        SavedFreq = gFreq;
        if (gPhaseMode == PhaseSingle) {
            // Channel A is chosen before the others are disabled, since disabling a checked button
            // does not uncheck it.
            optPhase[0]->setChecked(true);
            for (int i = 1; i < 4; ++i) optPhase[size_t(i)]->setEnabled(false);
            fraPhase->setEnabled(false);
        } else {
            if (IsSplitPhase(gModelIndex)) {
                // The choice is moved off channel B before B is disabled, for otherwise a disabled
                // button would stay chosen. Channel A is then the starting choice, while the other
                // multi-phase sources start with ALL.
                if (optPhase[1]->isChecked()) optPhase[0]->setChecked(true);
                optPhase[1]->setEnabled(false);
            } else {
                optPhase[3]->setChecked(true);
            }
            fraPhase->setEnabled(true);
            // Sent whichever channel is chosen above; a single-phase source does not get it.
            SendCommandNoCheck(0, QStringLiteral("inst:coup all"));
        }
        lblDemoMode->setHidden(gInterfaceType != InterfaceSimulation);
        UpdateOutputIndicator(this);

        Panels[0]->setText(LoadResString(1135));
        Panels[0]->setToolTip(QStringLiteral("1137"));
        Panels[1]->setToolTip(QStringLiteral("1132"));
        Panels[2]->setToolTip(QStringLiteral("1133"));
        cmdStart->setToolTip(QString());
        StartClock();
        LoadFormResources(this);
        // These captions replace the ones given in BuildWindow. They come after LoadFormResources
        // so that they have the last word.
        cmdStart->setText(LoadResString(1208));
        cmdAbort->setText(LoadResString(1209));
        cmdPrint->setText(LoadResString(1405));

        const bool single = gPhaseMode == PhaseSingle;
        if (gInterfaceType != InterfaceSimulation) {
            if (UsesNewSyntax() && single)
                SendCommandNoCheck(0, QStringLiteral("sens:swe:tint ") + FormatNumber(20.8f, QStringLiteral("#0.0")));
            // The interval is read back from the source, also after the command above has asked
            // for 20.8, so the scope is scaled to what the source reports.
            gAcqInterval = QueryReading(0, QStringLiteral("sens:swe:tint?"), 2).ValueOr(0.0f);
            // A missing reply gives 0. Written as "not greater than 0", the test also catches a
            // reading that is not a number, and a fixed interval then takes its place.
            if (!(gAcqInterval > 0)) gAcqInterval = UsesNewSyntax() ? 10.4f : 25.6f;
        } else if (UsesNewSyntax()) {
            // In simulation nothing is asked. The multi-phase intervals are three times the
            // fallbacks above: 3 x 10.4 = 31.2 here and 3 x 25.6 = 76.8 in the next branch.
            gAcqInterval = single ? 20.8f : 31.2f;
        } else {
            gAcqInterval = single ? 25.6f : 76.8f;
        }

        const float acMax = gVoltRange == 1 ? gVacHighMax : gVacLowMax;
        // Needs gAcqInterval, which is why the interval is settled first. The same AC maximum goes
        // to the display and to the trigger.
        SetupScopeDisplay(kScopePoints, acMax, gAcqInterval);
        if (gInterfaceType != InterfaceSimulation) SetupScopeTrigger(acMax);
        // Must run before the checks below, which hold the frequency and the voltages to these
        // limits.
        SetEntryLimits();
        RippleWaveNames = RippleWaveformNames();
        lblWaveDownLoad->setHidden(true);
        // UnloadSource looks at this flag: while it is false, closing neither switches the output
        // off nor deletes waveforms.
        WaveformsLoaded = false;
        UserLevelChanged = true;

        txtLineFreq->setText(ToLocaleDecimal(PlainNumber(gFreq)));
        CheckLineFreq();
        const float offset = gPhase[0].DcOffset;
        // The nominal voltage and 10 % above and below it, in the order of the three boxes: an
        // offset of 24 V gives 24, 26.4 and 21.6 V. A value outside the limits is corrected by the
        // check, with its message, while the window is still opening.
        const std::array<float, 3> volts{offset, 1.1f * offset, 0.9f * offset};
        for (int i = 0; i < 3; ++i) {
            txtDCVolt[size_t(i)]->setText(ToLocaleDecimal(PlainNumber(volts[size_t(i)])));
            CheckTestVoltage(i);
        }
        // Runs after the boxes are corrected and also picks up the phase, level and frequency
        // choices, which the checks above did not store.
        ControlsToSettings();
        // Over RS-232 no measurement is made on opening.
        if (gInterfaceType != InterfaceRs232) UpdateMeasurements(false);
        // UnloadSource sends "volt:alc on" under the same condition; the two must be kept in step.
        if (UsesNewSyntax() && gAlcState == AlcOn) SendCommandNoCheck(0, QStringLiteral("volt:alc reg"));
        // The checks above have set this flag. Without clearing it here, closing an untouched
        // window would ask whether to save.
        SettingsChanged = false;
        StartWordProcessorOnce();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    cmdAbort->setEnabled(false);
    mnuRAbort->setEnabled(false);
    DisablePrint();
    mLoaded = true;
}

// Returns true on every path, so neither a save that failed nor an error from the source keeps the
// window open.
bool frmNewIEC417::Form_QueryUnload()
{
    try {
        // Set before the save question, which can stay on screen for as long as the operator
        // likes.
        mStopFlag = true;
        if (SettingsChanged &&
            MsgBox(LoadResString(1529) + QStringLiteral("\r") + LoadResString(1530), vbYesNo | vbQuestion, gAppTitle) ==
                vbYes)
            mnuFSAs_Click();
        UnloadSource();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    return true;
}

// The source back to its state before the window: the temporary waveforms gone, the frequency, the
// regulation and the acquisition interval restored.
void frmNewIEC417::UnloadSource()
{
    if (WaveformsLoaded) {
        // The output goes off and the shape returns to sine before the deletion, so the source is
        // not still playing a waveform that is about to go.
        SendCommandNoCheck(0, QStringLiteral("outp 0"));
        SendCommandNoCheck(0, QStringLiteral("func sin"));
        lblWaveDownLoad->setText(QStringLiteral("Deleting temporary waveforms, please wait..."));
        lblWaveDownLoad->setHidden(false);
        // The HVT series is not sent the delete command, though its output has been switched off
        // and the label shown.
        if (gSeries != QLatin1String("HVT")) {
            SetStatus(QStringLiteral("Deleting waveforms..."));
            SendCommandNoCheck(0, QStringLiteral("trace:del:all"));
        }
    }
    // Done even if no waveform was loaded. The global goes back together with the source, and the
    // command carries one decimal: 50 is sent as "freq 50.0".
    gFreq = SavedFreq;
    SendCommandNoCheck(0, QStringLiteral("freq ") + FormatNumber(gFreq, QStringLiteral("#0.0")));
    if (UsesNewSyntax() && gAlcState == AlcOn) SendCommandNoCheck(0, QStringLiteral("volt:alc on"));
    if (UsesNewSyntax() && gPhaseMode == PhaseSingle) SendCommandNoCheck(0, QStringLiteral("sens:swe:tint min"));
    // A check the source leaves unanswered: the source may not be back as it was, and the operator is told
    // (once: a run that lost the source has said so).
    const QString errors = GetSourceErrors();
    if (ErrorCheckLost(errors) && !mRun.LinkLost()) {
        SetStatus(errors);
        MsgBox(errors, vbExclamation, gAppTitle);
    }
}

// ---- Settings.

void frmNewIEC417::SetEntryLimits()
{
    // The limits are a copy worked out from the source's ranges at this moment. If the voltage
    // range or the frequency range changes later, the checks keep the old limits until this runs
    // again.
    Limits = Iec417EntryLimits(gFreqMin, gFreqMax, gVoltRange, gVdcLowMax, gVdcHighMax);
}

// The defaults are the record's own initial values. They go to the boxes without an entry check;
// CheckEntriesBeforeRun is where one outside the source's limits gets corrected.
void frmNewIEC417::SetDefaultSettings()
{
    Settings = Iec417Settings{};
    SettingsToControls();
}

// Works from a copy and puts it back at the end, so nothing a handler does while the controls
// change can alter the setup being shown. This also keeps the full values in Settings: 5.25 stays
// 5.25 although its box has one decimal.
void frmNewIEC417::SettingsToControls()
{
    const Iec417Settings s = Settings;
    // A channel that this source does not offer is passed over: the present choice stays, while
    // Settings keeps the stored number until ControlsToSettings next reads the buttons.
    if (s.PhaseMode >= 0 && s.PhaseMode < 4 && optPhase[size_t(s.PhaseMode)]->isEnabled())
        optPhase[size_t(s.PhaseMode)]->setChecked(true);
    if (s.LevelIndex >= 0 && s.LevelIndex < 5) {
        optLevel[size_t(s.LevelIndex)]->setChecked(true);
        // Called directly as well, because a button that was already checked sends no signal and
        // the user level's box must still be enabled or disabled. The call also marks the settings
        // as changed.
        optLevel_Click(s.LevelIndex);
        // Only the user-defined level writes to this box; with a fixed level its earlier text
        // stays for when the operator goes back to it.
        if (s.LevelIndex == 4) txtUserLevel->setText(ToLocaleDecimal(PlainNumber(s.DCRippleLevel)));
    }
    if (s.FreqIndex >= 0 && s.FreqIndex < 5) {
        optFreq[size_t(s.FreqIndex)]->setChecked(true);
        optFreq_Click(s.FreqIndex);
        if (s.FreqIndex == 4) txtUserFreq->setText(QString::number(s.FreqMult));
    }
    for (size_t i = 0; i < 3; ++i) {
        // No direct handler call is needed here: a tick that does not change leaves its box's
        // enabled state right already.
        chkVoltDC[i]->setChecked(s.VDCNomSelect[i]);
        txtDCVolt[i]->setText(FormatDisplay(s.DCVoltNom[i], QStringLiteral("##0.0")));
    }
    txtLineFreq->setText(FormatDisplay(s.ACLineFreq, QStringLiteral("##0.0")));
    txtTestTime->setText(FormatDisplay(s.TestTime, QStringLiteral("##0.0")));
    Settings = s;
}

// Collects the texts as typed, with no check or conversion, so the rules for turning them into
// settings can work without the window.
Iec417Controls frmNewIEC417::ReadControls() const
{
    Iec417Controls c;
    // Serves the arrays of four and of five buttons alike. With no button checked it falls back to
    // index 0.
    auto chosen = [](const auto& buttons) {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked()) return int(i);
        return 0;
    };
    c.phase = chosen(optPhase);
    c.level = chosen(optLevel);
    c.freq = chosen(optFreq);
    c.userLevel = txtUserLevel->text();
    c.userFreq = txtUserFreq->text();
    for (size_t i = 0; i < 3; ++i) {
        c.selected[i] = chkVoltDC[i]->isChecked();
        c.dcVolt[i] = txtDCVolt[i]->text();
    }
    c.lineFreq = txtLineFreq->text();
    c.testTime = txtTestTime->text();
    return c;
}

// The leading :: calls the free function; without it the name would mean this method, which takes
// no arguments. The boxes are not rewritten, so a text outside its limits stays visible until a
// check corrects it.
void frmNewIEC417::ControlsToSettings() { Settings = ::ControlsToSettings(ReadControls(), Limits); }

// The shared last step of the entry checks. A null text means the box is to be left alone, which
// differs from an empty text: that would clear the box.
void frmNewIEC417::ApplyCheck(QLineEdit* box, const Iec417EntryCheck& check, bool beep)
{
    if (beep && check.clamped) QApplication::beep();
    if (!check.text.isNull()) box->setText(check.text);
}

// The pattern of the entry checks: a free function judges the text, the value goes to Settings,
// and the corrected text goes back to the box. Leaving the box counts as a change even when the
// value is the same as before.
void frmNewIEC417::CheckTestTime()
{
    const Iec417EntryCheck c = CheckTestTimeEntry(txtTestTime->text(), Limits);
    Settings.TestTime = c.value;
    ApplyCheck(txtTestTime, c, true);
    SettingsChanged = true;
}

void frmNewIEC417::CheckLineFreq()
{
    const Iec417EntryCheck c = CheckLineFreqEntry(txtLineFreq->text(), Limits);
    Settings.ACLineFreq = c.value;
    ApplyCheck(txtLineFreq, c, true);
    SettingsChanged = true;
}

void frmNewIEC417::CheckUserFreq()
{
    const Iec417EntryCheck c = CheckUserFreqEntry(txtUserFreq->text(), Limits);
    // The multiplier is kept as a whole number, and the cast drops any fraction: 4.0 is stored as
    // 4.
    Settings.FreqMult = int16_t(c.value);
    ApplyCheck(txtUserFreq, c, true);
    SettingsChanged = true;
}

void frmNewIEC417::CheckUserLevel()
{
    const Iec417EntryCheck c = CheckUserLevelEntry(txtUserLevel->text(), Limits);
    Settings.DCRippleLevel = c.value;
    ApplyCheck(txtUserLevel, c, true);
    UserLevelChanged = true;
}

// Serves all three voltage boxes. A corrected voltage is announced by a message instead of a beep,
// hence the false passed to ApplyCheck.
void frmNewIEC417::CheckTestVoltage(int index)
{
    QLineEdit* box = txtDCVolt[size_t(index)];
    const Iec417EntryCheck c = CheckTestVoltageEntry(box->text(), Limits);
    if (c.clamped) MsgBox(TestVoltageRangeMessage(), vbExclamation, gAppTitle);
    Settings.DCVoltNom[size_t(index)] = c.value;
    ApplyCheck(box, c, false);
    SettingsChanged = true;
}

// A box whose text lies outside its range when the run starts (typed, the box not left yet) is corrected
// as leaving it would correct it, with its beep or message: the run then uses what the boxes show.
void frmNewIEC417::CheckEntriesBeforeRun()
{
    // Each entry is first judged without side effects, and its check runs only if the value would
    // be corrected. Entries within range keep their text and do not mark the settings as changed.
    if (CheckTestTimeEntry(txtTestTime->text(), Limits).clamped) CheckTestTime();
    if (CheckLineFreqEntry(txtLineFreq->text(), Limits).clamped) CheckLineFreq();
    // The user-defined multiplier counts only while its button is chosen, and so does the user
    // level below. The three voltages are checked whether ticked or not.
    if (optFreq[4]->isChecked() && CheckUserFreqEntry(txtUserFreq->text(), Limits).clamped) CheckUserFreq();
    if (optLevel[4]->isChecked() && CheckUserLevelEntry(txtUserLevel->text(), Limits).clamped) CheckUserLevel();
    for (int i = 0; i < 3; ++i)
        if (CheckTestVoltageEntry(txtDCVolt[size_t(i)]->text(), Limits).clamped) CheckTestVoltage(i);
}

// ---- Handlers.

void frmNewIEC417::chkVoltDC_Click(int index)
{
    // Unticking only disables the box. Its text stays, and ReadControls still passes it on beside
    // the cleared tick.
    txtDCVolt[size_t(index)]->setEnabled(chkVoltDC[size_t(index)]->isChecked());
}

// Index 4 is the user-defined multiplier, the one choice that needs the box.
void frmNewIEC417::optFreq_Click(int index)
{
    txtUserFreq->setEnabled(index == 4);
    SettingsChanged = true;
}

void frmNewIEC417::optLevel_Click(int index)
{
    txtUserLevel->setEnabled(index == 4);
    SettingsChanged = true;
}

void frmNewIEC417::TabStrip1_Click()
{
    // The tab widget shows the selected tab's frame itself.
}

void frmNewIEC417::DisablePrint()
{
    mnuFPrint->setEnabled(false);
    cmdPrint->setEnabled(false);
}

void frmNewIEC417::mnuFNew_Click()
{
    DisablePrint();
    SetDefaultSettings();
    // With no path left, the new setup is no longer tied to the file opened before.
    TestFilePath.clear();
}

void frmNewIEC417::mnuHelp_Click() { ShowHelp(570); }

void frmNewIEC417::mnuRAbort_Click() { RequestStop(); }

// ---- Files.

Iec417UserTexts frmNewIEC417::UserTexts() const
{
    // The texts are matched to the members by position, so their order here must follow the
    // struct's.
    return {txtTestedBy->text(), txtSite->text(), txtEUT->text(), txtComment->text()};
}

bool frmNewIEC417::Save_settings(const QString& path)
{
    // Reads the controls first, so a value typed into a box that has not been left yet is saved
    // too.
    ControlsToSettings();
    QString error;
    if (!WriteIec417File(path, Settings, UserTexts(), &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    // Cleared only after a successful write; after a failure, closing the window still offers to
    // save.
    SettingsChanged = false;
    return true;
}

bool frmNewIEC417::Load_settings(const QString& path)
{
    // Starts from the texts on screen, so one that the reader does not set goes back into its box
    // unchanged. After a failed read the boxes are not touched.
    Iec417UserTexts user = UserTexts();
    QString error;
    if (!ReadIec417File(path, Settings, user, &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    txtTestedBy->setText(user.testedBy);
    txtSite->setText(user.site);
    txtEUT->setText(user.eut);
    txtComment->setText(user.comment);
    return true;
}

// ---- Report.

void frmNewIEC417::FillReportRecord()
{
    BeginDcReport(ReportData, 2114, TestFilePath);
    int level = 0;
    for (size_t i = 0; i < optLevel.size(); ++i)
        if (optLevel[i]->isChecked()) level = int(i);
    // The button's caption becomes part of the test type: the second button gives ", Level 2 : 5 %
    // of Vdc pp" after the resource text.
    ReportData.TestType = LoadResString(2115) + QStringLiteral(", Level ") + optLevel[size_t(level)]->text();
    ReportData.Item5 = txtDCVolt[0]->text();
    ReportData.Item6 = txtLineFreq->text();
    ReportData.PhaseModeText = DcReportPhaseModeText(gPhaseMode);
    // Selected is written as -1 and not selected as 0. Only three of the five entries have a tick
    // box, and testing i < 3 first keeps the others from reading past the array.
    for (size_t i = 0; i < 5; ++i) ReportData.TestSelected[i] = i < 3 && chkVoltDC[i]->isChecked() ? -1 : 0;
}

void frmNewIEC417::PrintReport()
{
    RunPrintRequest(mnuFPrint, cmdPrint, [this](const QString& t) { SetStatus(t); }, [this] {
        // Edits made after the run reach the report.
        CopyOperatorFields(ReportData, this);
        // Only the printer and Word formats produce a report here. The text format answers with a
        // message, and another value does nothing.
        if (gReportFormat == ReportPrinter) Print_IEC417_Printer(1);
        else if (gReportFormat == ReportText) MsgBox(Iec417TextRefusal(), vbInformation, gAppTitle);
        else if (gReportFormat == ReportWord) Print_IEC417_Word();
    });
}

void frmNewIEC417::Print_IEC417_Printer(int pageCount)
{
    const QDateTime when = QDateTime::currentDateTime();
    // Shortened in the record itself, not in a copy, so the record holds the bare file name from
    // here on.
    ReportData.TestFile = FileNameOfPath(ReportData.TestFile);
    Iec417PrintInput in;
    in.record = ReportData;
    in.appTitle = gAppTitle;
    in.appVersion = gAppVersion;
    in.source = ReportData.Source.Reported();
    in.manufacturer = gManufacturer;
    const std::array<QString, 3> readings = ShownReadings();
    for (size_t i = 0; i < 3; ++i) {
        in.levelCaptions[i] = chkVoltDC[i]->text();
        in.levelTexts[i] = txtDCVolt[i]->text();
        in.measurements[i] = readings[i];
    }
    in.rippleLevel = Settings.DCRippleLevel;
    in.freqMult = Settings.FreqMult;
    in.scopeMeasured = ScopeMeasured;
    in.pageCount = pageCount;

    PrinterReport p(QStringLiteral("EN 61000-4-17 Test Report"));
    SetUpReportPage(p);
    for (const PrintedLine& line : Iec417PageLines(in)) p.printAtColumns(line);
    // DcObservationLines reports its count here, and the filler calculation below takes it into
    // account.
    int counted = 0;
    for (const PrintedLine& line : DcObservationLines(txtObservation->toPlainText(), &counted)) p.printAtColumns(line);
    p.setScaleMode(PrinterReport::Pixels);
    // Taken in pixels because the picture is placed in pixels further down; DcFillerLines is given
    // the pixel height as well.
    const int w = RoundHalfEven(p.scaleWidth());
    const int h = RoundHalfEven(p.scaleHeight());
    // The lines go on where they stand (in twips); the filler never pushes the closing line and the footer
    // onto a page of their own, and takes them below the scope's picture (a quarter of the page high from
    // 58 % of it down) whatever the font's height.
    p.setScaleMode(PrinterReport::Twips);
    const double line = p.textHeight();
    // Whole lines left on the page, less two for the closing line and the footer: space for 28.5
    // lines gives 28 - 2 = 26.
    const int room = int((p.scaleHeight() - p.currentY()) / line) - 2;
    // Lines needed to get past the picture's lower edge at 83 % of the page, rounded up. On a page
    // 15840 twips high with the text at 9000 and lines of 240, that is (13147.2 - 9000) / 240 =
    // 17.28, so 18.
    const int belowPicture = ScopeMeasured ? int(std::ceil((p.scaleHeight() * (0.58 + 0.25) - p.currentY()) / line)) : 0;
    // The larger need wins, but never beyond the room left: with 10 from DcFillerLines, 18 for the
    // picture and 26 free, 18 blank lines are printed. On a full page the room is taken as 0 and
    // none are.
    const int filler = std::min(std::max(DcFillerLines(h, counted), belowPicture), std::max(0, room));
    for (int k = 0; k < filler; ++k) p.printAtColumns({{10, QStringLiteral(" ")}});
    p.printAtColumns(DcReportDashLine());
    p.printAtColumns(DcReportFooter(gManufacturer, when));
    // No trace, no picture: the measurement lines say "Not measured".
    if (!ScopeMeasured) {
        p.endDoc();
        return;
    }
    // Back to pixels, the unit of w and h, before the picture is placed. Its position is absolute,
    // so it does not move the lines already printed.
    p.setScaleMode(PrinterReport::Pixels);
    // The scope in print colours: black on white.
    const QColor back = pegoScope->backColor(), fore = pegoScope->foreColor();
    // The graph on the screen is itself recoloured for the picture and gets its colours back
    // below. This relies on paintWith running the function before it returns.
    pegoScope->setBackColor(Qt::white);
    pegoScope->setForeColor(Qt::black);
    // A page of 4800 by 6600 pixels puts the picture at 480, 3828 with a size of 3200 by 1650.
    p.paintWith(RoundHalfEven(w * 0.1), RoundHalfEven(h * 0.58), RoundHalfEven(w / 1.5), RoundHalfEven(h / 4.0),
                [this](QPainter& painter, const QRectF& target) {
                    // Laid out at a screen-like size of the picture's shape, so its texts and trace are
                    // as legible as on the screen.
                    const QSize layout(1000, std::max(1, int(1000.0 * target.height() / std::max(1.0, target.width()))));
                    // The layout keeps the target's proportions: 3200 by 1650 gives 1000 by 515.
                    // The lower bounds of 1 guard against a division by zero and an empty layout.
                    pegoScope->renderTo(painter, target, layout);
                });
    pegoScope->setBackColor(back);
    pegoScope->setForeColor(fore);
    p.endDoc();
}

void frmNewIEC417::Print_IEC417_Word()
{
    const QDateTime when = QDateTime::currentDateTime();
    DcDocumentPlan plan;
    plan.templateName = QStringLiteral("IEC417Template.docx");
    plan.prefix = QStringLiteral("IEC417-");
    plan.procedure = QStringLiteral("Print_IEC417_Word of module frmNewIEC417");
    const QString name = DcDocumentName(plan.prefix);
    // Without a name there is nothing to write, and the method ends before a document is begun.
    if (name.isEmpty()) return;
    plan.bookmarks = DcCommonBookmarks(ReportData, gAppTitle, gAppVersion, when);
    const QString mask = QStringLiteral("##0.0");
    plan.bookmarks.append({QStringLiteral("Bk105"), FormatDisplay(Settings.DCVoltNom[0], mask)});
    plan.bookmarks.append({QStringLiteral("Bk106"), FormatDisplay(Settings.ACLineFreq, mask)});
    // Phase 3 is written in words and 0 to 2 become A to C. The clamp keeps a stray number within
    // these letters: 7 would give C.
    plan.bookmarks.append({QStringLiteral("Bk114"), Settings.PhaseMode == 3 ? QStringLiteral("Three phase")
                                                                            : QString(QChar(u'A' + std::clamp<int>(Settings.PhaseMode, 0, 2)))});
    for (int i = 0; i < 3; ++i) {
        // One pass fills two runs of bookmarks, 115 to 117 with the voltages and 125 to 127 with
        // whether each was selected.
        plan.bookmarks.append({QStringLiteral("Bk%1").arg(115 + i), FormatDisplay(Settings.DCVoltNom[size_t(i)], mask)});
        plan.bookmarks.append({QStringLiteral("Bk%1").arg(125 + i),
                               Settings.VDCNomSelect[size_t(i)] ? QStringLiteral("Selected") : QStringLiteral("Not Selected")});
    }
    plan.bookmarks.append({QStringLiteral("Bk118"), FormatDisplay(Settings.DCRippleLevel, QStringLiteral("#0.0"))});
    plan.bookmarks.append({QStringLiteral("Bk119"), QString::number(Settings.FreqMult)});
    const std::array<QString, 3> readings = ShownReadings();
    for (int j = 0; j < 3; ++j) plan.bookmarks.append({QStringLiteral("Bk%1").arg(130 + j), readings[size_t(j)]});
    plan.bookmarks.append({QStringLiteral("Bk510"), txtObservation->toPlainText()});
    plan.bookmarks.append({QStringLiteral("Bk302"), ReportSourceIdentity(ReportData.Source.Reported())});
    // This step runs when WriteDcDocument calls it with the document. The readings are copied into
    // it, so the bookmarks and the paragraphs below come from the same values.
    plan.extra = [this, readings](DocxDocument& doc) {
        // A reading not measured says so in place of its value and unit; none at all, once.
        const std::array<std::optional<QString>, 3> paragraphs = Iec417ReadingParagraphs(readings);
        // An entry without a value leaves its paragraph as the template and the bookmark have it.
        for (int j = 0; j < 3; ++j)
            if (paragraphs[size_t(j)]) doc.replaceParagraphOf(QStringLiteral("Bk%1").arg(130 + j), *paragraphs[size_t(j)]);
        if (!ScopeMeasured) {
            // The text takes the place of the picture's paragraph. A template without this
            // bookmark is an error in both cases, with a trace or without.
            if (!doc.replaceParagraphOf(QStringLiteral("gbk1"), QLatin1String(kNotMeasuredText)))
                throw PlatformError(kDocumentError, QStringLiteral("The template has no bookmark gbk1."));
            return;
        }
        // The scope in print colours: black on white.
        const QColor back = pegoScope->backColor(), fore = pegoScope->foreColor();
        pegoScope->setBackColor(Qt::white);
        pegoScope->setForeColor(Qt::black);
        // The picture is taken and the colours are put back before the bookmark is looked up, so a
        // missing bookmark cannot leave the graph on the screen in print colours.
        const QImage picture = pegoScope->toImage(QSize(900, 450));
        pegoScope->setBackColor(back);
        pegoScope->setForeColor(fore);
        if (!doc.goToBookmark(QStringLiteral("gbk1")))
            throw PlatformError(kDocumentError, QStringLiteral("The template has no bookmark gbk1."));
        doc.insertPicture(picture);
    };
    // Gets the same moment that went into the bookmarks, so the document carries a single time.
    WriteDcDocument(plan, ReportData, name, when);
}
