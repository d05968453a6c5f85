/*
 * Builds the ripple window from its profile and turns the controls into calls on the session,
 * which reads the choices and reports back through the RippleView overrides at the end.
 * Construction creates the controls, loads the session and registers the run; the first window
 * activation then queues the session's own activation. Start has to pass the gate before the
 * session runs. Activation and Start both finish by checking whether the session wants the window
 * closed, and closing or rejecting the dialog asks the session first.
 */
#include "avionics/ripple/frmDCRipple.h"

#include "core/globals.h"
#include "shell/outputindicator.h"
#include "shell/stringtable.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "io/lostlink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Red marks the On button while the output is on, green the Off button while it is off, and cyan
// the AMD24 level that is running.
const char* const kRed = "background-color: rgb(255, 0, 0);";
const char* const kGreen = "background-color: rgb(0, 255, 0);";
const char* const kCyan = "background-color: rgb(0, 255, 255);";

// Returns the widget in its own type, so a control can be created, named and stored in one
// expression.
template <typename W> W* Named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

// The session receives this window as its view before a single control exists. BuildWindow
// therefore has to run before Form_Load, which uses the phase boxes and loads the session.
frmDCRipple::frmDCRipple(RippleKind kind, QWidget* owner) : QDialog(owner), mSession(RippleProfileFor(kind), *this)
{
    const RippleProfile& p = Profile();
    setObjectName(QLatin1String(p.window));
    setWindowTitle(QLatin1String(p.title));
    // fixedDialog also decides the size grip and the layout's size constraint in BuildWindow. Keep
    // the three in step, or the window offers a resize that its layout refuses.
    if (p.fixedDialog)
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    else
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setModal(true);
    BuildWindow();
    Form_Load();
    // The program's end stops a run as the close box does; the window stays until the program ends.
    // The main window's Open stops a run or a start as the window's own Off does.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mSession.HoldsSource(); }, [this] {
        if (RunRegistry::StoppingForOutputOpened()) mSession.StopForOutputOpened();
        else mSession.EndWithProgram();
    });
    // The gate reports through ShowStatus, so its texts appear in the status bar and also go out
    // as StatusChanged.
    mStartGate = new RunStartGate(this, [this](const QString& text) { ShowStatus(text); });
}

frmDCRipple::~frmDCRipple() = default;

