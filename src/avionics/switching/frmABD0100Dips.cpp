/*
 * Runs the window that edits a grid of voltage transients, each row three times, previews one row
 * as a curve and runs the rows on the source. A figure option loads a table into the shared
 * switching state, the type list copies one type of it into the grid, and BuildRowTransient turns
 * a grid row into the curve and the transient. Start freezes the entries into mPlan and gives it
 * to mRunner, which calls back for its rows. File names, last accepted entries, row clipboard and
 * report record live in the shared state, not in the window. A close during a run is put off until
 * the run has returned.
 */
#include "avionics/switching/frmABD0100Dips.h"

#include "avionics/switching/state.h"
#include "avionics/switching/switching_report.h"
#include "compliance/services/report_dispatch.h"
#include "compliance/services/testwindow_parts.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/scopedflag.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "shell/runregistry.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/widgets/contrast.h"
#include "platform/widgets/entrynumber.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/documents/twips.h"
#include "platform/widgets/wrappingstatusbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Time span of the preview axis in milliseconds. SetupGraph gives the graph one point less than
// this, 5199.
constexpr int kSpanMs = 5200;
constexpr int kHelpTopic = 380;
const QString kEntryError = QString::fromLatin1(kEntryRefusedText);
const QString kUserFileFilter =
    QStringLiteral("ABD100 Section 1.8 Voltage Dip Test (*.ABD0100_1_8)|*.ABD0100_1_8|All Files (*.*)|*.*");

// The item starts with a bare number as its text. Form_Load calls LoadFormResources on the
// finished window afterwards, so the items must exist by then. Without keys the item gets no
// shortcut.
QAction* MenuItem(QMenu* menu, const char* name, const char* number, const char* keys = nullptr)
{
    QAction* a = menu->addAction(QLatin1String(number));
    a->setObjectName(QLatin1String(name));
    if (keys) a->setShortcut(QKeySequence(QLatin1String(keys)));
    return a;
}

// An invalid colour, as QColor() gives, clears the style sheet, so the button falls back to its
// normal look.
void SetBackColour(QPushButton* b, const QColor& c) { b->setStyleSheet(c.isValid() ? ColouredButtonStyle(c) : QString()); }

// Hands back the pointer with its own type, so a widget can be created, named and stored in a
// member in one expression.
template <typename T> T* Named(T* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

SwitchingState& St() { return SwitchingWindowState(); }

// The user test file dialogs start at the last name, or in "SEQ_Test" beside the program.
FileDialogRequest UserFileDialog(FileDialogKind kind, const char* title)
{
    SwitchingState& st = St();
    if (st.dialogName.isEmpty()) st.dialogName = QDir(ProgramFolder()).filePath(QStringLiteral("SEQ_Test/*.ABD0100_1_8"));
    FileDialogRequest r;
    r.kind = kind;
    r.title = QLatin1String(title);
    r.filter = kUserFileFilter;
    r.initialDir = QFileInfo(st.dialogName).path();
    r.defaultName = st.dialogName;
    // The dialog must not ask about overwriting: mnuFSAs_Click may still add the extension to the
    // name, and asks its own question about the completed one.
    r.overwritePrompt = false;
    return r;
}

QString Shown(float v, const char* mask) { return FormatDisplay(v, QLatin1String(mask)); }

} // namespace

frmABD0100Dips::frmABD0100Dips(QWidget* owner) : QMainWindow(owner), mRunner(*this)
{
    setObjectName(QStringLiteral("frmABD0100Dips"));
    setWindowTitle(QStringLiteral("ABD0100.1.8 Appendix 1: Switching Transients"));
    // The widgets have to exist before Form_Load fills them and previews the first type.
    BuildWindow();
    Form_Load();
    // The program's end aborts a run as the close box does; the window stays until the program ends.
    // It holds the source from Start until the last row's abort has gone out: not while the run's boxes of
    // its end are shown, nor once the program's end came while the relay question was open.
    // The main window's Open ends it as the window's own Off does.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRunner.Running() || (mPreparing && !mStopAsked); }, [this] {
        // The flag is set in either case. While cmdStart_Click waits for its relay question, this
        // flag is what it looks at afterwards to decide that nothing goes out.
        mStopAsked = true;
        if (RunRegistry::StoppingForOutputOpened()) mRunner.OutputOpened();
        else mRunner.RequestAbort();
    });
    mStartGate = new RunStartGate(this, [this](const QString& text) { ShowStatus(text); });
}

frmABD0100Dips::~frmABD0100Dips() = default;

// ---- Building.

