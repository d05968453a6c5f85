/*
 * Builds and serves the window in which an operator sets up the voltage fluctuation or the
 * frequency variation test; the profile chosen at construction supplies captions, tabs, grid
 * columns and file naming for the one or the other. Construction lays out the widgets, connects
 * them, then fills in the defaults, in that order, since each step uses what the one before made.
 * Edits to the sequence grid set a changed flag, which a successful load or save clears and which
 * closing the window consults. Open, Save and Save As keep the grid's file and a companion user
 * data file together. Closing while a test runs only asks for a stop, and the close is put off
 * until the run has ended.
 */
#include "compliance/frmFlucTest.h"

#include "compliance/services/testreport.h"
#include "compliance/testwindow_parts.h"
#include "compliance/services/testwindow.h"
#include "link/conversions.h"
#include "link/globals.h"
#include "link/help.h"
#include "link/programfiles.h"
#include "link/stringtable.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {

QString IecTestFolder() { return QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test")); }

// The parent owns the label through Qt, so no caller deletes it. The background is left alone
// here; the run colours these labels later through their palette.
QLabel* SunkenLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

} // namespace

// The profile is set in the initialiser list because BuildWindow and Form_Load both read it.
// Form_Load must come second: it writes to panels, edit boxes and the timer that BuildWindow
// creates.
frmFlucTest::frmFlucTest(FlucTest test, QWidget* owner) : QDialog(owner), mProfile(FlucProfileFor(test))
{
    setObjectName(mProfile.window);
    setWindowTitle(mProfile.caption);
    // Replaces the flags QDialog chose. Qt::Window keeps a dialog that has an owner a top-level
    // window of its own, and the minimise button is why the opener has to deal with a minimised
    // window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    BuildWindow();
    Form_Load();
}

frmFlucTest::~frmFlucTest()
{
    if (mClock) mClock->stop();
}

