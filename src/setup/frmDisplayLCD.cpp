/*
 * Runs the tool window for the source's LCD: it reads lines, state and mode from the source, sends
 * changes back as commands, flashes the display on a timer and keeps the lines in text files.
 * OpenDisplayLCD reuses one window through gDisplayWindow and runs Form_Load on a new one before
 * showing it; becoming active then leads through changeEvent to Form_Activate, which asks for
 * state and mode. State and mode buttons send their command whenever the selection changes, even
 * from code, whereas edited text waits for Update. The flash phase sits in the global gDisplayLcd,
 * so it outlasts the window.
 */
#include "setup/frmDisplayLCD.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "setup/dialogparts.h"
#include "setup/state.h"
#include "platform/events/windowlifetime.h"
#include "platform/system/programfonts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Turns null by itself when the window is deleted, which WA_DeleteOnClose does on closing, so
// users of it must test for null.
QPointer<frmDisplayLCD> gDisplayWindow;

const QString kTextFilter = QStringLiteral("Text Files (*.txt)|*.TXT|All Files (*.*)|*.*");
// Time between two ticks, and a tick sends either on or off: a full cycle takes 1400 ms.
constexpr int kFlashIntervalMs = 700;   // program clock

} // namespace

frmDisplayLCD::frmDisplayLCD(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDisplayLCD"));
    setWindowTitle(QStringLiteral("LCD Display Subsystem"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    Build();
    // A new window takes the pointer over from one that is still closing; the old one's deletion
    // then no longer clears it.
    gDisplayWindow = this;
    // The program's end stops the flashing as the close box does (the display window on again).
    mRunRegistration = RunRegistration(this, RunKind::TimerSteps, [this] { return Flashing(); }, [this] { cmdFlash_Click(); });
}

frmDisplayLCD::~frmDisplayLCD() = default;

void frmDisplayLCD::Build()
{
    auto* root = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    QMenu* mnuFile = bar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFNew = mnuFile->addAction(QStringLiteral("&New"));
    mnuFNew->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    mnuFOpen = mnuFile->addAction(QStringLiteral("&Open..."));
    mnuFOpen->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    mnuFSave = mnuFile->addAction(QStringLiteral("&Save"));
    mnuFSave->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    mnuFSAs = mnuFile->addAction(QStringLiteral("Save &As..."));
    mnuFile->addSeparator();
    mnuFExit = mnuFile->addAction(QStringLiteral("E&xit"));
    root->setMenuBar(bar);

    auto* top = new QHBoxLayout;
    fraDispState = new QGroupBox(QStringLiteral("State:"), this);
    auto* st = new QVBoxLayout(fraDispState);
    optDispState[0] = new QRadioButton(QStringLiteral("Off"), fraDispState);
    optDispState[1] = new QRadioButton(QStringLiteral("On"), fraDispState);
    for (QRadioButton* b : optDispState) st->addWidget(b);
    st->addStretch();
    // Checked before the toggled connections below exist, so building the window sends no command.
    // The same goes for the mode button.
    optDispState[1]->setChecked(true);
    fraDispMode = new QGroupBox(QStringLiteral("Display Mode:"), this);
    auto* md = new QVBoxLayout(fraDispMode);
    optDispMode[0] = new QRadioButton(QStringLiteral("Normal"), fraDispMode);
    optDispMode[1] = new QRadioButton(QStringLiteral("User Text"), fraDispMode);
    optDispMode[2] = new QRadioButton(QStringLiteral("Measurement 1"), fraDispMode);
    for (QRadioButton* b : optDispMode) md->addWidget(b);
    optDispMode[0]->setChecked(true);
    auto* buttons = new QVBoxLayout;
    cmdUpdate = new QPushButton(QStringLiteral("Update"), this);
    // Matches the Normal mode chosen above; optDispMode_Click enables it together with the text
    // group when User Text is selected.
    cmdUpdate->setEnabled(false);
    cmdFlash = new QPushButton(QStringLiteral("Flash"), this);
    for (QPushButton* b : {cmdUpdate, cmdFlash}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    top->addWidget(fraDispState);
    top->addWidget(fraDispMode);
    top->addStretch();
    top->addLayout(buttons);
    root->addLayout(top);

    fraDispText = new QGroupBox(QStringLiteral("User Text:"), this);
    fraDispText->setEnabled(false);
    auto* g = new QGridLayout(fraDispText);
    QFont mono(ProgramFontFamily(QStringLiteral("Courier New")));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSizeF(8.25);
    for (int i = 0; i < kDisplayLines; ++i) {
        lblLine[size_t(i)] = new QLabel(QStringLiteral("Line %1:").arg(i + 1), fraDispText);
        auto* e = new QLineEdit(fraDispText);
        e->setObjectName(QStringLiteral("txtLine%1").arg(i));
        // The limit also applies to setText, so a longer line from a file or from the source is
        // cut to this length.
        e->setMaxLength(kDisplayLineLength);
        e->setFont(mono);
        // Room for the 40 columns of the display.
        e->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QString(kDisplayLineLength + 2, QLatin1Char('W'))) + 8);
        txtLine[size_t(i)] = e;
        g->addWidget(lblLine[size_t(i)], i, 0);
        g->addWidget(e, i, 1);
    }
    root->addWidget(fraDispText);

    tmrFlashDisplay = new QTimer(this);
    tmrFlashDisplay->setSingleShot(false);

    // Option buttons: on-change (selecting one from code sends its command, as a click does).
    for (int i = 0; i < 2; ++i)
        connect(optDispState[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // Both buttons of a change emit toggled; acting on the one coming on gives one
            // command. Clicking the button already selected sends nothing.
            if (on) RunTrapped("optDispState_Click", [this, i] { optDispState_Click(i); });
        });
    for (int i = 0; i < 3; ++i)
        connect(optDispMode[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) RunTrapped("optDispMode_Click", [this, i] { optDispMode_Click(i); });
        });
    // Buttons and menu items: user only.
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { RunTrapped("cmdUpdate_Click", [this] { cmdUpdate_Click(); }); });
    connect(cmdFlash, &QPushButton::clicked, this, [this] { RunTrapped("cmdFlash_Click", [this] { cmdFlash_Click(); }); });
    connect(tmrFlashDisplay, &QTimer::timeout, this, [this] { RunTrapped("tmrFlashDisplay_Timer", [this] { tmrFlashDisplay_Timer(); }); });
    connect(mnuFNew, &QAction::triggered, this, [this] { RunTrapped("mnuFNew_Click", [this] { mnuFNew_Click(); }); });
    connect(mnuFOpen, &QAction::triggered, this, [this] { RunTrapped("mnuFOpen_Click", [this] { mnuFOpen_Click(); }); });
    connect(mnuFSave, &QAction::triggered, this, [this] { RunTrapped("mnuFSave_Click", [this] { mnuFSave_Click(); }); });
    connect(mnuFSAs, &QAction::triggered, this, [this] { RunTrapped("mnuFSAs_Click", [this] { mnuFSAs_Click(); }); });
    // Goes through close() so that closeEvent can stop the flashing first.
    connect(mnuFExit, &QAction::triggered, this, [this] { close(); });
    adjustSize();
    setFixedSize(sizeHint());
}