void frmABD0100Dips::BuildWindow()
{
    // Builds the menus, both halves and the status bar, and connects the signals last. The initial
    // texts and ticks set while building therefore run none of the handlers.
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    mnuFile = Named(menuBar->addMenu(QStringLiteral("1000")), "mnuFile");
    mnuFNew = MenuItem(mnuFile, "mnuFNew", "1001", "Ctrl+N");
    mnuFOpen = MenuItem(mnuFile, "mnuFOpen", "1002", "Ctrl+O");
    mnuFSave = MenuItem(mnuFile, "mnuFSave", "1004", "Ctrl+S");
    mnuFSAs = MenuItem(mnuFile, "mnuFSAs", "1005");
    mnuFile->addSeparator();
    mnuFPrint = MenuItem(mnuFile, "mnuFPrint", "1010", "Ctrl+P");
    mnuFile->addSeparator();
    mnuFExit = MenuItem(mnuFile, "mnuFExit", "1012");
    mnuEdit = Named(menuBar->addMenu(QStringLiteral("1020")), "mnuEdit");
    mnuECut = MenuItem(mnuEdit, "mnuECut", "1021", "Ctrl+X");
    mnuECopy = MenuItem(mnuEdit, "mnuECopy", "1022", "Ctrl+C");
    mnuEPaste = MenuItem(mnuEdit, "mnuEPaste", "1023", "Ctrl+V");
    mnuRun = Named(menuBar->addMenu(QStringLiteral("1051")), "mnuRun");
    mnuRStart = MenuItem(mnuRun, "mnuRStart", "1061");
    mnuRAbort = MenuItem(mnuRun, "mnuRAbort", "1062");
    mnuHelp = Named(menuBar->addAction(QStringLiteral("1090")), "mnuHelp");
    setMenuBar(menuBar);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* body = new QHBoxLayout(central);
    body->addWidget(BuildSelection());
    // The stretch gives spare width to the side with the graph; the selection keeps its own width.
    body->addWidget(BuildRightSide(), 1);
    setCentralWidget(central);

    StatusBar1 = new WrappingStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    lblStatus = new QLabel(StatusBar1);
    lblStatus->setObjectName(QStringLiteral("StatusBar1_1"));
    lblStatus->setToolTip(QStringLiteral("Test Status"));   // what an empty panel is announced by
    // A lost source is named with the way back, over further lines.
    lblStatus->setWordWrap(true);
    // An explicit minimum overrides the one the label derives from its text, so a long status
    // cannot hold the window wide.
    lblStatus->setMinimumWidth(1);
    StatusBar1->addWidget(lblStatus, 1);
    setStatusBar(StatusBar1);
    resize(1040, 720);

    // Option buttons, the type list and check boxes run their handlers on every change, from code too
    // (the activation and the files rely on it); the boxes check on Enter or when they lose the focus;
    // buttons and menu items act on the operator's click only.
    for (int i = 0; i < 4; ++i)
        connect(optTestTable[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // The signal comes both from the button going off and from the one going on. Acting on
            // the second alone loads the table once per change.
            if (on) optTestTable_Click(i);
        });
    connect(cmbTestNumber, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means no type is selected, as after emptying the list or resetting it, and must
        // not be turned into a type number.
        if (index >= 0) cmbTestNumber_Click();
    });
    connect(txtVNom, &QLineEdit::editingFinished, this, &frmABD0100Dips::txtVNom_Check);
    connect(txtFNom, &QLineEdit::editingFinished, this, &frmABD0100Dips::txtFNom_Check);
    connect(txtUserDelay, &QLineEdit::editingFinished, this, &frmABD0100Dips::txtUserDelay_Check);
    connect(grdSettings, &Grid::cellEdited, this, [this](int row, int) {
        // Marks the grid as differing from its file, which makes QueryUnload ask about saving.
        // Both Grid signals connected here pass on their row numbers as they are, counted from
        // one.
        St().tableChanged = true;   // MarkGridChanged
        PreviewEditedRow(row);
    });
    // This signal belongs to QTableWidget, which counts from zero, while the grid is read from one
    // here: a click in the top left cell arrives as (0, 0) and previews row 1.
    connect(grdSettings, &QTableWidget::cellClicked, this, [this](int row, int col) { PreviewClickedRow(row + 1, col + 1); });
    connect(grdSettings, &Grid::leaveCell, this,
            [this](int row, int, int newRow, int newCol) { PreviewNewActiveRow(row, newRow, newCol); });
    connect(cmdStart, &QPushButton::clicked, this, &frmABD0100Dips::cmdStart_Click);
    connect(mnuRStart, &QAction::triggered, this, &frmABD0100Dips::cmdStart_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmABD0100Dips::cmdAbort_Click);
    connect(mnuRAbort, &QAction::triggered, this, &frmABD0100Dips::cmdAbort_Click);
    connect(cmdOutputOn, &QPushButton::clicked, this, &frmABD0100Dips::cmdOutputOn_Click);
    connect(cmdOutputOff, &QPushButton::clicked, this, &frmABD0100Dips::cmdOutputOff_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmABD0100Dips::mnuFPrint_Click);
    connect(mnuFPrint, &QAction::triggered, this, &frmABD0100Dips::mnuFPrint_Click);
    connect(mnuFNew, &QAction::triggered, this, &frmABD0100Dips::mnuFNew_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmABD0100Dips::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, &frmABD0100Dips::mnuFSave_Click);
    connect(mnuFSAs, &QAction::triggered, this, &frmABD0100Dips::mnuFSAs_Click);
    // Exit goes through close(), so it passes closeEvent and QueryUnload like the close box.
    connect(mnuFExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuECut, &QAction::triggered, this, &frmABD0100Dips::mnuECut_Click);
    connect(mnuECopy, &QAction::triggered, this, &frmABD0100Dips::mnuECopy_Click);
    connect(mnuEPaste, &QAction::triggered, this, &frmABD0100Dips::mnuEPaste_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmABD0100Dips::mnuHelp_Click);
}

QWidget* frmABD0100Dips::BuildSelection()
{
    fraTestSelection = Named(new QGroupBox(QStringLiteral("Test Selection:"), this), "fraTestSelection");
    auto* v = new QVBoxLayout(fraTestSelection);

    fraApp1Table = Named(new QGroupBox(QStringLiteral("Figure/Table no:"), fraTestSelection), "fraApp1Table");
    auto* options = new QGridLayout(fraApp1Table);
    const char* captions[] = {"Figure A", "Fig B: Table 1.1", "Fig B: Table 1.2", "Fig B: Table 2"};
    const char* tips[] = {"Transparancy time tests conform Figure A",
                          "Switching tests confirm Figure B, Table 1.1 for AC or DC Networks",
                          "Switching tests confirm Figure B, Table 1.2 for NBPT DC Networks",
                          "Additional switching tests confirm Figure B, Table 2 for VF networks"};
    for (int i = 0; i < 4; ++i) {
        auto* o = new QRadioButton(QLatin1String(captions[i]), fraApp1Table);
        o->setObjectName(QStringLiteral("optTestTable_%1").arg(i));
        o->setToolTip(QLatin1String(tips[i]));
        optTestTable[size_t(i)] = o;
        // Fills two columns row by row: option 2 lands at row 1, column 0.
        options->addWidget(o, i / 2, i % 2);
    }
    // Ticked before BuildWindow connects the buttons, so optTestTable_Click does not run here.
    // Form_Load loads the first table itself.
    optTestTable[1]->setChecked(true);
    v->addWidget(fraApp1Table);

    auto* form = new QGridLayout;
    v->addLayout(form);
    // Stores the new label in the member passed by reference and returns it, so that it can go
    // straight into the layout. The box helper below works the same way.
    auto label = [&](QLabel*& l, const char* name, const char* text) {
        l = Named(new QLabel(QLatin1String(text), fraTestSelection), name);
        return l;
    };
    auto box = [&](QLineEdit*& b, const char* name, const char* text, const char* tip = nullptr) {
        b = Named(new QLineEdit(QLatin1String(text), fraTestSelection), name);
        b->setMaximumWidth(90);
        if (tip) b->setToolTip(QLatin1String(tip));
        return b;
    };
    cmbTestNumber = Named(new QComboBox(fraTestSelection), "cmbTestNumber");
    cmbTestNumber->setMinimumContentsLength(4);
    form->addWidget(label(lblTestType, "lblTestType", "Type No:"), 0, 0);
    form->addWidget(cmbTestNumber, 0, 1);
    form->addWidget(label(lblMs, "lblMs", "ms"), 0, 2);
    // Hidden until SetTableLayout decides by the chosen figure whether the type numbers are times
    // in milliseconds.
    lblMs->setHidden(true);
    form->addWidget(label(lblUnominal, "lblUnominal", "Unom:"), 1, 0);
    form->addWidget(box(txtVNom, "txtVNom", "100.0"), 1, 1);
    form->addWidget(label(lblDim[0], "lblDim_0", "Vrms"), 1, 2);
    form->addWidget(label(lblFNom, "lblFNom", "Freq:"), 2, 0);
    form->addWidget(box(txtFNom, "txtFNom", "400.0"), 2, 1);
    form->addWidget(label(lblDim[2], "lblDim_2", "Hz"), 2, 2);
    form->addWidget(label(lblGapDelay, "lblGapDelay", "Delay after each trans:"), 3, 0);
    form->addWidget(box(txtUserDelay, "txtUserDelay", "1", "Post transient delay (Excludes 1 sec KQGui overhead."), 3, 1);
    form->addWidget(label(lblDim[1], "lblDim_1", "Secs."), 3, 2);
    form->addWidget(label(lblWarning, "lblWarning", "Note: Delay excludes 1 sec KQGui overhead."), 4, 0, 1, 3);
    form->addWidget(label(lblRepeat, "lblRepeat", "&Repeat:"), 5, 0);
    form->addWidget(box(txtRepeat, "txtRepeat", "1", "Repeat each transient this many times. Default = 1"), 5, 1);
    // A label cannot take the focus itself; as its buddy, the repeat box gets it when the label's
    // mnemonic is pressed.
    lblRepeat->setBuddy(txtRepeat);
    chkRetrigger = Named(new QCheckBox(QStringLiteral("Retrig"), fraTestSelection), "chkRetrigger");
    chkRetrigger->setChecked(true);
    chkRetrigger->setToolTip(QStringLiteral("If repeat count > 1, check to auto retrigger."));
    form->addWidget(chkRetrigger, 5, 2);
    form->addWidget(label(lblFreqF1, "lblFreqF1", "Freq F1 < ta:"), 6, 0);
    form->addWidget(box(txtFreqF1, "txtFreqF1", "400.0"), 6, 1);
    form->addWidget(label(lblFreqF2, "lblFreqF2", "Freq F2 > tb:"), 7, 0);
    form->addWidget(box(txtFreqF2, "txtFreqF2", "400.0"), 7, 1);
    // Column 3 holds nothing and takes the spare width, so captions, entries and units stay
    // together on the left.
    form->setColumnStretch(3, 1);

    v->addWidget(label(lblSettingGrid, "lblSettingGrid", "Transient permutations data entry grid:"));
    grdSettings = Named(new Grid(fraTestSelection), "grdSettings");
    // Has to follow the creation of the grid, lblTestType and lblMs, because it ends in
    // SetTableLayout, which writes to all three.
    InitSettingsGrid();
    v->addWidget(grdSettings);
    v->addStretch();
    return fraTestSelection;
}