// Creates the same controls for every profile and hides those a profile does not use, so the
// handlers and view methods can use the pointers without null checks.
void frmDCRipple::BuildWindow()
{
    const RippleProfile& p = Profile();
    const bool amd = p.kind == RippleKind::Amd24;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 0);
    auto* top = new QHBoxLayout;
    root->addLayout(top);

    // Settings: the nominal voltage (or the AMD24 levels) and the category.
    fraSettings = Named(new QGroupBox(QStringLiteral("Settings:"), this), QStringLiteral("fraSettings"));
    auto* settings = new QVBoxLayout(fraSettings);
    auto* nominals = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        optVDCNom[size_t(i)] = Named(new QRadioButton(QLatin1String(p.nominals[size_t(i)]), fraSettings),
                                     QStringLiteral("optVDCNom%1").arg(i));
        // An empty caption hides its button. The 787 profile has one nominal, so its second button
        // cannot be clicked and Nominal() stays at 0.
        optVDCNom[size_t(i)]->setHidden(amd || !*p.nominals[size_t(i)]);
        nominals->addWidget(optVDCNom[size_t(i)]);
    }
    optVDCNom[0]->setChecked(true);
    // Laid out in every window (the frame owns the layout); the AMD24 window's buttons stay hidden.
    settings->addLayout(nominals);
    // The category buttons need a parent of their own: Qt makes sibling radio buttons exclusive,
    // so directly under fraSettings a category click would clear the nominal voltage.
    fraCategory = Named(new QGroupBox(QStringLiteral("Category:"), fraSettings), QStringLiteral("fraCategory"));
    auto* categories = new QBoxLayout(amd ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, fraCategory);
    for (int i = 0; i < 3; ++i) {
        optCategory[size_t(i)] = Named(new QRadioButton(QLatin1String(p.categories[size_t(i)]), fraCategory),
                                       QStringLiteral("optCategory%1").arg(i));
        optCategory[size_t(i)]->setHidden(!*p.categories[size_t(i)]);
        NameButtonInWords(optCategory[size_t(i)], QStringLiteral("Category"));
        categories->addWidget(optCategory[size_t(i)]);
        // Clicked only: selecting a button from code runs no handler.
        connect(optCategory[size_t(i)], &QRadioButton::clicked, this, [this, i] { optCategory_Click(i); });
    }
    optCategory[0]->setChecked(true);
    settings->addWidget(fraCategory);
    lblSelectAvg = Named(new QLabel(QStringLiteral("Select Avg:"), fraSettings), QStringLiteral("lblSelectAvg"));
    lblSelectAvg->setHidden(!amd);
    for (int i = 0; i < 2; ++i) {
        // The captions start with category 0, 32.0 Vdc and 24.0 Vdc, to match the category button
        // checked above. optCategory_Click changes them later.
        chkDCLevel[size_t(i)] = Named(new QCheckBox(AmdLevelCaption(0, i), fraSettings), QStringLiteral("chkDCLevel%1").arg(i));
        chkDCLevel[size_t(i)]->setChecked(true);
        chkDCLevel[size_t(i)]->setHidden(!amd);
    }
    if (amd) {
        auto* levels = new QHBoxLayout;
        levels->addWidget(lblSelectAvg);
        levels->addWidget(chkDCLevel[0]);
        levels->addWidget(chkDCLevel[1]);
        settings->addLayout(levels);
    }
    settings->addStretch(1);
    top->addWidget(fraSettings);

    // Phases, Start and Abort.
    auto* middle = new QVBoxLayout;
    fraPhase = Named(new QGroupBox(QStringLiteral("Ph&ase:"), this), QStringLiteral("fraPhase"));
    auto* phases = new QHBoxLayout(fraPhase);
    const char* const names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        chkPhase[size_t(i)] = Named(new QCheckBox(QLatin1String(names[i]), fraPhase), QStringLiteral("chkPhase%1").arg(i));
        chkPhase[size_t(i)]->setToolTip(QStringLiteral("Select phase(s) to modulate"));
        NamePhaseButton(chkPhase[size_t(i)]);
        phases->addWidget(chkPhase[size_t(i)]);
    }
    chkPhase[0]->setChecked(true);
    middle->addWidget(fraPhase);
    auto* run = new QHBoxLayout;
    cmdStart = Named(new QPushButton(QStringLiteral("&Start"), this), QStringLiteral("cmdStart"));
    cmdStart->setToolTip(QStringLiteral("Start modulation"));
    // Start stays disabled until SetStartEnabled(true) is called through the view.
    cmdStart->setEnabled(false);
    cmdAbort = Named(new QPushButton(QStringLiteral("&Abort"), this), QStringLiteral("cmdAbort"));
    cmdAbort->setToolTip(QStringLiteral("Abort modulation in progress"));
    // Push buttons in a QDialog are auto-default, so Enter could click one of them. Switching this
    // off here, and for On and Off below, keeps a stray Enter from starting modulation or moving
    // the relay.
    cmdStart->setAutoDefault(false);
    cmdAbort->setAutoDefault(false);
    run->addWidget(cmdStart);
    run->addWidget(cmdAbort);
    middle->addLayout(run);
    lblVnom = Named(new QLabel(QStringLiteral("28.0 Vdc"), this), QStringLiteral("lblVnom"));
    lblVnom->setFrameShape(QFrame::Box);
    lblVnom->setAlignment(Qt::AlignCenter);
    lblVnom->setHidden(!amd);
    if (amd) middle->addWidget(lblVnom);
    middle->addStretch(1);
    top->addLayout(middle);

    // The output relay and its indicator.
    auto* right = new QVBoxLayout;
    fraOutput = Named(new QGroupBox(QStringLiteral("Pwr Output:"), this), QStringLiteral("fraOutput"));
    auto* relay = new QVBoxLayout(fraOutput);
    cmdOutputOn = Named(new QPushButton(QStringLiteral("On"), fraOutput), QStringLiteral("cmdOutputOn"));
    cmdOutputOn->setToolTip(QStringLiteral("Close Output Relay "));
    cmdOutputOff = Named(new QPushButton(QStringLiteral("Off"), fraOutput), QStringLiteral("cmdOutputOff"));
    cmdOutputOff->setToolTip(QStringLiteral("Open Output Relay (aborts test in progress)"));
    cmdOutputOn->setAutoDefault(false);
    cmdOutputOff->setAutoDefault(false);
    relay->addWidget(cmdOutputOn);
    relay->addWidget(cmdOutputOff);
    right->addWidget(fraOutput);
    CreateOutputIndicator(this, imgOutput, lblOutput);
    auto* indicator = new QHBoxLayout;
    indicator->addWidget(imgOutput);
    indicator->addWidget(lblOutput);
    right->addLayout(indicator);
    right->addStretch(1);
    top->addLayout(right);

    fraStatus = Named(new QGroupBox(QStringLiteral("Test Status:"), this), QStringLiteral("fraStatus"));
    auto* status = new QVBoxLayout(fraStatus);
    lblProgressTest = Named(new QLabel(QStringLiteral("Complete test:"), fraStatus), QStringLiteral("lblProgressTest"));
    lblProgressTest->setToolTip(QStringLiteral("Time elapsed and total test time in days, hours, minutes and seconds"));
    // FormatDuration pads its fields, so the text for zero has as many characters as that of a
    // running count. Measuring it once keeps the label from growing as the time advances.
    lblProgressTest->setMinimumWidth(lblProgressTest->fontMetrics().horizontalAdvance(RippleProgressText(0, 0)) + 8);
    pgbProgressTest = Named(new QProgressBar(fraStatus), QStringLiteral("pgbProgressTest"));
    pgbProgressTest->setTextVisible(false);
    pgbProgressTest->setRange(0, 1);
    pgbProgressTest->setValue(0);
    status->addWidget(lblProgressTest);
    status->addWidget(pgbProgressTest);
    root->addWidget(fraStatus);

    StatusBar1 = Named(new WrappingStatusBar(this), QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(!p.fixedDialog);
    StatusBar1->showMessage(QStringLiteral("Ready..."));
    root->addWidget(StatusBar1);

    if (p.fixedDialog) root->setSizeConstraint(QLayout::SetFixedSize);

    // Clicked only: none of these runs when code changes a control.
    connect(cmdStart, &QPushButton::clicked, this, &frmDCRipple::cmdStart_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmDCRipple::cmdAbort_Click);
    connect(cmdOutputOn, &QPushButton::clicked, this, &frmDCRipple::cmdOutputOn_Click);
    connect(cmdOutputOff, &QPushButton::clicked, this, &frmDCRipple::cmdOutputOff_Click);
}