void frmDisplayLCD::Form_Load()
{
    mFileName.clear();
    try {
        // A reply that yields no line leaves its box as it was. An exception ends the loop: lines
        // already read stay, the later ones are not asked for, and after the message the window
        // still opens.
        for (int n = 1; n <= kDisplayLines; ++n) {
            // The query carries no line number, so the locate command has to come directly before
            // it.
            SendCommandNoCheck(0, DisplayLocateCommand(n));
            if (const auto line = DisplayLineFromReply(AskSource(0, QStringLiteral("disp:text?"), 2).AsItCame()))
                txtLine[size_t(n - 1)]->setText(*line);
        }
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
    }
    tmrFlashDisplay->stop();
    tmrFlashDisplay->setInterval(int(Clock::ToRealMs(kFlashIntervalMs)));
}

void frmDisplayLCD::Form_Activate()
{
    // mActivating stops a nested activation, should one arrive during the queries or the message
    // box, from asking everything again.
    if (!SourceConnected() || mActivating) return;
    mActivating = true;
    try {
        const int state = DisplayStateFromReply(AskSource(0, QStringLiteral("disp:wind:stat?"), 2).State());
        // If the source reports a state other than the one shown, this fires toggled and the
        // command for that same state goes back to it; if the button is already checked nothing is
        // sent. The value is an index, so it must be 0 or 1, and the mode below 0 to 2.
        optDispState[size_t(state)]->setChecked(true);
        const int mode = DisplayModeFromReply(AskSource(0, QStringLiteral("disp:mode?"), 2).State());
        optDispMode[size_t(mode)]->setChecked(true);
        // Follows the source's answer even when the mode button was already checked and
        // optDispMode_Click therefore did not run.
        fraDispText->setEnabled(mode == 1);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
    }
    mActivating = false;
}