QWidget* frmABD0100Dips::BuildRightSide()
{
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("fraRight"));
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    v->addLayout(top);

    fraPhase = Named(new QGroupBox(QStringLiteral("Ph&ase:"), side), "fraPhase");
    fraPhase->setToolTip(QStringLiteral("Select phase(s) to modulate"));
    auto* ph = new QHBoxLayout(fraPhase);
    for (int i = 0; i < 3; ++i) {
        // Counts up from the letter: 0, 1 and 2 give A, B and C. The same index is used for the
        // ticks in the plan, the user file and the report.
        chkPhase[size_t(i)] = new QCheckBox(QString(QChar(QLatin1Char(char('A' + i)))), fraPhase);
        chkPhase[size_t(i)]->setObjectName(QStringLiteral("chkPhase_%1").arg(i));
        NamePhaseButton(chkPhase[size_t(i)]);
        chkPhase[size_t(i)]->setChecked(true);
        chkPhase[size_t(i)]->setToolTip(QStringLiteral("Select phase(s) to modulate"));
        ph->addWidget(chkPhase[size_t(i)]);
    }
    top->addWidget(fraPhase);

    auto* runButtons = new QVBoxLayout;
    cmdStart = Named(new QPushButton(QStringLiteral("&Start"), side), "cmdStart");
    cmdStart->setToolTip(QStringLiteral("Start modulation"));
    cmdAbort = Named(new QPushButton(QStringLiteral("&Abort"), side), "cmdAbort");
    cmdAbort->setToolTip(QStringLiteral("Abort modulation in progress"));
    runButtons->addWidget(cmdStart);
    runButtons->addWidget(cmdAbort);
    top->addLayout(runButtons);

    fraOutputRelay = Named(new QGroupBox(QStringLiteral("Output:"), side), "fraOutputRelay");
    auto* relay = new QHBoxLayout(fraOutputRelay);
    cmdOutputOn = Named(new QPushButton(QStringLiteral("On"), fraOutputRelay), "cmdOutputOn");
    cmdOutputOff = Named(new QPushButton(QStringLiteral("Off"), fraOutputRelay), "cmdOutputOff");
    relay->addWidget(cmdOutputOn);
    relay->addWidget(cmdOutputOff);
    top->addWidget(fraOutputRelay);

    auto* printAndLamp = new QVBoxLayout;
    cmdPrint = Named(new QPushButton(QStringLiteral("&Print"), side), "cmdPrint");
    printAndLamp->addWidget(cmdPrint);
    printAndLamp->addLayout(BuildOutputIndicator(*this));
    top->addLayout(printAndLamp);
    top->addStretch();
    for (QPushButton* b : {cmdStart, cmdAbort, cmdOutputOn, cmdOutputOff, cmdPrint}) b->setAutoDefault(false);

    lblPreViewNo = Named(new QLabel(QStringLiteral("Graph preview = Row 1"), side), "lblPreViewNo");
    v->addWidget(lblPreViewNo);
    pegoGraphic = Named(new Graph(side), "pegoGraphic");
    pegoGraphic->setMinimumSize(420, 260);
    v->addWidget(pegoGraphic, 1);

    // Must come before the two lines below: nothing else in this window creates the boxes they
    // write to.
    v->addWidget(BuildUserDataFrame(*this));
    txtTemp->setText(QStringLiteral("25 °C"));
    txtHumidity->setText(QStringLiteral("95 %"));
    return side;
}

void frmABD0100Dips::InitSettingsGrid()
{
    grdSettings->setUpdatesEnabled(false);
    grdSettings->setMaxCols(3);
    grdSettings->setMaxRows(4);
    const char* headers[] = {"T1 (Duration)", "T2 (Fall)", "T3 (Rise)"};
    // Upper limits of the three times in column order. With the lower limit of 1 set below, T1 and
    // T2 take 1 to 5000 and T3 takes 1 to 100.
    const int maxima[] = {5000, 5000, 100};
    for (int c = 1; c <= 3; ++c) {
        // Row 0 is the header row; data rows start at 1.
        grdSettings->setText(0, c, QLatin1String(headers[c - 1]));
        grdSettings->setIntegerCell(Grid::All, c, 1, maxima[c - 1], false);
        // Eleven characters hold every time; the headers need a little more.
        grdSettings->setColWidth(c, 14);
    }
    // Takes a comma only if the program's decimal character is one; any other setting gives a
    // point.
    grdSettings->setDecimalChar(QLatin1Char(gDecimalChar == ',' ? ',' : '.'));
    grdSettings->setEnabled(true);
    grdSettings->setUpdatesEnabled(true);
    // Matches the figure option ticked at the start; optTestTable_Click changes the layout from
    // then on.
    SetTableLayout(Table11);
}

// Fits the grid and the type captions to a figure. It has to run before a type is shown, since
// ShowTableType asks the grid how many rows there are.
void frmABD0100Dips::SetTableLayout(int figure)
{
    const TableChoice& t = TableChoiceFor(figure);
    grdSettings->setMaxRows(t.rows);
    const int height = ScreenTwipsToPixels(t.gridHeightTwips);
    // The configured height is a minimum. If the header and the rows need more, they win, so no
    // row is cut off: a header of 25 pixels and 4 rows of 30 need 25 + 120 + 4 = 149, which beats
    // a configured 140.
    grdSettings->setFixedHeight(std::max(height, grdSettings->horizontalHeader()->sizeHint().height()
                                                     + t.rows * grdSettings->verticalHeader()->defaultSectionSize() + 4));
    lblTestType->setText(QLatin1String(t.typeLabel));
    lblMs->setHidden(!t.msShown);
}