// Lays out menus, three tab pages, the right-hand column and the status panels, then connects the
// signals last, when the actions and widgets they name exist.
void frmFlucTest::BuildWindow()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 0, 6, 0);

    root->setMenuBar(BuildTestMenus(*this, true));

    auto* body = new QHBoxLayout;
    root->addLayout(body);
    TabStrip1 = new QTabWidget(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    body->addWidget(TabStrip1, 1);

    // Page 1: the nominal settings and the test options.
    auto* setup = new QWidget;
    // The page has no parent yet; addTab in the loop below hands it to the tab widget, which owns
    // it from then on. The other two pages are treated the same way.
    fraTabs[0] = setup;
    auto* sg = new QVBoxLayout(setup);
    fraNominal = new QGroupBox(QStringLiteral("Nominal Settings:"), setup);
    fraNominal->setObjectName(QStringLiteral("fraNominal"));
    auto* ng = new QGridLayout(fraNominal);
    const char* captions[] = {"Unom =", "Fnom ="};
    const char* units[] = {"V", "Hz"};
    // The index carries meaning beyond the layout: box 0 is the voltage and box 1 the frequency,
    // and the run reads them by these numbers.
    for (int i = 0; i < 2; ++i) {
        txtParm[size_t(i)] = new QLineEdit(fraNominal);
        txtParm[size_t(i)]->setObjectName(QStringLiteral("txtParm_%1").arg(i));
        txtParm[size_t(i)]->setMaximumWidth(80);
        txtParm[size_t(i)]->setAlignment(Qt::AlignRight);
        ng->addWidget(new QLabel(QLatin1String(captions[i]), fraNominal), i, 0);
        ng->addWidget(txtParm[size_t(i)], i, 1);
        ng->addWidget(new QLabel(QLatin1String(units[i]), fraNominal), i, 2);
    }
    ng->setColumnStretch(3, 1);
    sg->addWidget(fraNominal);

    fraTestOptions = new QGroupBox(QStringLiteral("Test Options:"), setup);
    fraTestOptions->setObjectName(QStringLiteral("fraTestOptions"));
    auto* to = new QGridLayout(fraTestOptions);
    chkSourceQualification = new QCheckBox(QStringLiteral("Include Source Regulation Check"), fraTestOptions);
    chkSourceQualification->setObjectName(QStringLiteral("chkSourceQualification"));
    // String 2010 is also what the run writes here when the regulation check is not ticked, so the
    // label reads the same before a run and after one without the check.
    lblRegulationResult = SunkenLabel(LoadResString(2010), fraTestOptions, "lblRegulationResult");
    lblRegulationResult->setMinimumWidth(90);
    chkPeakCurrent = new QCheckBox(QStringLiteral("Include Peak Current test"), fraTestOptions);
    chkPeakCurrent->setObjectName(QStringLiteral("chkPeakCurrent"));
    lblPeakCurrent = SunkenLabel(QStringLiteral("0.000"), fraTestOptions, "lblPeakCurrent");
    lblDim1 = new QLabel(QStringLiteral("A"), fraTestOptions);
    lblDim1->setObjectName(QStringLiteral("lblDim_1"));
    to->addWidget(chkSourceQualification, 0, 0);
    to->addWidget(lblRegulationResult, 0, 1);
    to->addWidget(chkPeakCurrent, 1, 0);
    to->addWidget(lblPeakCurrent, 1, 1);
    to->addWidget(lblDim1, 1, 2);
    to->setColumnStretch(3, 1);
    sg->addWidget(fraTestOptions);
    sg->addStretch();

    // Page 2: the sequence grid.
    auto* levels = new QWidget;
    fraTabs[1] = levels;
    auto* lv = new QVBoxLayout(levels);
    grdSequence = new Grid(levels);
    grdSequence->setObjectName(QStringLiteral("grdSequence"));
    // The two flags belong to different Qt enums, so they are joined as integers and converted
    // back to one alignment value.
    grdSequence->horizontalHeader()->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    grdSequence->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    // Room for two lines of header text plus 8 pixels, since captions wrap and are not elided.
    // With a line spacing of 16 the minimum is 2 * 16 + 8 = 40 pixels.
    grdSequence->horizontalHeader()->setMinimumHeight(2 * grdSequence->fontMetrics().lineSpacing() + 8);
    lv->addWidget(grdSequence);

    // Page 3: the observations.
    auto* obs = new QWidget;
    fraTabs[2] = obs;
    auto* ov = new QVBoxLayout(obs);
    txtObservation = new QTextEdit(obs);
    txtObservation->setObjectName(QStringLiteral("txtObservation"));
    txtObservation->setAcceptRichText(false);
    txtObservation->setPlainText(QStringLiteral("Observations:"));
    ov->addWidget(txtObservation);

    // One index ties page, tab caption and tool tip together, so the profile's lists must keep the
    // order setup, sequence, observations.
    for (int i = 0; i < 3; ++i) {
        fraTabs[size_t(i)]->setObjectName(mProfile.frameName + QStringLiteral("_%1").arg(i));
        TabStrip1->addTab(fraTabs[size_t(i)], mProfile.tabs[size_t(i)]);
        TabStrip1->setTabToolTip(i, mProfile.tabTips[size_t(i)]);
    }

    // ---- User data, output indicator, the run buttons and the result.
    auto* right = new QVBoxLayout;
    body->addLayout(right);
    right->addWidget(BuildUserDataFrame(*this));
    right->addLayout(BuildOutputIndicator(*this));

    auto* buttons = new QGridLayout;
    cmdStart = new QPushButton(QStringLiteral("Sta&rt"), this);
    cmdAbort = new QPushButton(QStringLiteral("&Stop"), this);
    cmdPrint = new QPushButton(QStringLiteral("Print Report"), this);
    const char* names[] = {"cmdStart", "cmdAbort", "cmdPrint"};
    QPushButton* all[] = {cmdStart, cmdAbort, cmdPrint};
    for (int i = 0; i < 3; ++i) {
        all[i]->setObjectName(QLatin1String(names[i]));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit
        // box could then press one of them, Start included.
        all[i]->setAutoDefault(false);
    }
    buttons->addWidget(cmdStart, 0, 0);
    buttons->addWidget(cmdAbort, 0, 1);
    buttons->addWidget(cmdPrint, 1, 0, 1, 2);
    right->addLayout(buttons);
    lblResult = SunkenLabel(QString(), this, "lblResult");
    lblResult->setMinimumHeight(28);
    QFont big = lblResult->font();
    big.setBold(true);
    lblResult->setFont(big);
    right->addWidget(lblResult);
    right->addStretch();

    root->addWidget(BuildStatusPanels(*this));
    resize(780, 480);

    // Signals: the operator's clicks and edits only (code that fills the grid marks nothing).
    connect(TabStrip1, &QTabWidget::currentChanged, this, [this] { TabStrip1_Click(); });
    connect(grdSequence, &Grid::cellEdited, this, [this] { MarkGridChanged(); });
    connect(mnuFNew, &QAction::triggered, this, &frmFlucTest::mnuFNew_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmFlucTest::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, &frmFlucTest::mnuFSave_Click);
    connect(mnuFSAs, &QAction::triggered, this, [this] { mnuFSAs_Click(); });
    connect(mnuFPrint, &QAction::triggered, this, &frmFlucTest::mnuFPrint_Click);
    connect(mnuFExit, &QAction::triggered, this, &frmFlucTest::mnuFExit_Click);
    connect(mnuEInsert, &QAction::triggered, this, &frmFlucTest::mnuEInsert_Click);
    connect(mnuEDelete, &QAction::triggered, this, &frmFlucTest::mnuEDelete_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmFlucTest::mnuHelp_Click);
    connect(mnuRAll, &QAction::triggered, this, &frmFlucTest::mnuRAll_Click);
    connect(mnuRAbort, &QAction::triggered, this, &frmFlucTest::mnuRAbort_Click);
    connect(cmdStart, &QPushButton::clicked, this, &frmFlucTest::cmdStart_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmFlucTest::cmdAbort_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmFlucTest::cmdPrint_Click);

    // Only created and connected here; Form_Load starts it once the panels have their first
    // contents.
    mClock = new QTimer(this);
    connect(mClock, &QTimer::timeout, this, &frmFlucTest::UpdateClockPanels);
}