void frmDisplayLCD::optDispState_Click(int Index) { SendCommandNoCheck(0, DisplayStateCommand(Index)); }

// Mode 1, User Text, is the one in which the lines can be edited and sent.
void frmDisplayLCD::optDispMode_Click(int Index)
{
    SendCommandNoCheck(0, DisplayModeCommand(Index));
    fraDispText->setEnabled(Index == 1);
    cmdUpdate->setEnabled(Index == 1);
}

void frmDisplayLCD::cmdUpdate_Click()
{
    // Blank boxes are sent too. Display lines count from 1, the array from 0.
    for (int n = 1; n <= kDisplayLines; ++n) SendCommandNoCheck(0, DisplayLineCommand(n, txtLine[size_t(n - 1)]->text()));
}

bool frmDisplayLCD::Flashing() const { return tmrFlashDisplay->isActive(); }

// Starts or stops, depending on the timer. Callers that want to stop, such as closeEvent, must
// test Flashing() first, or they would start it.
void frmDisplayLCD::cmdFlash_Click()
{
    if (!Flashing()) {
        // Worked out again at every start, so a change in the program clock's rate since Form_Load
        // is taken in.
        tmrFlashDisplay->setInterval(int(Clock::ToRealMs(kFlashIntervalMs)));
        tmrFlashDisplay->start();
        cmdFlash->setText(QStringLiteral("Stop"));
        return;
    }
    // The timer stops before the on command goes out, so no later tick can switch the display off
    // again.
    tmrFlashDisplay->stop();
    SendCommandNoCheck(0, DisplayStateCommand(1));
    cmdFlash->setText(QStringLiteral("Flash"));
}

void frmDisplayLCD::tmrFlashDisplay_Timer()
{
    // FlashOn remembers what the last tick sent, and stopping does not reset it. Stopped after an
    // off tick it stays 0 although the display is on again, so the next start first sends on and
    // the display goes dark at the second tick, 1400 ms in.
    if (gDisplayLcd.FlashOn != 0) {
        SendCommandNoCheck(0, DisplayStateCommand(0));
        gDisplayLcd.FlashOn = 0;
    } else {
        SendCommandNoCheck(0, DisplayStateCommand(1));
        gDisplayLcd.FlashOn = 1;
    }
}

DisplayText frmDisplayLCD::Lines() const
{
    DisplayText lines;
    for (int i = 0; i < kDisplayLines; ++i) lines[size_t(i)] = txtLine[size_t(i)]->text();
    return lines;
}

// Fills the boxes without sending anything; the source gets the texts with Update.
void frmDisplayLCD::SetLines(const DisplayText& lines)
{
    for (int i = 0; i < kDisplayLines; ++i) txtLine[size_t(i)]->setText(lines[size_t(i)]);
}