// ---- Load and activation.

void frmABD0100Dips::Form_Load()
{
    try {
        PreviewRow = 1;
        // One more than the last index, so that kPreviewLast itself can be used.
        mPreview.assign(kPreviewLast + 1, 0.0f);
        // Adding items to an empty list selects the first one at once, which would run the handler
        // too early.
        cmbTestNumber->blockSignals(true);
        cmbTestNumber->addItems(TableChoiceFor(Table11).items);
        cmbTestNumber->blockSignals(false);
        // Back to no selection, so that choosing index 0 below is a real change and sends the
        // signal. The -1 itself is ignored by the connected handler.
        cmbTestNumber->setCurrentIndex(-1);
        // Selecting the first type previews it before any table is loaded: an empty type at first.
        St().table = SwitchingTable{};
        cmbTestNumber->setCurrentIndex(0);
        // The nominal voltage is taken from phase A: its DC offset in DC mode, its AC voltage
        // otherwise. The same choice is made in optTestTable_Click.
        const float v = gOutputMode == ModeDc ? gPhase[0].DcOffset : gPhase[0].Voltage;
        txtVNom->setText(Shown(v, "##0.0"));
        St().lastVNom = v;
        const QString path = QDir(ProgramFolder()).filePath(QLatin1String(TableChoiceFor(Table11).file));
        // The order inside matters: the type fills the grid, the graph is set up anew, and the row
        // is then built from the grid and drawn.
        if (LoadTransientTable(path)) {
            ShowTableType(1);
            ShowGraphForVoltage(1, v);
            ClearPreviewData();
            BuildRowTransient(1, false);
        } else {
            ShowBox(QStringLiteral("Unable to load data base. Check for presence of:\r\n") + path
                        + QStringLiteral("\r\nin application directory."),
                    vbCritical);
        }
        ResetListSettings();
        StartWordProcessorOnce();
    } catch (const std::exception& e) {
        // An exception ends the loading but not the window: the steps below still run, and it
        // opens with what has been set so far.
        ShowBox(QString::fromStdString(e.what()) + QStringLiteral("\r\nError loading frmABD010018 Dips."), vbCritical);
    }
    // There is nothing to report before a run; cmdStart_Click enables both once it has filled the
    // record.
    cmdPrint->setEnabled(false);
    mnuFPrint->setEnabled(false);
    LoadFormResources(this);
    Form_Activate();
    // Until now event() ignored activations, so Form_Activate could not run on a half-filled
    // window.
    mLoaded = true;
}

bool frmABD0100Dips::event(QEvent* e)
{
    // The activation runs when the window becomes active after another window of the program; not after
    // its own message boxes and file dialogs, and not while a run is in progress.
    if (e->type() == QEvent::WindowDeactivate) mSkipActivation = LeavesForABox(this);
    // The skip flag is set on leaving and used up by the next activation, so a message box
    // suppresses one refresh and no more. mStarting covers the whole of a start, its questions
    // included.
    if (e->type() == QEvent::WindowActivate && mLoaded) {
        if (!mSkipActivation && !mStarting) Form_Activate();
        mSkipActivation = false;
    }
    return QMainWindow::event(e);
}

void frmABD0100Dips::Form_Activate()
{
    // Brings the window in line with the source's present settings. The nominal voltage, and in AC
    // the frequency, are overwritten here, so typed values do not outlast a visit to another
    // window of the program.
    LoadFormResources(this);
    ShowOutputState();
    const bool dc = gOutputMode == ModeDc;
    // Two figures depend on the output mode: option 2 can be chosen in DC only, option 3 in AC
    // only.
    optTestTable[2]->setEnabled(dc);
    optTestTable[3]->setEnabled(!dc);
    if (dc) {
        txtVNom->setText(Shown(gPhase[0].DcOffset, "##0.0"));
        // Text instead of a number. The box is disabled along with it, and txtFNom_Check relies on
        // that to leave it alone.
        txtFNom->setText(QStringLiteral("DC"));
        txtFNom->setEnabled(false);
        lblDim[0]->setText(QStringLiteral("Vdc"));
        lblDim[2]->setText(QStringLiteral("DC"));
        // The chosen figure is not available in this mode, so the choice moves to option 1.
        // Ticking it runs optTestTable_Click, which loads that table and previews it.
        if (GetSelectedTable() == Table2) optTestTable[1]->setChecked(true);
    } else {
        txtVNom->setText(Shown(gPhase[0].Voltage, "##0.0"));
        txtFNom->setText(Shown(gFreq, "##0.0"));
        txtFNom->setEnabled(true);
        St().lastFNom = gFreq;
        lblDim[0]->setText(QStringLiteral("Vrms"));
        lblDim[2]->setText(QStringLiteral("Hz"));
        if (GetSelectedTable() == Table12) optTestTable[1]->setChecked(true);
    }
    // Read back from the box, so the remembered value is the rounded one shown: 114.96 is
    // displayed as 115.0 and kept as 115.
    St().lastVNom = ToSingle(txtVNom->text());
    // In single phase B and C are cleared and the frame is locked. Phase A keeps its tick, which
    // cmdStart_Click still reads from the disabled frame.
    if (gPhaseMode == PhaseSingle) {
        chkPhase[1]->setChecked(false);
        chkPhase[2]->setChecked(false);
        fraPhase->setEnabled(false);
    } else {
        fraPhase->setEnabled(true);
    }
}

// ---- Selection and preview.

int frmABD0100Dips::GetSelectedTable() const
{
    // The option's index serves as the figure number throughout the window. Option 0 is also the
    // answer when no button is ticked.
    for (int i = 3; i >= 0; --i)
        if (optTestTable[size_t(i)]->isChecked()) return i;
    return 0;
}

void frmABD0100Dips::ShowGraphForVoltage(int titleNumber, float v)
{
    // The vertical range follows the mode and the nominal voltage, so the graph has to be set up
    // again whenever either changes.
    const YRange y = GraphYRange(gOutputMode == ModeDc, v);
    SetupGraph(titleNumber, kSpanMs, y.min, y.max);
}

void frmABD0100Dips::cmbTestNumber_Click()
{
    const float v = ToSingle(txtVNom->text());
    // Types count from one: list index 0 is type 1, and no selection gives 0.
    const int type = cmbTestNumber->currentIndex() + 1;
    ShowTableType(type);
    ShowGraphForVoltage(type, v);
    PreviewRow = 1;
    // Comes last because it reads the grid that ShowTableType filled and draws on the graph that
    // was just reset.
    BuildRowTransient(1, false);
}