// Every status text set through here goes both to the first panel, where StatusText reads it back,
// and out as a signal for listeners.
void frmFlucTest::SetStatus(const QString& text)
{
    Panels[0]->setText(text);
    Q_EMIT StatusChanged(text);
}

QString frmFlucTest::StatusText() const { return Panels[0]->text(); }

void frmFlucTest::UpdateClockPanels() { ShowClockPanels(Panels); }

// Fills the built window with its texts, grid layout and nominal defaults. An exception is shown
// in a box and the window still opens, because the steps after the try block run either way.
void frmFlucTest::Form_Load()
{
    try {
        // Tool tips as string numbers, given their texts by LoadFormResources.
        Panels[0]->setText(LoadResString(1135));
        Panels[0]->setToolTip(QStringLiteral("1137"));
        Panels[1]->setToolTip(QStringLiteral("1132"));
        Panels[2]->setToolTip(QStringLiteral("1133"));
        // Fills the clock panels at once; the timer's first tick comes only after its interval of
        // 1000 ms.
        UpdateClockPanels();
        mClock->start(1000);
        LoadFormResources(this);
        SetupFlucGrid(*grdSequence, mProfile, QChar(gDecimalChar));
        UpdateOutputIndicator(this);
        // Cleared after the grid has been set up, so a fresh window does not ask to be saved when
        // it closes.
        mSetupChanged = false;
        // The run takes its nominal values from the text of these boxes, so what is shown is what
        // it starts from: a frequency of 50.04 appears with one decimal, as 50.0.
        txtParm[0]->setText(FormatDisplay(gPhase[0].Voltage, QStringLiteral("##0.0")));
        txtParm[1]->setText(FormatDisplay(gFreq, QStringLiteral("##0.0")));
        StartWordProcessorOnce();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    // Stop is available only during a run. These lines stand outside the try block so that a
    // failed load cannot leave it enabled.
    cmdAbort->setEnabled(false);
    mnuRAbort->setEnabled(false);
    Form_Activate();
    // Set last: until then event() passes over window activations, and Form_Activate runs only by
    // the direct call above.
    mLoaded = true;
}

// Activation refreshes the window, and being shown arms the question about unsaved changes again
// for the next close. The event still goes on to QDialog in both cases.
bool frmFlucTest::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && mLoaded) Form_Activate();
    if (e->type() == QEvent::Show) mUnloaded = false;
    return QDialog::event(e);
}

