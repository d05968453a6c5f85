/*
 * Lets the operator set up, run, save and reload a voltage or frequency modulation of the source.
 * Each mode has a record in Settings and a frame of boxes: ShowModulationSettings copies record to
 * boxes and GetModulationEntries copies boxes to record, so the boxes must be read before a run or
 * a save. Start checks the entries and hands a copy to RunModulation, which reports back through
 * hooks. AbortFlag is the shared request to stop, and a close during a run is put off until the
 * run has returned. Closing otherwise resets the source if it is connected and offers to save
 * changes.
 */
#include "waveforms/frmModulation.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "waveforms/formplacement.h"
#include "waveforms/modulation_run.h"
#include "platform/system/programfonts.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>

using namespace wavewin;

namespace {

// Pairs of description and pattern, all separated by vertical bars.
const QString kModFilter = QStringLiteral("Modulation Tests (*.mod)|*.mod|All Files (*.*)|*.*");
constexpr int kModulationHelpTopic = 900;

// Frames' place when the window loads (both at the same place: the tab decides which shows).
constexpr int kFrameLeft = 1200, kFrameTop = 600, kModulationFrameWidth = 2775, kModulationFrameHeight = 1692;

QLabel* Label(const QString& text, QWidget* parent, int left, int top, int width, Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = Place(new QLabel(text, parent), left, top, width, 285);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

QString ErrorText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

} // namespace

// The order of the steps matters. BuildMenus needs the layout made by Build, LoadFormResources
// goes over the finished widgets, whose menu texts are still plain numbers, and Form_Load writes
// to boxes that must already exist.
frmModulation::frmModulation(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmModulation"));
    setWindowTitle(QStringLiteral("Modulation Control"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(ProgramFontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(8.25);
    setFont(font);
    Build();
    BuildMenus();
    LoadFormResources(this);
    Form_Load();
    // The program's end aborts a run as the close box does (the source back in fixed mode as the run
    // ends); the window stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRunning; }, [this] { AbortFlag = true; });
    // The gate's messages appear in this window's status bar, so it is created after Build has
    // made that bar.
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatus(text); });
}

// Makes the boxes and labels of one mode, with m used as the index into each of the paired arrays.
// The group box has no parent yet: Build assigns it, and Form_Load gives it its place.
void frmModulation::BuildFrame(int m)
{
    const bool v = m == ModVoltage;
    auto* f = new QGroupBox(v ? QStringLiteral("Voltage Modulation:") : QStringLiteral("Frequency Modulation:"));
    fraModMode[size_t(m)] = f;
    f->setObjectName(QStringLiteral("fraModMode%1").arg(m));
    auto box = [f](const char* text, const QString& tip, int top) {
        auto* t = Place(new QLineEdit(QString::fromLatin1(text), f), 1095, top, 780, 315);
        t->setAlignment(Qt::AlignRight);
        t->setToolTip(tip);
        return t;
    };
    // Tops of the four rows, 330 units apart. The labels sit 15 units lower to line up with the
    // text in the boxes.
    const int rows[] = {270, 600, 930, 1260};
    txtVnom[size_t(m)] = box("0.0", v ? QStringLiteral("Set nominal value in Vrms") : QStringLiteral("Set nominal frequency"), rows[0]);
    txtModDepth[size_t(m)] = box("0.0", v ? QStringLiteral("Modulation depth in Vrms") : QStringLiteral("Modulation depth in Hz"), rows[1]);
    txtModFreq[size_t(m)] = box("10.0", v ? QStringLiteral("Modulation frequency (0.01 - 500)")
                                          : QStringLiteral("Modulation frequency (0.01 - 10)"), rows[2]);
    txtRunTime[size_t(m)] = box("60", QStringLiteral("Run time in seconds (1 - 32000)"), rows[3]);
    const auto right = Qt::AlignRight;
    lblVnom[size_t(m)] = Label(v ? QStringLiteral("V Average:") : QStringLiteral("F Average:"), f, 45, rows[0] + 15, 1005, right);
    lblModDepth[size_t(m)] = Label(QStringLiteral("Mod Depth:"), f, 45, rows[1] + 15, 1005, right);
    lblModFreq[size_t(m)] = Label(QStringLiteral("Rep Rate:"), f, 45, rows[2] + 15, 1005, right);
    lblRunTime[size_t(m)] = Label(QStringLiteral("Run time:"), f, 45, rows[3] + 15, 1005, right);
    lblVDim[size_t(m)] = Label(v ? QStringLiteral("Vrms") : QStringLiteral("Hz"), f, 1920, rows[0] + 15, 810);
    lblModDim[size_t(m)] = Label(v ? QStringLiteral("± Vrms") : QStringLiteral("± Hz"), f, 1920, rows[1] + 15, 810);
    lblFDim[size_t(m)] = Label(QStringLiteral("Hz"), f, 1920, rows[2] + 15, 810);
    lblSecs[size_t(m)] = Label(QStringLiteral("Secs."), f, 1920, rows[3] + 15, 810);
    // The filter brings Enter and the loss of focus to eventFilter, which passes them to
    // EntryDone. A box without it would not be normalised when the operator leaves it.
    for (QLineEdit* t : {txtVnom[size_t(m)], txtModDepth[size_t(m)], txtModFreq[size_t(m)], txtRunTime[size_t(m)]})
        t->installEventFilter(this);
}

void frmModulation::Build()
{
    auto* client = new QWidget;
    client->setFixedSize(Px(5520), Px(2820));

    tabModulation = Place(new QTabBar(client), 120, 120, 3855, 390);
    tabModulation->setObjectName(QStringLiteral("tabModulation"));
    tabModulation->setDrawBase(false);
    tabModulation->addTab(QStringLiteral("Voltage"));
    tabModulation->addTab(QStringLiteral("Frequency"));
    tabModulation->setTabToolTip(0, QStringLiteral("Set voltage modulation parameters"));
    tabModulation->setTabToolTip(1, QStringLiteral("Set frequency modulation parameters"));
    // Every change of the selected tab (click or arrow key) shows its frame.
    connect(tabModulation, &QTabBar::currentChanged, this, [this](int) { tabModulation_Click(); });

    for (int m = 0; m < 2; ++m) {
        BuildFrame(m);
        fraModMode[size_t(m)]->setParent(client);
    }

    fraPhase = Place(new QGroupBox(QStringLiteral("Ph&ase:"), client), 120, kFrameTop, 975, kModulationFrameHeight);
    fraPhase->setObjectName(QStringLiteral("fraPhase"));
    static const char* const phases[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        chkPhase[size_t(i)] = Place(new QCheckBox(QString::fromLatin1(phases[i]), fraPhase), 240, 330 + 390 * i, 600, 285);
        chkPhase[size_t(i)]->setToolTip(QStringLiteral("Select phase(s) to modulate"));
        chkPhase[size_t(i)]->setObjectName(QStringLiteral("chkPhase%1").arg(i));
        NamePhaseButton(chkPhase[size_t(i)]);
    }

    cmdStart = Place(new QPushButton(QStringLiteral("&Start"), client), 4200, 660, 1200, 375);
    cmdStart->setToolTip(QStringLiteral("Start modulation"));
    cmdAbort = Place(new QPushButton(QStringLiteral("&Abort"), client), 4200, 1140, 1200, 375);
    cmdAbort->setToolTip(QStringLiteral("Abort modulation in progress"));
    // Push buttons in a QDialog are auto-default, so Enter could press Start. Here Enter is meant
    // to finish an entry.
    for (QPushButton* b : {cmdStart, cmdAbort}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });

    imgOutput = Place(new QLabel(client), 4200, 1800, 240, 240);
    imgOutput->setObjectName(QStringLiteral("imgOutput"));
    imgOutput->setPixmap(OutputIndicatorLamp());
    lblOutput = Place(new QLabel(QStringLiteral("Output ON"), client), 4500, 1800, 1000, 255);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));

    ProgressBar1 = Place(new QProgressBar(client), 120, 2430, 5280, 270);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // A range of 0 to 1 at value 0 shows an empty bar. With both limits at 0, QProgressBar would
    // show its moving busy display instead.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    StatusBar1 = new WrappingStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(client);
    top->addWidget(StatusBar1);
    // The dialog is held at the size its layout asks for, so it cannot be resized by hand and
    // follows a change in the height of the status bar.
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void frmModulation::BuildMenus()
{
    menuBar = new QMenuBar(this);
    // layout() is the one Build installed; before that it would be null.
    layout()->setMenuBar(menuBar);
    mnuFile = menuBar->addMenu(QStringLiteral("1000"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    // Adds one entry to the File menu. The number becomes its text, the name its object name, and
    // the member function is called on this window when the entry is triggered.
    auto item = [this](const char* name, int id, void (frmModulation::*handler)()) {
        QAction* a = mnuFile->addAction(QString::number(id));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    mnuFNew = item("mnuFNew", 1001, &frmModulation::mnuFNew_Click);
    mnuFOpen = item("mnuFOpen", 1002, &frmModulation::mnuFOpen_Click);
    mnuFSave = item("mnuFSave", 1004, &frmModulation::mnuFSave_Click);
    mnuFSAs = item("mnuFSAs", 1005, &frmModulation::mnuFSAs_Click);
    mnuFile->addSeparator();
    mnuFExit = item("mnuFExit", 1012, &frmModulation::mnuFExit_Click);
    mnuHelp = menuBar->addAction(QStringLiteral("1090"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    connect(mnuHelp, &QAction::triggered, this, [this] { mnuHelp_Click(); });
}

void frmModulation::Form_Load()
{
    try {
        // Both frames get the same rectangle, so exactly one may be visible at a time;
        // tabModulation_Click keeps to this later.
        for (QGroupBox* f : fraModMode) Place(f, kFrameLeft, kFrameTop, kModulationFrameWidth, kModulationFrameHeight);
        fraModMode[0]->setHidden(false);
        fraModMode[1]->setHidden(true);
        SetModulationDefaults(ModVoltage);
        SetModulationDefaults(ModFrequency);
        Mode = ModVoltage;
        AbortFlag = false;
        Changed = false;
        FileName.clear();
        // In DC mode only the voltage units change and the frequency tab is locked. As the tabs
        // then cannot be switched, Mode stays at ModVoltage as set above.
        const bool dc = gOutputMode == ModeDc;
        lblVDim[0]->setText(dc ? QStringLiteral("Vdc") : QStringLiteral("Vrms"));
        lblModDim[0]->setText(dc ? QStringLiteral("± Vdc") : QStringLiteral("± Vrms"));
        tabModulation->setEnabled(!dc);
        tabModulation->setTabText(1, dc ? QStringLiteral("[Freq n/a in DC mode]") : QStringLiteral("Frequency"));
        // Phases can be chosen only in three-phase mode, and B not on a split-phase model. The
        // ticks themselves are set just below by ShowModulationSettings from the record's
        // PhaseSelection. A disabled box that is ticked still counts when the entries are read.
        if (gPhaseMode == PhaseThree) {
            fraPhase->setEnabled(true);
            chkPhase[1]->setEnabled(!IsSplitPhase(gModelIndex));
        } else {
            fraPhase->setEnabled(false);
            chkPhase[0]->setChecked(true);
        }
        ShowModulationSettings(ModVoltage);
        ShowModulationSettings(ModFrequency);
        UpdateOutputIndicator(this);
    } catch (const std::exception& e) {
        MsgBox(ErrorText(e), vbCritical, gAppTitle);
    }
}

void frmModulation::SetStatus(const QString& text)
{
    StatusBar1->showMessage(text);
    // Paints at once instead of waiting for the event loop, so a message is visible even if the
    // caller goes straight on with lengthy work.
    StatusBar1->repaint();
}

QString frmModulation::StatusText() const { return StatusBar1->currentMessage(); }

// ---- Records and boxes ----------------------------------------------------------------------------------------

void frmModulation::SetModulationDefaults(int mode)
{
    // The context is taken afresh on each call, so the defaults follow the program's state at that
    // moment and not at the time the window was opened.
    Settings[size_t(mode)] = ModulationDefaults(mode, ModulationContextFromProgramState());
}

// Copies a record to its boxes. Setting the text from code does not go through EntryDone, so
// Changed keeps its value; New and Open rely on this when they clear it first.
void frmModulation::ShowModulationSettings(int mode)
{
    const ModulationSettings& s = Settings[size_t(mode)];
    const ModulationTexts t = ModulationEntryTexts(s);
    txtVnom[size_t(mode)]->setText(t.average);
    txtModDepth[size_t(mode)]->setText(t.depth);
    txtModFreq[size_t(mode)]->setText(t.rate);
    txtRunTime[size_t(mode)]->setText(t.runTime);
    // Bit i stands for phase i: a PhaseSelection of 5 (binary 101) ticks A and C and clears B. The
    // phase boxes belong to the voltage mode alone, so showing the frequency record must not touch
    // them.
    if (mode == ModVoltage)
        for (int i = 0; i < 3; ++i) chkPhase[size_t(i)]->setChecked((s.PhaseSelection >> i) & 1);
}

// Copies the boxes of one mode to its record; the other mode's record is left as it is.
void frmModulation::GetModulationEntries(int mode)
{
    ModulationSettings& s = Settings[size_t(mode)];
    ReadModulationEntries(s, {txtVnom[size_t(mode)]->text(), txtModDepth[size_t(mode)]->text(),
                              txtModFreq[size_t(mode)]->text(), txtRunTime[size_t(mode)]->text()});
    if (mode == ModVoltage) {
        // The reverse of ShowModulationSettings: A counts 1, B 2 and C 4, so A and C give 5. With
        // no box ticked the result is 0, which cmdStart_Click refuses.
        int bits = 0;
        for (int i = 0; i < 3; ++i)
            if (chkPhase[size_t(i)]->isChecked()) bits += 1 << i;
        s.PhaseSelection = int16_t(bits);
    }
}

void frmModulation::NormalizeDepthEntry(int mode)
{
    // The leading :: is needed because the member of the same name hides the free function;
    // without it the call would look for a member taking a QString. The same holds for the two
    // methods below.
    txtModDepth[size_t(mode)]->setText(::NormalizeDepthEntry(txtModDepth[size_t(mode)]->text()));
    Changed = true;
}

void frmModulation::NormalizeRepRateEntry(int mode)
{
    txtModFreq[size_t(mode)]->setText(::NormalizeRepRateEntry(txtModFreq[size_t(mode)]->text()));
    Changed = true;
}

void frmModulation::NormalizeRunTimeEntry(int mode)
{
    txtRunTime[size_t(mode)]->setText(::NormalizeRunTimeEntry(txtRunTime[size_t(mode)]->text()));
    Changed = true;
}

// Finishes an entry after Enter or on leaving the box, finding the mode by comparing pointers. The
// average is not rewritten, only marked as changed.
void frmModulation::EntryDone(QLineEdit* box)
{
    for (int m = 0; m < 2; ++m) {
        if (box == txtModDepth[size_t(m)]) NormalizeDepthEntry(m);
        else if (box == txtModFreq[size_t(m)]) NormalizeRepRateEntry(m);
        else if (box == txtRunTime[size_t(m)]) NormalizeRunTimeEntry(m);
        else if (box == txtVnom[size_t(m)]) Changed = true;
    }
}

bool frmModulation::event(QEvent* event)
{
    // The output may have been switched elsewhere while another window was active, so the
    // indicator is refreshed whenever this one comes to the front.
    if (event->type() == QEvent::WindowActivate) UpdateOutputIndicator(this);
    return QDialog::event(event);
}

bool frmModulation::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EntryDone(box);
            // Returning true stops the key here, so the dialog does not act on Enter as well.
            return true;
        }
    } else if (box && event->type() == QEvent::FocusOut) {
        // Leaving the box, not the window (another window taking the focus leaves the entry as it is).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) EntryDone(box);
    }
    // A loss of focus is passed on after EntryDone, because the box must still handle the event
    // itself.
    return QDialog::eventFilter(watched, event);
}

// ---- Tab, Start and Abort ------------------------------------------------------------------------------------

void frmModulation::tabModulation_Click()
{
    for (QGroupBox* f : fraModMode) f->setHidden(true);
    // Any index other than 1 counts as voltage, including the -1 that QTabBar reports when no tab
    // is current.
    Mode = tabModulation->currentIndex() == 1 ? ModFrequency : ModVoltage;
    fraModMode[size_t(Mode)]->setHidden(false);
    fraPhase->setHidden(Mode != ModVoltage);
}

// Runs the modulation from start to finish within this one call. Events handled meanwhile can
// reach the other handlers, hence the checks against a second start and the flags with which Abort
// and closing make themselves known.
void frmModulation::cmdStart_Click()
{
    if (mRunning || !mStartGate->Admit()) return;
    cmdStart->setEnabled(false);
    AbortFlag = false;
    try {
        // The mode is fixed here because the operator can change tabs, and with them Mode, while
        // the run is in progress.
        const int mode = Mode;
        // The normalisers rewrite the boxes, so they must come before GetModulationEntries for the
        // record to hold the corrected values.
        NormalizeDepthEntry(mode);
        NormalizeRepRateEntry(mode);
        GetModulationEntries(mode);
        // A copy, so that later changes to Settings, by opening a file for example, do not reach a
        // run in progress.
        const ModulationSettings s = Settings[size_t(mode)];
        const ModulationContext ctx = ModulationContextFromProgramState();
        QString reason;
        const bool ok = mode == ModFrequency ? CheckFrequencyEntries(s, ctx, reason) : CheckVoltageEntries(s, ctx, reason);
        if (!ok) {
            MsgBox(reason, vbInformation, gAppTitle);
            SetStatus(QStringLiteral("Modulation aborted, data entry conflict."));
            cmdStart->setEnabled(true);
            return;
        }
        // Phases matter only to voltage modulation; a frequency run goes ahead whatever the boxes
        // show.
        if (mode == ModVoltage && s.PhaseSelection == 0) {
            MsgBox(QStringLiteral("No phase was selected. Nothing to do.") + kCrLf + QStringLiteral("Please select at least one phase")
                       + kCrLf + QStringLiteral("to modulate. Run aborted."),
                   vbInformation, gAppTitle);
            SetStatus(QStringLiteral("Modulation aborted, no phase selected."));
            cmdStart->setEnabled(true);
            return;
        }
        // Set only after the checks, so the early returns above have just the button to restore.
        // From here on reject() postpones a close instead of carrying it out.
        mRunning = true;
        ModulationRunHooks hooks;
        hooks.outputClosed = [this] { UpdateOutputIndicator(this); };
        hooks.progressMaximum = [this](int maximum) { ProgressBar1->setRange(0, maximum); };
        // QProgressBar ignores a value outside its range. With a maximum of 60, a report of 61
        // would leave the bar where it was; limited to 60, it fills up.
        hooks.progress = [this](int value) { ProgressBar1->setValue(std::min(value, ProgressBar1->maximum())); };
        hooks.status = [this](const QString& text) { SetStatus(text); };
        hooks.errorMessage = [](const QString& text) { MsgBox(text, vbCritical, gAppTitle); };
        RunModulation(mode, s, ctx, AbortFlag, hooks);
    } catch (const std::exception& e) {
        MsgBox(ErrorText(e), vbInformation, gAppTitle);
    }
    // Placed after the catch so that it also happens when the run throws. It must come before the
    // pending close, since reject() would otherwise find mRunning still set and only postpone
    // again.
    mRunning = false;
    cmdStart->setEnabled(true);
    // A close asked for during the run happens now that the source is back in fixed mode.
    if (mClosePending) reject();
}

// Only raises the flag. cmdStart_Click does the tidying up once RunModulation has returned.
void frmModulation::cmdAbort_Click() { AbortFlag = true; }

// ---- Closing -------------------------------------------------------------------------------------------------

bool frmModulation::Form_QueryUnload()
{
    // Carries out the work due on closing: it stops and resets a connected source, then offers to
    // save. It does not hold the window open; after No, or a cancelled file dialog, closing goes
    // on.
    AbortFlag = true;
    try {
        if (SourceConnected()) {
            // The abort goes out first and is given time to take effect before the fixed modes are
            // restored.
            SendCommandNoCheck(0, QStringLiteral("abort"));
            Delay(500);
            ResetFixedModes(ModulationContextFromProgramState());
        }
        if (Changed && MsgBox(LoadResString(2044) + kCrLf + LoadResString(2045), vbYesNo | vbQuestion, gAppTitle) == vbYes)
            SaveAs();
    } catch (const std::exception& e) {
        MsgBox(ErrorText(e), vbInformation, gAppTitle);
    }
    return true;
}

// The close box, Escape and the Exit entry all arrive here. During a run the close is only noted,
// and cmdStart_Click calls this method again when the run is over.
void frmModulation::reject()
{
    if (mUnloaded) return;
    if (mRunning) {
        AbortFlag = true;
        mClosePending = true;
        return;
    }
    // Set before Form_QueryUnload, which waits and can open message boxes; a second close request
    // arriving in that time returns at the top.
    mUnloaded = true;
    Form_QueryUnload();
    gDialogResult = 0;
    QDialog::reject();
}

// ---- File menu ----------------------------------------------------------------------------------------------

QString frmModulation::ChooseFile(FileDialogKind kind, const QString& title) const
{
    FileDialogRequest req;
    req.kind = kind;
    req.title = title;
    req.filter = kModFilter;
    req.overwritePrompt = false;   // Save As asks itself
    // Without a file name yet the dialog starts at the program folder.
    const QFileInfo start(FileName.isEmpty() ? QDir(ProgramFolder()).filePath(QStringLiteral("*.mod")) : FileName);
    // With no file yet, this gives the program folder as the start and "*.mod" as the proposed
    // name. Otherwise the current file's folder and name are offered.
    req.initialDir = start.absolutePath();
    req.defaultName = start.fileName();
    const std::optional<QString> chosen = ShowFileDialog(req);
    // An empty result means the operator cancelled, and both callers then return without changing
    // anything.
    if (!chosen || chosen->isEmpty()) return {};
    return WithModExtension(*chosen);
}

bool frmModulation::Save_To_IniFile(const QString& path)
{
    // Both records are refreshed from the boxes, since the file holds both modes and the boxes may
    // contain text not yet copied.
    GetModulationEntries(ModVoltage);
    GetModulationEntries(ModFrequency);
    QString error;
    if (!SaveModulationFile(path, Settings, &error)) {
        MsgBox(error + kCrLf + QStringLiteral("Error in module frmModulation - Save_To_IniFile"), vbCritical, gAppTitle);
        return false;
    }
    // Cleared only after a successful save, so that closing after a failure still offers to save.
    Changed = false;
    return true;
}

bool frmModulation::ReadFromIniFile(const QString& path)
{
    QString error;
    if (!ReadModulationFile(path, Settings, &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    return true;
}

void frmModulation::mnuFNew_Click()
{
    // No is the default button, so a hasty Enter does not discard the settings.
    if (MsgBox(QStringLiteral("This operation will erase all settings.") + kCrLf + QStringLiteral("Are you sure you want to continue ?"),
               vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return;
    Changed = false;
    FileName.clear();
    for (int m = 0; m < 2; ++m) {
        SetModulationDefaults(m);
        ShowModulationSettings(m);
    }
}

void frmModulation::mnuFOpen_Click()
{
    try {
        const QString name = ChooseFile(FileDialogKind::Open, QStringLiteral("Open Modulation Test File..."));
        if (name.isEmpty()) return;
        if (!IsModFileName(name)) {
            MsgBox(LoadResString(2046) + kCrLf + LoadResString(2047) + QStringLiteral(".mod."), vbInformation, gAppTitle);
            return;
        }
        if (!ReadFromIniFile(name)) return;
        // The name and the cleared Changed flag are taken over only after a successful read. A
        // failed one leaves the window attached to its previous file.
        Changed = false;
        FileName = name;
        ShowModulationSettings(ModVoltage);
        ShowModulationSettings(ModFrequency);
    } catch (const std::exception& e) {
        MsgBox(ErrorText(e), vbCritical, gAppTitle);
    }
}

void frmModulation::mnuFSave_Click()
{
    if (!FileName.isEmpty()) {
        Save_To_IniFile(FileName);
        return;
    }
    // Without a name there is nothing to overwrite, so Save turns into Save As, which sets
    // FileName for the next time.
    SaveAs();
}

void frmModulation::mnuFSAs_Click() { SaveAs(); }

void frmModulation::SaveAs()
{
    try {
        const QString name = ChooseFile(FileDialogKind::Save, QStringLiteral("Save Modulation Settings As..."));
        if (name.isEmpty()) return;
        // Asked after ChooseFile has passed the name through WithModExtension, so the question
        // concerns the file that will really be written. The file dialog's own prompt is switched
        // off to avoid asking twice.
        if (QFileInfo::exists(name)
            && MsgBox(QStringLiteral("File specified already exists. Do you want to ") + kCrLf + QStringLiteral("overwrite this file?"),
                      vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
            return;
        FileName = name;
        Save_To_IniFile(name);
    } catch (const std::exception& e) {
        MsgBox(ErrorText(e), vbCritical, gAppTitle);
    }
}

// Uses the same path as the close box, so a run in progress is stopped first here too.
void frmModulation::mnuFExit_Click() { reject(); }

void frmModulation::mnuHelp_Click() { ShowHelp(kModulationHelpTopic); }