void frmDisplayLCD::mnuFNew_Click()
{
    // The second button, No, is the default, so a hasty Enter keeps the entries.
    const int answer = MsgBox(QStringLiteral("This action will delete all entries.\r\nAre you sure you want to proceed?"),
                              vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
    if (answer != vbYes) return;
    SetLines({});
    // With the name forgotten, the next Save asks for one instead of overwriting the earlier file.
    mFileName.clear();
}

// Gives no value when the dialog is cancelled or the path is empty, and callers then stop without
// a message. The dialog starts in the folder of the current file, if there is one.
std::optional<QString> frmDisplayLCD::AskPath(bool save)
{
    FileDialogRequest r;
    r.kind = save ? FileDialogKind::Save : FileDialogKind::Open;
    r.title = save ? QStringLiteral("Save Text File As...") : QStringLiteral("Open Text File...");
    r.filter = kTextFilter;
    r.overwritePrompt = false;   // the window asks itself
    if (!mFileName.isEmpty()) r.initialDir = QFileInfo(mFileName).absolutePath();
    const auto path = ShowFileDialog(r);
    if (!path || path->isEmpty()) return std::nullopt;
    // The name can differ from the one picked, so mnuFSAs_Click tests this final path for an
    // existing file.
    return WithTextExtension(*path);
}

void frmDisplayLCD::mnuFOpen_Click()
{
    const auto path = AskPath(false);
    if (!path) return;
    // Reading goes into a copy, so a failed read leaves the boxes and mFileName untouched.
    DisplayText lines = Lines();
    QString error;
    if (!ReadDisplayFile(*path, lines, &error)) {
        MsgBox(error, vbInformation, gAppTitle);
        return;
    }
    SetLines(lines);
    mFileName = *path;
}

void frmDisplayLCD::SaveTo(const QString& path)
{
    QString error;
    if (!WriteDisplayFile(path, Lines(), &error)) {
        MsgBox(error, vbInformation, gAppTitle);
        return;
    }
    // Set after a successful write: a failed Save As keeps the former name for the next Save.
    mFileName = path;
}

void frmDisplayLCD::mnuFSave_Click()
{
    // A known file is overwritten without a question; the question belongs to Save As.
    if (mFileName.isEmpty()) return mnuFSAs_Click();
    SaveTo(mFileName);
}

void frmDisplayLCD::mnuFSAs_Click()
{
    const auto path = AskPath(true);
    if (!path) return;
    if (QFileInfo::exists(*path)
        && MsgBox(QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"),
                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return;
    SaveTo(*path);
}

void frmDisplayLCD::closeEvent(QCloseEvent* event)
{
    // Closing while flashing stops the flashing with the display window on.
    if (Flashing()) cmdFlash_Click();
    QWidget::closeEvent(event);
}

void frmDisplayLCD::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Arrives on gaining and on losing activation; isActiveWindow tells the two apart.
    if (event->type() != QEvent::ActivationChange) return;
    if (!isActiveWindow()) {
        // A box or dialog of this window takes the focus: coming back from it is no new activation.
        mLeftForDialog = QApplication::activeModalWidget() != nullptr;
        return;
    }
    // When a message box opens, the window is left with a modal widget active, so the flag is set;
    // coming back clears it and skips the queries. Leaving for another program finds no modal
    // widget, and the return asks the source again.
    if (mLeftForDialog) {
        mLeftForDialog = false;
        return;
    }
    Form_Activate();
}

namespace Forms {
::frmDisplayLCD* frmDisplayLCDLoaded() { return gDisplayWindow.data(); }
} // namespace Forms

void OpenDisplayLCD(QWidget* owner, bool hide)
{
    frmDisplayLCD* w = gDisplayWindow.data();
    // Hiding does not close: the texts stay, and a running flash goes on. With no window there is
    // nothing to do, and none is made.
    if (hide) {
        if (w) w->hide();
        return;
    }
    // A window already on its way to deletion is not reused.
    if (!w || WindowGoing(w)) {
        w = new frmDisplayLCD(owner);
        // Runs once per window, so showing a hidden one again keeps its texts rather than reading
        // the lines anew.
        w->Form_Load();
    }
    w->show();
    w->raise();
    w->activateWindow();
}