void frmFlucTest::Form_Activate()
{
    // The output state is a global that other code can change while this window is in the
    // background, so the indicator is brought up to date on each activation.
    UpdateOutputIndicator(this);
    // No peak current test is offered in these windows.
    chkPeakCurrent->setChecked(false);
    chkPeakCurrent->setHidden(true);
    lblPeakCurrent->setHidden(true);
    lblDim1->setHidden(true);
}

// The user's close box and mnuFExit_Click both arrive here.
void frmFlucTest::closeEvent(QCloseEvent* e)
{
    // Closing during a run stops it; the window closes once the run's end step has run.
    if (mRunning) {
        mCloseAfterRun = true;
        mnuRAbort_Click();
        e->ignore();
        return;
    }
    if (!mUnloaded) {
        // The flag makes the unsaved changes question appear once per close: QDialog::closeEvent
        // calls the virtual reject() on a visible dialog, which would otherwise ask a second time.
        Form_QueryUnload();
        mUnloaded = true;
    }
    QDialog::closeEvent(e);
}

void frmFlucTest::reject()
{
    // Escape closes the window the same way as its close box.
    if (mRunning) {
        mCloseAfterRun = true;
        mnuRAbort_Click();
        // Returning without calling QDialog::reject keeps the window, and the objects the run is
        // using, in place until the run has ended.
        return;
    }
    if (!mUnloaded) {
        Form_QueryUnload();
        mUnloaded = true;
    }
    QDialog::reject();
}

