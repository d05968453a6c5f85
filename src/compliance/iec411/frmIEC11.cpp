#include "compliance/iec411/frmIEC11.h"

#include "compliance/services/testreport.h"
#include "compliance/services/testwindow.h"
#include "compliance/iec411/state.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "link/runerrors.h"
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
#include "link/reading.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <functional>

namespace {

const char* const kCaption = "EN/IEC 61000-4-11 Voltage Dips, Interruptions and Variations Test";
constexpr int kHelpTopic = 340;

// Runs one step of a load or activation: an error is shown with the module's text and the next step runs.
void TrapStep(const char* module, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()) + QStringLiteral("\r\n") + QLatin1String(module), vbExclamation, gAppTitle);
    } catch (...) {
        MsgBox(QStringLiteral("Unexpected error\r\n") + QLatin1String(module), vbExclamation, gAppTitle);
    }
}


// A radio button's check cleared even when it is the group's checked one.
void Uncheck(QRadioButton* b)
{
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
}

} // namespace

frmIEC11::frmIEC11(QWidget* owner)
    : TestWindowFrame(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("frmIEC11"));
    setWindowTitle(QLatin1String(kCaption));
    // The layout shown when a command starts chooses the file: the dips or the variations setup.
    mSetupFile = SetupFileCommands({
        .kind = [this] { return SetupKind(FileLayout()); },
        .fileName = [this]() -> QString& { return FileLayout() == Iec11Dips ? mDipsFile : mVarsFile; },
        .changed = &mChanged,
        .read = [this](const QString& name) { return LoadGridFrom(name); },
        .write = [this](const QString& name) { return SaveGridTo(name); },
        .afterRead = [this] {
            mnuFPrint->setEnabled(false);
            cmdPrint->setEnabled(false);
            ApplySelectButtonRule();
        },
        .opened = [this](const QString&) { mLayout = TestMode(); },
    });
    BuildWindow();
    Form_Load();
}