void frmABD0100Dips::optTestTable_Click(int k)
{
    const float v = gOutputMode == ModeDc ? gPhase[0].DcOffset : gPhase[0].Voltage;
    const TableChoice& t = TableChoiceFor(k);
    // Emptying and refilling the list would otherwise run cmbTestNumber_Click for states in
    // between, before the grid has the new figure's row count.
    cmbTestNumber->blockSignals(true);
    cmbTestNumber->clear();
    cmbTestNumber->addItems(t.items);
    cmbTestNumber->setCurrentIndex(-1);
    cmbTestNumber->blockSignals(false);
    SetTableLayout(k);
    cmbTestNumber->setCurrentIndex(0);   // previews with the table loaded before
    const QString path = QDir(ProgramFolder()).filePath(QLatin1String(t.file));
    if (!LoadTransientTable(path)) {
        ShowBox(QStringLiteral("Unable to load data base. Check for presence of:\r\n") + path
                    + QStringLiteral("\r\nin application directory."),
                vbCritical);
        // The new figure stays selected, and the grid keeps what the preview above put there.
        return;
    }
    // The preview above still used the earlier table, so the type is shown again now that the new
    // one is in the shared state.
    ShowTableType(1);
    ShowGraphForVoltage(1, v);
    ClearPreviewData();
    BuildRowTransient(1, false);
}

void frmABD0100Dips::ShowTableType(int type)
{
    const QList<std::array<int, 3>> rows = TableTypeRows(St().table, type, grdSettings->maxRows());
    // Bounded by both counts: a type with fewer rows than the grid leaves the remaining rows as
    // they are.
    for (int r = 0; r < rows.size() && r < grdSettings->maxRows(); ++r)
        for (int c = 0; c < 3; ++c) grdSettings->setValue(r + 1, c + 1, rows[r][size_t(c)]);
    // Keeps the index within the eleven pairs of frequency texts: type 0, meaning no selection,
    // reads slot 0, and type 12 would read slot 10.
    const int k = std::clamp(type, 1, 11) - 1;
    txtFreqF1->setText(St().table.freqTexts[size_t(k)][0]);
    txtFreqF2->setText(St().table.freqTexts[size_t(k)][1]);
}

void frmABD0100Dips::SetupGraph(int titleNumber, int spanMs, float yMin, float yMax)
{
    Graph& g = *pegoGraphic;
    // The reset comes first because everything set below has to be given again after it. A caller
    // must then plot, or no curve is shown.
    g.reset();
    g.setTitle(GraphTitle(titleNumber, St().userTestFileName));
    g.setFontFamily(QStringLiteral("Arial"));
    g.setSubsets(1);
    g.setPoints(std::max(1, spanMs - 1));
    g.setSubsetLabel(0, QStringLiteral("Voltage"));
    g.setBackColor(Qt::black);
    g.setForeColor(Qt::white);
    g.setSubsetPaletteColor(0, 10);
    g.clearPointLabels();
    // One label for every tenth point. With a span of 5200 they run from 0 to 5190, which makes
    // 520 labels.
    for (int p = 0; p < spanMs - 1; p += 10) g.setPointLabel(p, GraphPointLabel(p));
    g.setXAxisTitle(QStringLiteral("msecs"));
    g.setYAxisTitle(QStringLiteral("Voltage"));
    g.setYScale(yMin, yMax);
}

void frmABD0100Dips::PlotPreview()
{
    // Passes the whole preview, whose length comes from the row builder and not from the graph's
    // own point count.
    pegoGraphic->setData(mPreview.data(), int(mPreview.size()));
    pegoGraphic->redraw();
}

// Zeroes the values but keeps the length, so the buffer can still be plotted.
void frmABD0100Dips::ClearPreviewData() { std::fill(mPreview.begin(), mPreview.end(), 0.0f); }

TransientRow frmABD0100Dips::BuildRowTransient(int row, bool run)
{
    // Callers may pass 0 or less when no row is active; that becomes row 1. The inner maximum
    // keeps the upper limit from falling below the lower one, for which std::clamp has no defined
    // result.
    row = std::clamp(row, 1, std::max(1, grdSettings->maxRows()));
    TransientRowInput in;
    in.t1 = CellTime(grdSettings->value(row, 1));
    in.t2 = CellTime(grdSettings->value(row, 2));
    in.t3 = CellTime(grdSettings->value(row, 3));
    in.unom = ToSingle(txtVNom->text());
    // The number is taken before the text is rounded. An entry of 115.26 is used as such for this
    // row, the box then shows 115.3, and the next build reads 115.3.
    txtVNom->setText(Shown(in.unom, "##0.0"));
    in.f1Text = txtFreqF1->text();
    in.f2Text = txtFreqF2->text();
    in.delay = ToSingle(txtUserDelay->text());
    in.figure = GetSelectedTable();
    // The leading colons select the free function; without them the member of the same name would
    // be found and the call would not compile.
    TransientRow built = ::BuildRowTransient(in);
    // The builder reports that it could not use the delay as entered. The beeps and the new text
    // tell the operator, and the next build reads the replaced value.
    if (built.delayReplaced) {
        QApplication::beep();
        QApplication::beep();
        txtUserDelay->setText(Shown(0.001f, "#0.000"));
    }
    mPreview = built.preview;
    lblPreViewNo->setText(QStringLiteral("Graph preview = Row %1").arg(row));
    PlotPreview();
    // With run set, the row goes out under mPlan, which cmdStart_Click must have filled. The
    // previews and the runner's callback pass false.
    if (run) mRunner.SendAndRunRow(built, mPlan);
    return built;
}

void frmABD0100Dips::PreviewClickedRow(int row, int col)
{
    BuildRowTransient(row, false);
    PreviewRow = row;
    (void)col;
}

void frmABD0100Dips::PreviewEditedRow(int row) { BuildRowTransient(row, false); }

void frmABD0100Dips::PreviewNewActiveRow(int row, int newRow, int newCol)
{
    (void)newCol;
    BuildRowTransient(newRow, false);
    // txtVNom_Check redraws the row remembered here, so it takes real row numbers only. If no new
    // row is entered, the row being left stays remembered.
    PreviewRow = newRow >= 1 ? newRow : row;
}

// ---- Entry checks.

void frmABD0100Dips::txtVNom_Check()
{
    const std::optional<float> v = CheckNominalVoltage(txtVNom->text(), PresentMaxVoltage());
    if (!v) {
        // The box depends on the operator's setting and on the main window being shown. The entry
        // is put back to the last accepted value either way.
        if (gDisplayEntryErrors && gMainShown) ShowBox(kEntryError, vbExclamation);
        txtVNom->setText(Shown(St().lastVNom, "##0.0"));
        return;
    }
    txtVNom->setText(Shown(*v, "##0.0"));
    St().lastVNom = *v;
    // The new voltage changes the vertical range, so the graph is set up afresh, and the row that
    // was on view is rebuilt with the new value.
    ClearPreviewData();
    ShowGraphForVoltage(1, *v);
    BuildRowTransient(PreviewRow, false);
}

void frmABD0100Dips::txtFNom_Check()
{
    // In DC the box holds a word rather than a number. Checking it would refuse the entry and put
    // an AC frequency in its place.
    if (!txtFNom->isEnabled()) return;
    const std::optional<float> v = CheckNominalFrequency(txtFNom->text(), gFreqMin, gFreqMax);
    if (!v) {
        if (gDisplayEntryErrors && gMainShown) ShowBox(kEntryError, vbExclamation);
        txtFNom->setText(Shown(St().lastFNom, "##0.0"));
        return;
    }
    txtFNom->setText(Shown(*v, "##0.0"));
    St().lastFNom = *v;
}