// Offers to save a changed grid before the window goes. It returns nothing, so it has no say in
// whether the close proceeds.
void frmFlucTest::Form_QueryUnload()
{
    try {
        cmdAbort->setEnabled(false);
        cmdStart->setEnabled(true);
        if (mSetupChanged
            && MsgBox(LoadResString(2044) + QStringLiteral("\r\n") + LoadResString(2045), vbYesNo | vbQuestion, gAppTitle)
                   == vbYes)
            mnuFSAs_Click();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
}

void frmFlucTest::TabStrip1_Click()
{
    // The tab widget shows the page of the selected tab itself.
}

void frmFlucTest::MarkGridChanged() { mSetupChanged = true; }

void frmFlucTest::mnuEInsert_Click()
{
    // Grid rows count from 1 here, so an active row below that is taken as the first: 0 becomes 1,
    // while 4 stays 4. Deleting follows the same rule.
    grdSequence->insertRows(std::max(1, grdSequence->activeRow()));
    // Set by hand because the changed flag is otherwise tied to cellEdited, which stands for the
    // operator's own cell edits.
    mSetupChanged = true;
}

void frmFlucTest::mnuEDelete_Click()
{
    grdSequence->deleteRows(std::max(1, grdSequence->activeRow()));
    mSetupChanged = true;
}

// The result is stored before close(), since closing may destroy the window. During a run close()
// is refused by closeEvent and becomes a stop request.
void frmFlucTest::mnuFExit_Click()
{
    gDialogResult = 1;
    close();
}

void frmFlucTest::mnuHelp_Click() { ShowHelp(mProfile.helpTopic); }

void frmFlucTest::mnuFPrint_Click() { PrintReport(); }

// ---- Setup files.

void frmFlucTest::mnuFNew_Click()
{
    // The second button, No, is the default, so a stray Enter does not wipe the grid, the EUT text
    // and the comment.
    const int answer = MsgBox(LoadResString(1531) + QStringLiteral("\r\n") + LoadResString(1532),
                              vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
    if (answer != vbYes) return;
    ClearFlucGrid(*grdSequence);
    txtEUT->clear();
    txtComment->clear();
}

// Shared by Open and Save As, so both start from the name last accepted in either of them.
FileDialogRequest frmFlucTest::SetupFileDialog(FileDialogKind kind, const QString& title) const
{
    FileDialogRequest r;
    r.kind = kind;
    r.title = title;
    r.filter = mProfile.filter;
    r.overwritePrompt = false;   // Save As asks itself
    // The test folder at first, then where the last name was.
    if (mDialogName.isEmpty()) {
        r.initialDir = IecTestFolder();
        r.defaultName = QLatin1Char('*') + mProfile.extension;
    } else {
        r.initialDir = QFileInfo(mDialogName).absolutePath();
        r.defaultName = QFileInfo(mDialogName).fileName();
    }
    return r;
}

void frmFlucTest::mnuFOpen_Click()
{
    try {
        const std::optional<QString> chosen =
            ShowFileDialog(SetupFileDialog(FileDialogKind::Open, QStringLiteral("Open IEC Test File...")));
        if (!chosen) return;
        const QString name = CompleteFlucName(*chosen, mProfile);
        // Remembered before the type check and the load, so the next dialog starts in this folder
        // even if the file is then turned down.
        mDialogName = name;
        if (!HasFlucExtension(name, mProfile)) {
            MsgBox(FlucWrongTypeMessage(mProfile), vbInformation, gAppTitle);
            return;
        }
        QString error;
        const bool loaded = grdSequence->loadFile(name, &error);
        if (!loaded) MsgBox(error, vbCritical, gAppTitle);
        // The companion file's name is derived from the setup name. It is read even when the grid
        // did not load.
        LoadUserData(this, FlucUserFileName(name, mProfile));
        // After a run the report record still describes that run and its setup file, so printing
        // is switched off once another file has been opened.
        mnuFPrint->setEnabled(false);
        cmdPrint->setEnabled(false);
        // Only a grid that loaded changes which file Save writes to; after a failed load the
        // earlier name and changed flag stand.
        if (loaded) {
            mSetupChanged = false;
            mSetupFileName = name;
        }
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
}

// Returns true only when the grid was written; a cancelled dialog, a declined overwrite, a failed
// save and an exception all give false.
bool frmFlucTest::mnuFSAs_Click()
{
    try {
        const std::optional<QString> chosen =
            ShowFileDialog(SetupFileDialog(FileDialogKind::Save, QStringLiteral("Save IEC Test File...")));
        if (!chosen) return false;
        // The overwrite question below must test this completed name, which can differ from the
        // one typed in the dialog.
        const QString name = SaveAsFlucName(*chosen, mProfile);
        mDialogName = name;
        if (QFileInfo::exists(name)
            && MsgBox(LoadResString(1511) + QStringLiteral("\r\n") + LoadResString(1512),
                      vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
            return false;
        return SaveGridTo(name);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
        return false;
    }
}

// The common end of Save and Save As. The setup name and the changed flag move only after a
// successful grid save, so after a failure closing the window still offers to save.
bool frmFlucTest::SaveGridTo(const QString& name)
{
    QString error;
    const bool saved = grdSequence->saveFile(name, false, &error);
    if (!saved) MsgBox(QStringLiteral("The test file could not be saved:\r\n") + error, vbCritical, gAppTitle);
    // The user data goes beside the setup file whatever the grid's save answered.
    SaveUserData(this, FlucUserFileName(name, mProfile));
    if (saved) {
        mSetupChanged = false;
        mSetupFileName = name;
    }
    return saved;
}

void frmFlucTest::mnuFSave_Click()
{
    // A grid that was never loaded or saved has no file yet, so Save becomes Save As, with its
    // overwrite question. With a known name the file is written without asking.
    if (mSetupFileName.isEmpty()) {
        mnuFSAs_Click();
        return;
    }
    try {
        SaveGridTo(mSetupFileName);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
}

// ---- The opener.

void ShowFlucTestWindow(FlucTest test, QWidget* owner)
{
    // One slot per test, 0 for voltage and 1 for frequency, kept between calls. A QPointer turns
    // null when its window is deleted, so the next request builds a new window instead of using a
    // dead one.
    static std::array<QPointer<frmFlucTest>, 2> open;
    QPointer<frmFlucTest>& w = open[test == FlucFrequency ? 1 : 0];
    if (!w) {
        w = new frmFlucTest(test, owner);
        // Closing then deletes the window, which empties its slot above.
        w->setAttribute(Qt::WA_DeleteOnClose);
    }
    // show() alone would leave a minimised window minimised, so that case is restored explicitly
    // before the window is raised and activated.
    if (w->isMinimized()) w->showNormal();
    else w->show();
    w->raise();
    w->activateWindow();
}