// The test setup page: the nominal values, the test mode, the test options, the phase and the edition.
QWidget* frmIEC11::BuildSetupPage()
{
    auto* setup = new QWidget;
    fraIEC411[0] = setup;
    setup->setObjectName(QStringLiteral("fraIEC411_0"));
    auto* sg = new QGridLayout(setup);
    auto* nominal = new QGridLayout;
    auto addNominal = [&](int row, const char* caption, QLineEdit*& box, const char* name, const char* unit) {
        auto* l = new QLabel(QLatin1String(caption), setup);
        box = new QLineEdit(setup);
        box->setObjectName(QLatin1String(name));
        box->setMaximumWidth(80);
        auto* u = new QLabel(QLatin1String(unit), setup);
        nominal->addWidget(l, row, 0);
        nominal->addWidget(box, row, 1);
        nominal->addWidget(u, row, 2);
    };
    addNominal(0, "Fnom =", txtFnom, "txtFnom", "Hz");
    addNominal(1, "Unom =", txtParm, "txtParm", "V");
    nominal->setColumnStretch(3, 1);
    txtFnom->setText(QStringLiteral("50.00"));
    txtParm->setText(QStringLiteral("0"));
    sg->addLayout(nominal, 0, 0);

    fraTestMode = new QGroupBox(QStringLiteral("Test mode:"), setup);
    fraTestMode->setObjectName(QStringLiteral("fraTestMode"));
    auto* tm = new QVBoxLayout(fraTestMode);
    const char* modes[] = {"Dips and Interruptions", "Voltage Variations"};
    for (int i = 0; i < 2; ++i) {
        optMain[size_t(i)] = new QRadioButton(QLatin1String(modes[i]), fraTestMode);
        optMain[size_t(i)]->setObjectName(QStringLiteral("optMain_%1").arg(i));
        tm->addWidget(optMain[size_t(i)]);
    }
    optMain[0]->setChecked(true);
    sg->addWidget(fraTestMode, 1, 0);

    fraTestOptions = new QGroupBox(QStringLiteral("Test Options:"), setup);
    fraTestOptions->setObjectName(QStringLiteral("fraTestOptions"));
    auto* to = new QGridLayout(fraTestOptions);
    chkPeakCurrent = new QCheckBox(QStringLiteral("Include Peak Current test"), fraTestOptions);
    chkPeakCurrent->setObjectName(QStringLiteral("chkPeakCurrent"));
    // No peak is read before the peak current test has run.
    lblPeakCurrent = new QLabel(QLatin1String(kReadingNotTaken), fraTestOptions);
    lblPeakCurrent->setObjectName(QStringLiteral("lblPeakCurrent"));
    lblPeakCurrent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPeakCurrent->setFrameShape(QFrame::Panel);
    lblPeakCurrent->setFrameShadow(QFrame::Sunken);
    lblPeakCurrent->setMinimumWidth(70);
    to->addWidget(chkPeakCurrent, 0, 0, 1, 3);
    to->addWidget(lblPeakCurrent, 1, 1);
    to->addWidget(new QLabel(QStringLiteral("A"), fraTestOptions), 1, 2);
    to->setColumnMinimumWidth(0, 18);
    to->setColumnStretch(3, 1);
    sg->addWidget(fraTestOptions, 2, 0);

    fraPhase = new QGroupBox(QStringLiteral("&Phase:"), setup);
    fraPhase->setObjectName(QStringLiteral("fraPhase"));
    auto* ph = new QVBoxLayout(fraPhase);
    const char* phases[] = {"A", "B", "C", "All", "A + B", "A + C", "B + C"};
    const char* tips[] = {"", "", "", "", "Select for V L-L drops on Vab", "Select for V L-L drops on Vac",
                          "Select for V L-L drops on Vbc"};
    for (int i = 0; i < PhaseChoiceCount; ++i) {
        optPhase[size_t(i)] = new QRadioButton(QLatin1String(phases[i]), fraPhase);
        optPhase[size_t(i)]->setObjectName(QStringLiteral("optPhase_%1").arg(i));
        if (*tips[i]) optPhase[size_t(i)]->setToolTip(QLatin1String(tips[i]));
        if (i < 3) NamePhaseButton(optPhase[size_t(i)]);
        ph->addWidget(optPhase[size_t(i)]);
    }
    optPhase[0]->setChecked(true);
    sg->addWidget(fraPhase, 0, 1, 2, 1, Qt::AlignTop);

    fraStandard = new QGroupBox(QStringLiteral("Standard Revision:"), setup);
    fraStandard->setObjectName(QStringLiteral("fraStandard"));
    auto* st = new QVBoxLayout(fraStandard);
    const char* editions[] = {"IEC61000-4-11 Ed 1.0 1994", "IEC61000-4-11 Ed 2.0 2004"};
    const char* editionTips[] = {"Test to Edition 1 standard", "Test to Edition 2 standard"};
    for (int i = 0; i < 2; ++i) {
        optStandard[size_t(i)] = new QRadioButton(QLatin1String(editions[i]), fraStandard);
        optStandard[size_t(i)]->setObjectName(QStringLiteral("optStandard_%1").arg(i));
        optStandard[size_t(i)]->setToolTip(QLatin1String(editionTips[i]));
        st->addWidget(optStandard[size_t(i)]);
    }
    optStandard[0]->setChecked(true);
    sg->addWidget(fraStandard, 2, 1, Qt::AlignTop);
    sg->setRowStretch(3, 1);
    return setup;
}