// The entry is replaced by the checked delay with three decimals, so the box shows the value that
// the next row will use.
void frmABD0100Dips::txtUserDelay_Check() { txtUserDelay->setText(Shown(CheckDelay(txtUserDelay->text()), "##0.000")); }

// ---- Output relay.

void frmABD0100Dips::ShowOutputState()
{
    // One of the two buttons is enabled at a time: red On while the relay is closed, green Off
    // while it is open. Values other than 1 count as open.
    const bool on = gOutputOn == 1;
    SetBackColour(cmdOutputOn, on ? QColor(255, 0, 0) : QColor());
    cmdOutputOn->setEnabled(!on);
    SetBackColour(cmdOutputOff, on ? QColor() : QColor(0, 255, 0));
    cmdOutputOff->setEnabled(on);
    UpdateOutputIndicator(this);
}

void frmABD0100Dips::cmdOutputOn_Click()
{
    SendCommandNoCheck(0, QStringLiteral("outp 1"));
    // The state is recorded as soon as the command is sent, without waiting for an answer.
    // cmdStart_Click reads it to decide whether to ask about the relay.
    gOutputOn = 1;
    ShowOutputState();
}

void frmABD0100Dips::cmdOutputOff_Click()
{
    // Read once, so the question, the power-off and the abort below act on the same answer even if
    // the run ends while the box is open.
    const bool running = mRunner.Running();
    if (running) {
        if (ShowBox(QStringLiteral("WARNING: Test is in progress. Opening output relay\r\nwill cause test to be "
                                   "aborted.\r\nDo you wish to proceed anyway?"),
                    vbYesNo | vbQuestion)
            != vbYes)
            return;
        // The runner is told before the relay opens, so it knows the reason when the run ends.
        mRunner.OutputOpened();
    }
    // The operator's power-off, within one query's time of what is in progress. During a run the transient's
    // abort goes with it, back to back; the abort's check comes after both: the source's error queue never
    // holds the relay's Open.
    const QPointer<frmABD0100Dips> self(this);
    SendWindowsRelayOff(
        running,
        [self] {
            // The QPointer becomes null when the window is destroyed, so a callback that arrives
            // afterwards does nothing.
            if (self) self->ShowOutputState();
        },
        [self](const QString& text) {
            if (self) self->ShowStatus(text);
        });
    if (running) mRunner.AbortTransient(true);
}

// ---- Run.

void frmABD0100Dips::cmdStart_Click()
{
    // One run at a time, the gap between two rows included; it starts once no exchange step is on the stack.
    if (mStarting || !mStartGate->Admit()) return;
    // Set before the first box: boxes and the run let events through, and a second click would
    // otherwise start again. It also holds back Form_Activate and makes QueryUnload wait.
    mStarting = true;
    mStopAsked = false;
    // Counts as holding the source while the questions are open, so the program's end reaches this
    // window through the registration before the runner is running.
    const ScopedFlag preparing(mPreparing);
    SwitchingState& st = St();
    // The ticks are taken once, before the questions, so the check for at least one phase and the
    // plan use the same values.
    const std::array<bool, 3> ticked{chkPhase[0]->isChecked(), chkPhase[1]->isChecked(), chkPhase[2]->isChecked()};
    bool go = true;
    if (!ticked[0] && !ticked[1] && !ticked[2]) {
        ShowBox(QStringLiteral("No phase selected. Execution sequence did not start.\r\nSelect at least one phase to "
                               "perform transients on."),
                vbInformation);
        go = false;
    } else if (gOutputOn == 0) {
        if (ShowBox(QStringLiteral("WARNING: Output relay is not closed. Running this test \r\nwill cause the output "
                                   "relay to close and power will\r\nbe applied to the EUT. Do you wish to continue?"),
                    vbOKCancel | vbExclamation)
            == vbOK)
            cmdOutputOn_Click();
        else
            go = false;
    }
    // The program's end came while the question was open: nothing of the run goes out.
    if (mStopAsked) go = false;
    if (go) {
        // Cleared before the run: from here on the runner's own state answers the registration,
        // and it must be able to say that the run is over while its last boxes are still shown.
        mPreparing = false;
        // The runner's callback builds its rows from the grid and the entries while the run goes
        // on, so the operator must not change them.
        fraTestSelection->setEnabled(false);
        cmdStart->setEnabled(false);
        mnuRStart->setEnabled(false);
        // Filled before the run, so the report describes the settings the run was started with.
        FillReportRecord(gOutputMode);
        cmdPrint->setEnabled(true);
        mnuFPrint->setEnabled(true);
        mPlan = TransientRunPlan{};
        mPlan.dc = gOutputMode == ModeDc;
        mPlan.threePhase = gPhaseMode == PhaseThree;
        mPlan.ticked = ticked;
        mPlan.voltage = ToSingle(txtVNom->text());
        mPlan.frequency = ToSingle(txtFNom->text());
        mPlan.repeatText = txtRepeat->text();
        mPlan.retrigger = chkRetrigger->isChecked();
        mPlan.table2 = GetSelectedTable() == Table2;
        mPlan.hvt = gSeries == QLatin1String("HVT");
        mPlan.rows = grdSettings->maxRows();
        // Returns when the run is over. The callback previews the row and hands its transient back
        // without sending it, because sending is the runner's part here.
        st.record.TestResult = mRunner.RunRows(mPlan, [this](int r) { return BuildRowTransient(r, false); });
        // Both counts are kept for the report, which can then tell the rows planned from the rows
        // finished after an abort.
        st.runRows = mPlan.rows;
        st.completedRows = mRunner.CompletedRows();
    }
    // A run ended when its end was decided, not when its boxes were answered.
    st.record.EndTime = SystemDateTime(go ? mRunner.EndedAt() : QDateTime::currentDateTime());
    // Reached whether or not the run took place, so a refused start gives the controls back too.
    fraTestSelection->setEnabled(true);
    cmdStart->setEnabled(true);
    mnuRStart->setEnabled(true);
    mStarting = false;
    // Repeats the close that QueryUnload refused during the run. mStarting has to be false by now,
    // or it would be refused again.
    if (mCloseAfterRun) close();
}

void frmABD0100Dips::cmdAbort_Click()
{
    // The stop is requested first, so the runner already knows of it when the transient in
    // progress is aborted.
    mRunner.RequestAbort();
    mRunner.AbortTransient();
}

void frmABD0100Dips::ResetListSettings()
{
    // The commands depend on the output mode, the phase mode, the model, the series and the
    // frequency. They are sent in list order when the window loads.
    ListResetConditions c;
    c.dc = gOutputMode == ModeDc;
    c.threePhase = gPhaseMode == PhaseThree;
    c.splitPhase = IsSplitPhase(gModelIndex);
    c.hvt = gSeries == QLatin1String("HVT");
    c.frequency = gFreq;
    for (const QString& command : ResetListCommands(c)) SendCommandNoCheck(0, command);
}

void frmABD0100Dips::SetFixedModes()
{
    // Counterpart of ResetListSettings for leaving the window: QueryUnload sends these commands as
    // its last step.
    for (const QString& command : SetFixedModesCommands(gOutputMode == ModeDc, gOption[OptAdv] != 0, gSeries == QLatin1String("HVT")))
        SendCommandNoCheck(0, command);
}