void frmDCRipple::Form_Load()
{
    // With a single phase, A is ticked and B and C are disabled. Phases() passes the disabled
    // state on, and RippleListCommands sends nothing for a disabled phase.
    if (gPhaseMode != PhaseSingle) {
        for (QCheckBox* b : chkPhase) b->setEnabled(true);
    } else {
        chkPhase[0]->setChecked(true);
        chkPhase[1]->setEnabled(false);
        chkPhase[2]->setEnabled(false);
    }
    LoadFormResources(this);
    mSession.Load();
}

bool frmDCRipple::event(QEvent* e)
{
    // The activation steps run once per opening: the window becomes active again after each of its
    // own boxes, and a second activation would save AC+DC as the mode to restore.
    if (e->type() == QEvent::WindowActivate && !mActivationPosted) {
        // The flag is set before the call is queued, so another activation event arriving in
        // between queues nothing. Queuing lets Qt finish delivering this event before the
        // session's activation starts.
        mActivationPosted = true;
        QMetaObject::invokeMethod(this, [this] { Form_Activate(); }, Qt::QueuedConnection);
    }
    return QDialog::event(e);
}

// Can also be called directly: setting the flag stops a later activation event from queuing a
// call, and the Activated check ends a call that was already queued. repaint draws at once instead
// of waiting for the event loop, so the window is visible before the session's steps begin.
void frmDCRipple::Form_Activate()
{
    mActivationPosted = true;
    if (mSession.Activated()) return;
    repaint();
    mSession.Activate();
    CloseIfAsked();
}

// A refused click ends here with nothing started. The close check waits until Start has returned,
// so the window is not closed from inside the run's own call.
void frmDCRipple::cmdStart_Click()
{
    if (!mStartGate->Admit()) return;
    mSession.Start();
    CloseIfAsked();
}

// The button is disabled for the length of the call, so if events are processed meanwhile, a
// second click cannot enter Abort again.
void frmDCRipple::cmdAbort_Click()
{
    cmdAbort->setEnabled(false);
    mSession.Abort();
    cmdAbort->setEnabled(true);
}