void frmIEC11::BuildWindow()
{
    // Menus: captions are string numbers, given their texts by LoadFormResources.
    QHBoxLayout* body = BuildFrame(false);

    // ---- The tab strip with its three pages.
    auto* left = new QVBoxLayout;
    body->addLayout(left, 1);
    left->addWidget(TabStrip1, 1);

    // Page 1: test setup.
    QWidget* setup = BuildSetupPage();
    TabStrip1->addTab(setup, QStringLiteral("Test Setup"));
    TabStrip1->setTabToolTip(0, QStringLiteral("General test selections"));

    // Page 2: the step grid.
    auto* levels = new QWidget;
    fraIEC411[1] = levels;
    levels->setObjectName(QStringLiteral("fraIEC411_1"));
    BuildSequencePage(levels);
    TabStrip1->addTab(levels, QStringLiteral("Test Levels"));
    TabStrip1->setTabToolTip(1, QStringLiteral("Displays test sequence, levels and durations"));

    // Page 3: observations.
    auto* obs = new QWidget;
    fraIEC411[2] = obs;
    obs->setObjectName(QStringLiteral("fraIEC411_2"));
    BuildObservationPage(obs);
    TabStrip1->addTab(obs, QStringLiteral("Operator Observations"));
    TabStrip1->setTabToolTip(2, QStringLiteral("Enter EUT observations during test"));

    auto* selectRow = new QHBoxLayout;
    btnSelectAll = new QPushButton(QStringLiteral("Select All"), this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnUnSelectAll = new QPushButton(QStringLiteral("Deselect All"), this);
    btnUnSelectAll->setObjectName(QStringLiteral("btnUnSelectAll"));
    for (QPushButton* b : {btnSelectAll, btnUnSelectAll}) {
        QSizePolicy sp = b->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        b->setSizePolicy(sp);
        b->setAutoDefault(false);
        selectRow->addWidget(b);
    }
    selectRow->addStretch();
    left->addLayout(selectRow);

    // ---- User data, output indicator and the run buttons.
    QVBoxLayout* right = BuildSideColumn();
    body->addLayout(right);
    auto* buttons = new QGridLayout;
    cmdStart = RunButton(QStringLiteral("Sta&rt"), "cmdStart");
    cmdAbort = RunButton(QStringLiteral("&Stop"), "cmdAbort");
    cmdPause = RunButton(QStringLiteral("Pause"), "cmdPause");
    cmdPrint = RunButton(QStringLiteral("Print Report"), "cmdPrint");
    QPushButton* all[] = {cmdStart, cmdAbort, cmdPause, cmdPrint};
    for (int i = 0; i < 4; ++i) buttons->addWidget(all[i], i / 2, i % 2);
    EndSideColumn(right, buttons, false);

    cmdAbort->setEnabled(false);
    cmdPrint->setEnabled(false);
    mnuFPrint->setEnabled(false);
    mnuRAbort->setEnabled(false);
    btnSelectAll->setHidden(true);
    btnUnSelectAll->setHidden(true);
    resize(820, 520);

    // Signals. The test mode reacts to the operator's click only (code selects it without the question);
    // the edition runs its rules whenever it becomes selected, by code too.
    for (int i = 0; i < 2; ++i) {
        connect(optMain[size_t(i)], &QRadioButton::clicked, this, [this, i] { optMain_Click(i); });
        connect(optStandard[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optStandard_Click(i);
        });
    }
    connect(TabStrip1, &QTabWidget::currentChanged, this, [this] { TabStrip1_Click(); });
    connect(btnSelectAll, &QPushButton::clicked, this, &frmIEC11::btnSelectAll_Click);
    connect(btnUnSelectAll, &QPushButton::clicked, this, &frmIEC11::btnUnSelectAll_Click);
    connect(grdSequence, &Grid::cellEdited, this, [this](int row, int col) { CheckChangedCell(col, row); });
    connect(cmdPause, &QPushButton::clicked, this, &frmIEC11::cmdPause_Click);
    ConnectFrame();
    // The run locks the setup and the grid; the observations stay usable.
    mLockedWhileRunning = {grdSequence, fraIEC411[0], fraIEC411[1]};
}

void frmIEC11::Form_Load()
{
    const char* module = "in module IEC411 Form load.";
    TrapStep(module, [&] {
        Panels[0]->setText(QStringLiteral("Ready"));
        Panels[0]->setToolTip(QStringLiteral("Test Status"));
        StartClock();
    });
    TrapStep(module, [&] { LoadFormResources(this); });
    TrapStep(module, [&] {
        if (IsSplitPhase(gModelIndex)) optPhase[PhaseChoiceB]->setEnabled(false);
    });
    TrapStep(module, [&] {
        mStep[0][0] = gPhase[0].Voltage;
        mStep[1][0] = gPhase[0].Voltage;
    });
    // The edition and the line-to-line choices (the phase frame shows them at or above the threshold).
    TrapStep(module, [&] { ApplyChoices(gIec411Standard, SelectedPhaseIndex()); });
    TrapStep(module, [&] {
        mLayout = Iec11Dips;
        SetupSequenceGrid(*grdSequence, Iec11Dips, gIec411Standard, QChar(gDecimalChar));
    });
    TrapStep(module, [&] { UpdateOutputIndicator(this); });
    TrapStep(module, [&] {
        txtParm->setText(FormatDisplay(gPhase[0].Voltage, QStringLiteral("##0.0")));
        txtFnom->setText(FormatDisplay(gFreq, QStringLiteral("##0.00")));
    });
    TrapStep(module, [&] { StartWordProcessorOnce(); });
    if (SourceConnected()) {
        TrapStep(module, [&] {
            GetSourceErrors();
            SendCommandNoCheck(0, QStringLiteral("*cls"));
            SendCommandNoCheck(0, QStringLiteral("iec411:stat off"));
            SetStatus(QStringLiteral("Disabling IEC 411 Mode, please wait 2 seconds..."));
            WaitSeconds(2.0f);
            SendCommandNoCheck(0, QStringLiteral("trig:sync:sour imm"));
            mnuRun->menuAction()->setEnabled(true);
            cmdStart->setEnabled(true);
            SendCommandNoCheck(0, QStringLiteral("iec411:stat on"));
            WaitSeconds(2.0f);
            SetStatus(QStringLiteral("Ready"));
            const QString errors = GetSourceErrors();
            if (ErrorCheckLost(errors)) {
                // Not a range matter: the source did not answer.
                const QString lost = errors.section(QLatin1Char('\n'), 0, 0).trimmed();
                MsgBox(lost + QStringLiteral("\r\nEN 61000-4-11 Test Mode could not be enabled. Check the connection to the source."),
                       vbInformation, gAppTitle);
                SetStatus(lost);
            } else if (!errors.isEmpty()) {
                MsgBox(errors + QStringLiteral(" occurred enabling EN 61000-4-11 Test Mode.\r\nCheck voltage range setting."),
                       vbInformation, gAppTitle);
            }
        });
    }
    mPause = false;
    mChanged = false;
    mLoaded = true;
}

void frmIEC11::ApplyChoices(int requestedEdition, int selected)
{
    Iec11ChoiceInput in;
    in.firmware = gFirmwareRevNum;
    in.newSyntax = UsesNewSyntax();
    in.edition = requestedEdition;
    in.threePhase = gPhaseMode == PhaseThree;
    in.splitPhase = IsSplitPhase(gModelIndex);
    in.selected = selected;
    const Iec11Choices c = Iec11PhaseChoices(in);
    gIec411Standard = c.edition;
    {
        const QSignalBlocker b0(optStandard[0]), b1(optStandard[1]);
        optStandard[1]->setEnabled(c.edition2Enabled);
        optStandard[size_t(c.edition)]->setChecked(true);
    }
    fraPhase->setEnabled(c.phaseFrameEnabled);
    for (int i = 0; i < PhaseChoiceCount; ++i) optPhase[size_t(i)]->setEnabled(c.enabled[size_t(i)]);
    for (int i = PhaseChoiceAB; i <= PhaseChoiceBC; ++i) optPhase[size_t(i)]->setHidden(!c.lineToLineShown);
    if (c.selected >= 0) {
        optPhase[size_t(c.selected)]->setChecked(true);
    } else {
        for (QRadioButton* b : optPhase)
            if (b->isChecked()) Uncheck(b);
    }
}

int frmIEC11::SelectedPhaseIndex() const
{
    for (int i = 0; i < PhaseChoiceCount; ++i)
        if (optPhase[size_t(i)]->isChecked()) return i;
    return 0;
}

int frmIEC11::TestMode() const { return optMain[0]->isChecked() ? Iec11Dips : Iec11Variations; }

void frmIEC11::Form_Activate()
{
    // The changed flag stays: edits made before another window came on top are still unsaved.
    TrapStep("in module IEC411 Activate.", [&] {
        int selected = -1;
        for (int i = 0; i < PhaseChoiceCount; ++i)
            if (optPhase[size_t(i)]->isChecked()) selected = i;
        ApplyChoices(gIec411Standard, selected);
    });
}

bool frmIEC11::Form_QueryUnload()
{
    try {
        cmdAbort->setEnabled(false);
        cmdStart->setEnabled(true);
        if (mChanged) {
            const int answer = MsgBox(LoadResString(1529) + QLatin1Char('\r') + LoadResString(1530),
                                      vbYesNo | vbQuestion, gAppTitle);
            // A save that failed (not one the operator cancelled) keeps the window and its steps open.
            mSaveFailed = false;
            if (answer == vbYes && !mnuFSAs_Click() && mSaveFailed) return false;
        }
        if (SourceConnected()) {
            SendCommandNoCheck(0, QStringLiteral("iec411:stat off"));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            WaitSeconds(2.0f);
            QApplication::restoreOverrideCursor();
        }
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    return true;
}

void frmIEC11::optMain_Click(int index)
{
    if (index == mLayout) return;
    try {
        // Unsaved steps of the present layout are offered for saving before the grid is emptied; a save
        // that does not happen keeps the present test mode and its steps.
        if (mChanged) {
            const int answer = MsgBox(LoadResString(1529) + QLatin1Char('\r') + LoadResString(1530),
                                      vbYesNo | vbQuestion, gAppTitle);
            if (answer == vbYes && !SaveGridAs(mLayout)) {
                optMain[size_t(mLayout)]->setChecked(true);
                return;
            }
        }
        const int layout = index == Iec11Dips ? Iec11Dips : Iec11Variations;
        optMain[size_t(layout)]->setChecked(true);
        SetupSequenceGrid(*grdSequence, layout, gIec411Standard, QChar(gDecimalChar));
        ClearSequenceGrid(*grdSequence, layout, gIec411Standard, QChar(gDecimalChar));
        mLayout = layout;
        mChanged = false;
        mnuFPrint->setEnabled(false);
        cmdPrint->setEnabled(false);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
}

void frmIEC11::optStandard_Click(int index)
{
    if (gIec411Standard != index) {
        gIec411Standard = index;
        SetupSequenceGrid(*grdSequence, TestMode(), gIec411Standard, QChar(gDecimalChar));
    }
    ApplyChoices(index, SelectedPhaseIndex());
}

void frmIEC11::ApplySelectButtonRule()
{
    const bool show = grdSequence->maxCols() == kIec11GridCols && TabStrip1->currentIndex() == 1;
    btnSelectAll->setHidden(!show);
    btnUnSelectAll->setHidden(!show);
}

void frmIEC11::TabStrip1_Click() { ApplySelectButtonRule(); }

void frmIEC11::btnSelectAll_Click()
{
    const int row = grdSequence->activeRow(), col = grdSequence->activeCol();
    for (int r = 1; r <= grdSequence->maxRows(); ++r) grdSequence->setChecked(r, kIec11SelectCol, true);
    if (row > 0 && col > 0) grdSequence->setActiveCell(row, col);
    mChanged = true;
}

void frmIEC11::btnUnSelectAll_Click()
{
    const int row = grdSequence->activeRow(), col = grdSequence->activeCol();
    for (int r = 1; r <= grdSequence->maxRows(); ++r) grdSequence->setChecked(r, kIec11SelectCol, false);
    if (row > 0 && col > 0) grdSequence->setActiveCell(row, col);
    mChanged = true;
}

void frmIEC11::mnuHelp_Click() { ShowHelp(kHelpTopic); }

void frmIEC11::CheckChangedCell(int col, int row)
{
    try {
        mChanged = true;
        ApplyMinimumDipDuration(*grdSequence, TestMode(), row, col);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
    }
}

// ---- Files.

void frmIEC11::mnuFNew_Click()
{
    const int answer = MsgBox(QStringLiteral("This operation will erase all test sequence parameters.\r\n"
                                             "Are your sure you want to continue?"),
                              vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
    if (answer != vbYes) return;
    ClearSequenceGrid(*grdSequence, TestMode(), gIec411Standard, QChar(gDecimalChar));
    mLayout = TestMode();
    txtEUT->clear();
    txtComment->clear();
    ApplySelectButtonRule();
}

SetupFileKind frmIEC11::SetupKind(int layout) const
{
    const QString ext = Iec11SetupExtension(layout);
    const auto complete = [layout](const QString& n) { return CompleteSetupFileName(n, layout); };
    return SetupFileKind{
        .extension = ext,
        .openTitle = QStringLiteral("Open IEC Test File..."),
        .saveTitle = QStringLiteral("Save IEC Test File..."),
        .openFilter = Iec11FileFilter(layout),
        .saveFilter = Iec11FileFilter(layout),
        .completeOpen = complete,
        .completeSave = complete,
        .ofKind = [layout](const QString& n) { return HasLayoutExtension(n, layout); },
        .wrongKind = WrongFileTypeMessage(layout),
        .overwriteQuestion = QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"),
        .openProposesFolder = true,
        // The name last used, with the extension of the layout being saved.
        .saveProposal =
            [ext](const QString& last) {
                return QDir(QFileInfo(last).absolutePath()).filePath(QFileInfo(Iec11UserFileName(last)).completeBaseName() + ext);
            },
    };
}

bool frmIEC11::SaveGridAs(int layout)
{
    mFileLayout = layout;
    const bool saved = mnuFSAs_Click();
    mFileLayout.reset();
    return saved;
}

bool frmIEC11::LoadGridFrom(const QString& name)
{
    QString error;
    const bool loaded = grdSequence->loadFile(name, &error);
    if (!loaded) MsgBox(error, vbCritical, gAppTitle);
    LoadUserFile(Iec11UserFileName(name));
    return loaded;
}

bool frmIEC11::SaveGridTo(const QString& name)
{
    QString error;
    const bool saved = grdSequence->saveFile(name, false, &error);
    mSaveFailed = !saved;
    if (!saved)
        MsgBox(QStringLiteral("The test file could not be saved:\r\n") + error, vbCritical, gAppTitle);
    SaveUserFile(Iec11UserFileName(name));
    return saved;
}

void frmIEC11::SaveUserFile(const QString& fileName)
{
    Iec11UserData d;
    d.testedBy = txtTestedBy->text();
    d.site = txtSite->text();
    d.eut = txtEUT->text();
    d.comment = txtComment->text();
    d.voltage = txtParm->text();
    d.frequency = txtFnom->text();
    QString error;
    if (!WriteIec11UserFile(fileName, d, &error)) MsgBox(error, vbCritical, gAppTitle);
}

void frmIEC11::LoadUserFile(const QString& fileName)
{
    const Iec11UserRead r = ReadIec11UserFile(fileName);
    if (!r.error.isEmpty()) {
        MsgBox(r.error, vbCritical, gAppTitle);
        return;
    }
    const std::pair<QLineEdit*, QString> fields[] = {{txtTestedBy, r.data.testedBy}, {txtSite, r.data.site},
                                                    {txtEUT, r.data.eut}, {txtComment, r.data.comment},
                                                    {txtParm, r.data.voltage}, {txtFnom, r.data.frequency}};
    for (const auto& [box, text] : fields)
        if (!text.isEmpty()) box->setText(text);
    MsgBox(Iec11UserReadNote(r.warning), vbInformation, gAppTitle);
}

// ---- Steps.

void frmIEC11::GetStepValues(int mode, int row) { ::GetStepValues(*grdSequence, row, Step(mode)); }

bool frmIEC11::CheckStepValues(int mode) const { return ::CheckStepValues(mode, Step(mode)); }

float frmIEC11::StepDuration(int mode) const { return ::StepDuration(mode, Step(mode), gIec411Standard, gFreq); }

RunErrors frmIEC11::ProgramStep(int mode)
{
    const QStringList commands = StepCommands(mode, Step(mode), gIec411Standard, gFreq);
    const bool multi = bIsMultiController(gModelIndex);
    RunErrors errors;
    for (const Iec11Target& t : StepTargets(SelectedPhaseIndex(), multi)) {
        for (const QString& c : commands) {
            mRun.SendNoCheck(t.unit, t.prefix + c);
            WaitSeconds(0.05f);
        }
        // The queue of the unit that got the phase's commands, its entries named by its phase.
        errors += ReadRunErrors({QueueUnitOf(t.unit)});
        if (errors.IsLost()) break;
    }
    return errors;
}

void frmIEC11::SendToSelectedUnits(const QString& command)
{
    for (int unit : SelectedUnits(SelectedPhaseIndex(), bIsMultiController(gModelIndex))) {
        mRun.SendNoCheck(unit, command);
        WaitSeconds(0.05f);
    }
}

bool frmIEC11::bOpcDone()
{
    if (!SourceConnected()) return true;
    return mRun.Ask(0, QStringLiteral("*OPC?"), 0).Opc().Complete();
}