void frmABD0100Dips::ShowStatus(const QString& text)
{
    lblStatus->setText(text);
    // The signal lets others follow the status without reading the label.
    Q_EMIT StatusChanged(text);
}

QString frmABD0100Dips::StatusText() const { return lblStatus->text(); }
void frmABD0100Dips::EnableStart(bool enabled) { cmdStart->setEnabled(enabled); }
void frmABD0100Dips::EnableAbort(bool enabled) { cmdAbort->setEnabled(enabled); }
void frmABD0100Dips::ShowOutputIndicator() { UpdateOutputIndicator(this); }

// ---- Closing.

bool frmABD0100Dips::QueryUnload()
{
    // A close during a start is refused and remembered. cmdStart_Click is still on the stack and
    // goes on using the window, so it must return first.
    if (mStarting) {
        // The run unwinds first; the window closes at its end.
        mCloseAfterRun = true;
        mRunner.RequestAbort();
        return false;
    }
    // A further close is let through at once; the abort, the question and the final commands go
    // out a single time. The flag is set before the box below, which lets events through.
    if (mUnloaded) return true;
    mUnloaded = true;
    mRunner.RequestAbort();
    SendCommandNoCheck(0, QStringLiteral("abort"));
    // Leaves time after the abort before the fixed modes are sent.
    Delay(200);
    if (St().tableChanged
        && ShowBox(QStringLiteral("You made changes to data table. Would you like to save\r\nthis data to a file?"),
                   vbYesNo | vbQuestion)
               == vbYes)
        mnuFSave_Click();
    // Sent whatever became of the question: declining, cancelling the dialog or a failed write
    // does not keep the window open.
    SetFixedModes();
    return true;
}