void frmDCRipple::optCategory_Click(int index)
{
    // Only the AMD24 window's category has an effect: the level captions; the ticks stay.
    if (Profile().kind != RippleKind::Amd24) return;
    // Category 2, for example, changes the captions to 32.0 Vdc and 18.5 Vdc.
    for (int i = 0; i < 2; ++i) chkDCLevel[size_t(i)]->setText(AmdLevelCaption(index, i));
}

// close() goes through closeEvent, so the session's QueryUnload still has the last word.
void frmDCRipple::CloseIfAsked()
{
    if (mSession.CloseAfterRun()) close();
}

// For a visible dialog QDialog::closeEvent calls the virtual reject, which asks QueryUnload again.
// One close can therefore ask more than once, and a later refusal also keeps the window open.
void frmDCRipple::closeEvent(QCloseEvent* e)
{
    if (!mSession.QueryUnload()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape reaches a QDialog through reject, so without this check the key would end the dialog even
// when the session refuses.
void frmDCRipple::reject()
{
    if (!mSession.QueryUnload()) return;
    QDialog::reject();
}

QString frmDCRipple::StatusText() const { return StatusBar1->currentMessage(); }

// ---- RippleView.

void frmDCRipple::ShowStatus(const QString& text)
{
    // The window is modal: the way back to a lost source closes it first.
    const QString shown = isModal() ? WayBackFromModalWindow(text) : text;
    StatusBar1->showMessage(shown);
    // The signal carries the text as shown, including the change made for a modal window, so
    // listeners and StatusText() agree.
    Q_EMIT StatusChanged(shown);
}

void frmDCRipple::ShowProgress(int value, int maximum, const QString& label)
{
    // QProgressBar shows a busy animation when its minimum and maximum are both 0, so the maximum
    // is held at 1 or more. The signal below still carries the maximum as it was given.
    pgbProgressTest->setRange(0, qMax(1, maximum));
    pgbProgressTest->setValue(value);
    lblProgressTest->setText(label);
    Q_EMIT ProgressChanged(value, maximum);
}

// Only the value 1 of gOutputOn counts as on. The button for the present state is coloured and
// disabled, which leaves just the button that would change it.
void frmDCRipple::ShowOutputState()
{
    const bool on = gOutputOn == 1;
    cmdOutputOn->setEnabled(!on);
    cmdOutputOn->setStyleSheet(on ? QLatin1String(kRed) : QString());
    cmdOutputOff->setEnabled(on);
    cmdOutputOff->setStyleSheet(on ? QString() : QLatin1String(kGreen));
    UpdateOutputIndicator(this);
}

// Locks the nominal, category and level choices together with Start, since they all sit in
// fraSettings. The phase boxes are in another group and are not affected.
void frmDCRipple::SetStartEnabled(bool enabled)
{
    cmdStart->setEnabled(enabled);
    fraSettings->setEnabled(enabled);
}

void frmDCRipple::MarkLevel(int level, bool running)
{
    // A level outside 0 and 1 is ignored here, while LevelTicked clamps it: level 2 marks nothing
    // but reads the second box.
    if (level < 0 || level > 1) return;
    chkDCLevel[size_t(level)]->setStyleSheet(running ? QLatin1String(kCyan) : QString());
}

// Reads the boxes at the moment of the call. Ticked and enabled are kept apart because
// RippleListCommands sets an unticked phase to fixed mode but skips a disabled one. isEnabled is
// also false while the phase group or the window is disabled.
std::array<RipplePhase, 3> frmDCRipple::Phases() const
{
    std::array<RipplePhase, 3> out;
    for (int i = 0; i < 3; ++i) out[size_t(i)] = {chkPhase[size_t(i)]->isChecked(), chkPhase[size_t(i)]->isEnabled()};
    return out;
}

int frmDCRipple::Nominal() const { return optVDCNom[1]->isChecked() ? 1 : 0; }

// Falls back to 0 when no button is checked, so the result is a valid index in every case.
int frmDCRipple::Category() const
{
    for (int i = 0; i < 3; ++i)
        if (optCategory[size_t(i)]->isChecked()) return i;
    return 0;
}

bool frmDCRipple::LevelTicked(int level) const { return chkDCLevel[size_t(qBound(0, level, 1))]->isChecked(); }