void frmABD0100Dips::closeEvent(QCloseEvent* e)
{
    if (!QueryUnload()) {
        // An ignored close event leaves the window open.
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

int frmABD0100Dips::ShowBox(const QString& text, int style) { return MsgBox(text, style, gAppTitle); }

void frmABD0100Dips::mnuHelp_Click() { ShowHelp(kHelpTopic); }

// ---- Files.

bool frmABD0100Dips::LoadTransientTable(const QString& path)
{
    QString error;
    // Reads straight into the shared state. The reason for a failure is shown here, so callers get
    // just the result, and their own box adds where the file is expected.
    if (ReadTransientTable(path, St().table, &error)) return true;
    ShowBox(error, vbCritical);
    return false;
}

QList<std::array<QString, 3>> frmABD0100Dips::GridTexts() const
{
    QList<std::array<QString, 3>> rows;
    // Grid rows count from one, the list from zero: row 1 becomes entry 0. The texts are taken as
    // displayed.
    for (int r = 1; r <= grdSettings->maxRows(); ++r)
        rows.append({grdSettings->text(r, 1), grdSettings->text(r, 2), grdSettings->text(r, 3)});
    return rows;
}

// Stores the texts as they stand in the boxes, without checking them. The caller clears the
// changed mark and remembers the name, and does so on true only.
bool frmABD0100Dips::SaveUserTestFile(const QString& path)
{
    UserTestSettings s;
    s.vnom = txtVNom->text();
    s.fnom = txtFNom->text();
    s.delay = txtUserDelay->text();
    s.repeat = txtRepeat->text();
    s.retrigger = chkRetrigger->isChecked();
    s.freqF1 = txtFreqF1->text();
    s.freqF2 = txtFreqF2->text();
    for (int i = 0; i < 3; ++i) s.phases[size_t(i)] = chkPhase[size_t(i)]->isChecked();
    QString error;
    if (WriteUserTestFile(path, GridTexts(), s, &error)) return true;
    ShowBox(error, vbCritical);
    return false;
}

bool frmABD0100Dips::LoadUserTestFile(const QString& path)
{
    UserTestFile f;
    QString error;
    // Read into a local first, so a file that is refused leaves the window as it was. The reader
    // is told the grid's row count and the mode.
    if (!ReadUserTestFile(path, grdSettings->maxRows(), gOutputMode == ModeDc, f, &error)) {
        ShowBox(error, vbCritical);
        return false;
    }
    for (int r = 0; r < f.rows.size(); ++r)
        for (int c = 0; c < 3; ++c) grdSettings->setValue(r + 1, c + 1, f.rows[r][size_t(c)]);
    // Settings the file lacks leave their boxes alone. Setting a text from code does not send
    // editingFinished, so the entry checks do not run and the remembered values are updated here.
    // Otherwise a later refused entry would bring back a value from before the file.
    if (f.vnom) {
        txtVNom->setText(*f.vnom);
        St().lastVNom = ToSingle(*f.vnom);
    }
    if (f.fnom) {
        txtFNom->setText(*f.fnom);
        St().lastFNom = ToSingle(*f.fnom);
    }
    if (f.delay) txtUserDelay->setText(*f.delay);
    if (f.repeat) txtRepeat->setText(*f.repeat);
    chkRetrigger->setChecked(f.retrigger != 0);
    if (f.freqF1) txtFreqF1->setText(*f.freqF1);
    if (f.freqF2) txtFreqF2->setText(*f.freqF2);
    for (int i = 0; i < 3; ++i) chkPhase[size_t(i)]->setChecked(f.phases[size_t(i)] != 0);
    return true;
}

void frmABD0100Dips::mnuFNew_Click()
{
    const float v = ToSingle(txtVNom->text());
    const int type = cmbTestNumber->currentIndex() + 1;
    // Copies the selected type from the loaded table again, which discards edits in the grid.
    ShowTableType(type);
    ShowGraphForVoltage(type, v);
    BuildRowTransient(1, false);
    // Counts as changed and has no name: closing will ask about saving, and Save goes on to Save
    // As instead of overwriting the file opened before.
    St().tableChanged = true;
    St().userTestFileName.clear();
}

void frmABD0100Dips::mnuFOpen_Click()
{
    SwitchingState& st = St();
    const std::optional<QString> chosen = ShowFileDialog(UserFileDialog(FileDialogKind::Open, "Open User Test File..."));
    if (!chosen) return;
    const QString name = WithUserFileExtension(*chosen);
    // Remembered before the extension is checked, so the next dialog starts in the same folder
    // even after a refusal.
    st.dialogName = name;
    if (!HasUserFileExtension(name)) {
        ShowBox(QStringLiteral("File type selected is not a valid for this test mode.\r\nIEC 61000-4 file type must be "
                               ".ABD0100_1_8."),
                vbInformation);
        return;
    }
    if (!LoadUserTestFile(name)) return;
    st.tableChanged = false;
    // Set before the graph, whose title is made from this name. The title number 0 stands for a
    // user file, since types start at 1.
    st.userTestFileName = name;
    ShowGraphForVoltage(0, ToSingle(txtVNom->text()));
    BuildRowTransient(1, false);
}

void frmABD0100Dips::mnuFSave_Click()
{
    SwitchingState& st = St();
    if (st.userTestFileName.isEmpty()) {
        mnuFSAs_Click();
        return;
    }
    // After a failed write the changed mark stays, so closing still asks.
    if (SaveUserTestFile(st.userTestFileName)) st.tableChanged = false;
}

void frmABD0100Dips::mnuFSAs_Click()
{
    SwitchingState& st = St();
    const std::optional<QString> chosen = ShowFileDialog(UserFileDialog(FileDialogKind::Save, "Save User Test File..."));
    if (!chosen) return;
    QString name = *chosen;
    // A name without any extension gets the program's own: "run1" becomes "run1.ABD0100_1_8" if
    // that is the constant's value, while "run1.txt" is kept as typed.
    if (QFileInfo(name).suffix().isEmpty()) name += QLatin1String(kUserFileExtension);
    st.dialogName = name;
    // Asked about the completed name. No is the default button, so pressing Enter by habit does
    // not overwrite the file.
    if (QFileInfo::exists(name)
        && ShowBox(QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"),
                   vbYesNo | vbQuestion | vbDefaultButton2)
               != vbYes)
        return;
    if (SaveUserTestFile(name)) {
        st.tableChanged = false;
        st.userTestFileName = name;
    }
}

// ---- Edit menu.

void frmABD0100Dips::mnuECopy_Click()
{
    const int r = grdSettings->activeRow();
    // Below 1 there is no active row, and the row clipboard keeps its contents.
    if (r < 1) return;
    // The row goes to the shared state, not to the system clipboard, and stays there for repeated
    // pasting.
    for (int c = 0; c < 3; ++c) St().rowClipboard[size_t(c)] = grdSettings->text(r, c + 1);
}

void frmABD0100Dips::mnuECut_Click()
{
    const int r = grdSettings->activeRow();
    if (r < 1) return;
    // Copied before the deletion, after which the texts of the row are gone.
    mnuECopy_Click();
    grdSettings->deleteRows(r);
    St().tableChanged = true;
}

void frmABD0100Dips::mnuEPaste_Click()
{
    const int r = grdSettings->activeRow();
    if (r < 1) return;
    // The row is inserted first and filled afterwards, so pasting adds a row instead of writing
    // over the active one.
    grdSettings->insertRows(r);
    for (int c = 0; c < 3; ++c) grdSettings->setText(r, c + 1, St().rowClipboard[size_t(c)]);
    St().tableChanged = true;
}

// ---- Report.

void frmABD0100Dips::FillReportRecord(int outputMode)
{
    SwitchingState& st = St();
    SwitchingRecordInput in;
    in.outputMode = outputMode;
    in.userTestFileName = st.userTestFileName;
    // Both voltages are handed over together with the mode, which tells them apart.
    in.acVoltage = gPhase[0].Voltage;
    in.dcVoltage = gPhase[0].DcOffset;
    in.frequency = gFreq;
    in.eut = txtEUT->text();
    in.testedBy = txtTestedBy->text();
    in.comment = txtComment->text();
    in.site = txtSite->text();
    in.temperature = txtTemp->text();
    in.humidity = txtHumidity->text();
    in.pressure = txtPressure->text();
    // A box counts by its own enabled state: in single phase the frame is disabled (its ticked phase A
    // still runs) and the report names the phases that ran.
    for (int i = 0; i < 3; ++i)
        in.phaseUsed[size_t(i)] = chkPhase[size_t(i)]->isChecked() && chkPhase[size_t(i)]->isEnabledTo(fraPhase);
    FillSwitchingRecord(st.record, in, QDateTime::currentDateTime());
    // Kept as text at the start of the run, because the type list can be changed again before the
    // report is printed.
    st.testSelectionText = TestSelectionTextFor(GetSelectedTable(), cmbTestNumber->currentText());
}

QImage frmABD0100Dips::GraphPicture(int row)
{
    // Makes the requested row the current preview and puts it on the visible graph, which is then
    // restyled for the picture and restored.
    BuildRowTransient(row, false);
    // Black on white for the document; the curve keeps its colour. The time axis spans the event (its
    // lead-in, the event and as long again after it), so a short event fills the picture.
    Graph& g = *pegoGraphic;
    // Colours and point count are noted before anything is changed, so that the screen can be put
    // back below.
    const QColor back = g.backColor(), fore = g.foreColor();
    const int shown = g.points();
    const int points = PreviewEventPoints(mPreview);
    const auto label = [&g](int span) {
        g.clearPointLabels();
        for (int p = 0; p < span - 1; p += 10) g.setPointLabel(p, GraphPointLabel(p));
    };
    g.setBackColor(Qt::white);
    g.setForeColor(Qt::black);
    g.setPoints(points);
    // The helper stops one short of its argument, hence the added one: 300 points pass 301 and get
    // labels from 0 to 290. On restoring, 5199 points pass 5200, as SetupGraph does.
    label(points + 1);
    g.setData(mPreview.data(), points);
    g.redraw();
    const QImage picture = g.toImage(QSize(720, 340));
    g.setBackColor(back);
    g.setForeColor(fore);
    g.setPoints(shown);
    label(shown + 1);
    // Gives the graph the full preview again; the picture used the first part of it.
    PlotPreview();
    return picture;
}

void frmABD0100Dips::Print_ABD100_Word()
{
    SwitchingState& st = St();
    ShowStatus(DocumentReportStartText());
    const SwitchingTemplate t = SwitchingTemplateFor(GetSelectedTable());
    SwitchingDocument doc;
    doc.templatePath = QDir(ReportTemplateFolder()).filePath(t.templateName);
    doc.savePath = DocumentReportName(t.prefix, t.prefix);
    // No name means no document: nothing is written.
    if (doc.savePath.isEmpty()) return;
    doc.figure = GetSelectedTable();
    doc.cells = GridTexts();
    doc.freqF1 = txtFreqF1->text();
    doc.freqF2 = txtFreqF2->text();
    doc.selectionText = st.testSelectionText;
    // Taken from the last run, not from the grid, so an aborted run is reported with the rows it
    // finished.
    doc.runRows = st.runRows;
    doc.completedRows = st.completedRows;
    // The pictures are made on request through the callback, by redrawing this window's graph for
    // the row asked for.
    WriteSwitchingDocument(doc, st.record, [this](int row) { return GraphPicture(row); },
                           [this](const QString& text) { ShowStatus(text); });
}

void frmABD0100Dips::mnuFPrint_Click()
{
    TestReportData& r = St().record;
    PrintRequestTexts texts;
    texts.busy = QStringLiteral("Printing Report, please wait...");
    RunPrintRequest(
        mnuFPrint, cmdPrint, [this](const QString& t) { ShowStatus(t); },
        [this, &r] {
            // The operator's texts are read again at printing, so notes typed after the start
            // still reach the report. The measured conditions of the run stay as recorded.
            r.EUT = txtEUT->text();
            r.TestedBy = txtTestedBy->text();
            r.Temperature = txtTemp->text();
            r.TestSite = txtSite->text();
            r.Humidity = txtHumidity->text();
            r.Pressure = txtPressure->text();
            r.Comment = txtComment->text();
            if (gReportFormat == ReportWord) {
                Print_ABD100_Word();
            } else {
                // Override cursors are stacked: one is taken off so that the box has a normal
                // pointer, and one is put back to keep the count the same for the caller.
                QApplication::restoreOverrideCursor();
                ShowBox(DocumentReportOnlyText(), vbExclamation);
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
        },
        texts);
}
