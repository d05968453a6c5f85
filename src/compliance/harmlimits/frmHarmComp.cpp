#include "compliance/harmlimits/frmHarmComp.h"

#include "compliance/services/testreport.h"
#include "compliance/harmlimits/state.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "link/runerrors.h"
#include "shell/programfiles.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/twips.h"
#include "link/reading.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

namespace {

constexpr int kHelpTopic = 272;
constexpr int kRows = 50;
constexpr int kCols = 5;
const char* const kFilter = "Harmonic Test (*.htd)|*.HTD|All Files (*.*)|*.*";
const QColor kGrey(192, 192, 192);

} // namespace

frmHarmComp::frmHarmComp(QWidget* owner)
    : HarmWindow(owner, QStringLiteral("frmHarmComp"), QStringLiteral("Harmonics Limits Test"))
{
    BuildWindow();
    Form_Load();
    // The program's end waits for an acquisition to return (it cannot be stopped) and ends the live
    // checks, as the close box does.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mBusy; }, [this] { mLive = false; });
    // The caption shows that an acquisition waits for the exchange.
    mStartGate = new RunStartGate(this, [this, caption = windowTitle()](const QString& text) {
        setWindowTitle(text.isEmpty() ? caption : text);
    });
}

void frmHarmComp::BuildWindow()
{
    QVBoxLayout* root = BuildFileMenus(*this, "Save &As...");
    mnuELimFile = MenuItem(mnuEdit, "mnuELimFile", "&Harmonic Limits");
    mnuAcquire = BarItem(menuBar, "mnuAcquire", "Acq&uire");
    mnuHelp = BarItem(menuBar, "mnuHelp", "&Help");

    // The limit file and the acquisition.
    auto* top = new QHBoxLayout;
    auto* lblLimits = new QLabel(QStringLiteral("Limits:"), this);
    top->addWidget(lblLimits);
    cmbLimitFiles = new QComboBox(this);
    cmbLimitFiles->setObjectName(QStringLiteral("cmbLimitFiles"));
    cmbLimitFiles->setToolTip(QStringLiteral("Select limit file"));
    cmbLimitFiles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbLimitFiles->setMinimumContentsLength(16);
    lblLimits->setBuddy(cmbLimitFiles);
    top->addWidget(cmbLimitFiles, 1);
    cmdTest = new QPushButton(QStringLiteral("Acqu&ire"), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    top->addWidget(cmdTest);
    root->addLayout(top);

    tbsPhase = new QTabBar(this);
    tbsPhase->setObjectName(QStringLiteral("tbsPhase"));
    tbsPhase->setDrawBase(false);
    tbsPhase->setExpanding(false);
    root->addWidget(tbsPhase);

    // Quantity, readings, Class D bounds and the overall result.
    auto* mid = new QHBoxLayout;
    fraParam = BuildParamFrame(this, QStringLiteral("Di&splay:"), optParam);
    mid->addWidget(fraParam);

    auto* meas = new QGridLayout;
    const char* titles[] = {"Power", "PF"};
    const char* units[] = {"W", ""};
    for (int i = 0; i < 2; ++i) {
        meas->addWidget(new QLabel(QLatin1String(titles[i]), this), i, 0);
        lblMeas[size_t(i)] = new QLabel(this);
        lblMeas[size_t(i)]->setObjectName(QStringLiteral("lblMeas_%1").arg(i));
        lblMeas[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblMeas[size_t(i)]->setFrameShape(QFrame::Panel);
        lblMeas[size_t(i)]->setFrameShadow(QFrame::Sunken);
        lblMeas[size_t(i)]->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("000000")) + 8);
        meas->addWidget(lblMeas[size_t(i)], i, 1);
        meas->addWidget(new QLabel(QLatin1String(units[i]), this), i, 2);
    }
    // Nothing is read before the first measurement.
    lblMeas[0]->setText(QLatin1String(kReadingNotTaken));
    lblMeas[1]->setText(QLatin1String(kReadingNotTaken));
    mid->addLayout(meas);

    fraClassD = new QGroupBox(QStringLiteral("Class D:"), this);
    fraClassD->setObjectName(QStringLiteral("fraClassD"));
    auto* cd = new QGridLayout(fraClassD);
    const char* bounds[] = {"Min", "Max"};
    for (int i = 1; i >= 0; --i) {
        const int row = 1 - i;
        cd->addWidget(new QLabel(QLatin1String(bounds[i]), fraClassD), row, 0);
        txtClassD[size_t(i)] = new QLineEdit(fraClassD);
        txtClassD[size_t(i)]->setObjectName(QStringLiteral("txtClassD_%1").arg(i));
        txtClassD[size_t(i)]->setEnabled(false);
        txtClassD[size_t(i)]->setAlignment(Qt::AlignRight);
        txtClassD[size_t(i)]->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000.0")) + 12);
        cd->addWidget(txtClassD[size_t(i)], row, 1);
        cd->addWidget(new QLabel(QStringLiteral("W"), fraClassD), row, 2);
    }
    fraClassD->setHidden(true);
    mid->addWidget(fraClassD);

    mid->addStretch(1);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    QFont big = font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2);
    lblResult->setFont(big);
    lblResult->setAlignment(Qt::AlignCenter);
    lblResult->setAutoFillBackground(true);
    lblResult->setFrameShape(QFrame::Panel);
    lblResult->setFrameShadow(QFrame::Sunken);
    lblResult->setMinimumWidth(QFontMetrics(big).horizontalAdvance(QStringLiteral("FAIL")) + 24);
    lblResult->setMinimumHeight(QFontMetrics(big).height() + 12);
    mid->addWidget(lblResult);
    root->addLayout(mid);

    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setHidden(true);
    root->addWidget(lblNote);

    grdHarm = new Grid(this);
    grdHarm->setObjectName(QStringLiteral("grdHarm"));
    root->addWidget(grdHarm, 1);
    // "Compare" a little wider: it shows "Not measured" whole.
    SetFittedGrid(grdHarm, {0.19, 0.19, 0.19, 0.19, 0.24});

    // Keeps its width; the grid takes the height.
    setFixedWidth(ScreenTwipsToPixels(7305));
    resize(width(), 560);

    connect(cmdTest, &QPushButton::clicked, this, &frmHarmComp::cmdTest_Click);
    connect(mnuAcquire, &QAction::triggered, this, &frmHarmComp::mnuAcquire_Click);
    // Runs also when the list is filled from code (the selection of ListLimitFiles).
    connect(cmbLimitFiles, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cmbLimitFiles_Click();
    });
    // Any change of tab, by mouse or keyboard (building the tabs runs it before the window is live).
    connect(tbsPhase, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0) tbsPhase_Click();
    });
    connect(mnuELimFile, &QAction::triggered, this, &frmHarmComp::mnuELimFile_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmHarmComp::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, &frmHarmComp::mnuFSave_Click);
    connect(mnuFSAs, &QAction::triggered, this, &frmHarmComp::mnuFSAs_Click);
    connect(mnuFPrint, &QAction::triggered, this, &frmHarmComp::mnuFPrint_Click);
    connect(mnuFExit, &QAction::triggered, this, &frmHarmComp::mnuFExit_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmHarmComp::mnuHelp_Click);
}

void frmHarmComp::Form_Load()
{
    mLive = false;
    // A split-phase model has no phase B.
    tbsPhase->addTab(QStringLiteral("Phase &A"));
    tbsPhase->setTabData(0, QStringLiteral("tab_pha"));
    if (!IsSplitPhase(gModelIndex)) {
        tbsPhase->addTab(QStringLiteral("Phase &B"));
        tbsPhase->setTabData(1, QStringLiteral("tab_phb"));
    }
    const int c = tbsPhase->addTab(QStringLiteral("Phase &C"));
    tbsPhase->setTabData(c, QStringLiteral("tab_phc"));
    tbsPhase->setCurrentIndex(0);
    SetupHarmGrid();
    for (int i = 0; i < 2; ++i) txtClassD[size_t(i)]->setText(FormatDisplay(gClassDPowerLimits[size_t(i)], QStringLiteral("##0.0")));
    SetResult(QString(), kGrey);
}

void frmHarmComp::closeEvent(QCloseEvent* e)
{
    mLive = false;
    e->accept();   // not QDialog::closeEvent: it would reject(), which closes again
}

void frmHarmComp::SetResult(const QString& text, const QColor& colour)
{
    // A verdict in large letters; "Not measured", no verdict, in the window's own size on two lines.
    const bool verdict = text != QLatin1String(kNotMeasuredText);
    QFont f = font();
    f.setBold(true);
    if (verdict) f.setPointSizeF(f.pointSizeF() * 2);
    lblResult->setFont(f);
    lblResult->setWordWrap(!verdict);
    lblResult->setText(text);
    QPalette p = lblResult->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::black);
    lblResult->setPalette(p);
}

void frmHarmComp::Form_Activate()
{
    if (mBusy) return;
    Trap([this] {
        tbsPhase->setHidden(gPhaseMode == PhaseSingle);
        ListLimitFiles();
    }, vbExclamation);
}

void frmHarmComp::ListLimitFiles()
{
    const QDir folder(ProgramFolder());
    const QStringList names = folder.entryList({QStringLiteral("*.hlm")}, QDir::Files, QDir::Name);
    int selected = 0;
    for (int i = 0; i < names.size(); ++i)
        if (QDir::cleanPath(folder.filePath(names[i])) == QDir::cleanPath(gLimitFilePath)) selected = i;
    {
        const QSignalBlocker block(cmbLimitFiles);
        cmbLimitFiles->clear();
        cmbLimitFiles->addItems(names);
        cmbLimitFiles->setCurrentIndex(-1);
    }
    if (names.isEmpty()) return;
    cmbLimitFiles->setCurrentIndex(selected);   // runs cmbLimitFiles_Click
    QString comment;
    int type = 0;
    LoadLimitFile(gLimitFilePath, comment, type, gHarmLimitFlags, gHarmLimitValues);
}

void frmHarmComp::SetupHarmGrid()
{
    grdHarm->setMaxCols(kCols);
    grdHarm->setMaxRows(kRows);
    const QChar decimal(gDecimalChar);
    grdHarm->setDecimalChar(decimal);
    const char* headers[] = {"Frequency", "Actual", "Limit", "% of Limit", "Compare"};
    for (int c = 1; c <= kCols; ++c) {
        grdHarm->setText(0, c, QLatin1String(headers[c - 1]));
        if (c < kCols) {
            grdHarm->setNumberCell(Grid::All, c, 0, 1e300, 3);
            grdHarm->setAlignment(Grid::All, c, Qt::AlignRight | Qt::AlignVCenter);
        } else {
            grdHarm->setTextCell(Grid::All, c);
            grdHarm->setAlignment(Grid::All, c, Qt::AlignCenter);
        }
        grdHarm->setLocked(Grid::All, c, true);
    }
    FitColumns();
}

int frmHarmComp::TabPhase(int tab) const
{
    if (tab <= 0) return 0;
    if (IsSplitPhase(gModelIndex)) return 2;
    return std::min(tab, 2);
}

void frmHarmComp::RunHarmonicCheck()
{
    if (mBusy || !mStartGate->Admit()) return;
    // In single-phase mode the tabs are hidden: phase A.
    const int phase = tbsPhase->isHidden() ? 0 : TabPhase(tbsPhase->currentIndex());
    const int isCurrent = optParam[0]->isChecked() ? 0 : 1;
    AcquireAndCheckHarmonics(phase, isCurrent);
}

void frmHarmComp::AcquireAndCheckHarmonics(int phase, int isCurrent)
{
    if (mBusy) return;
    mBusy = true;
    // The check is a run: it empties the queue first, and asks and reads through its run object. A reply the
    // source leaves out, or a command it refuses, ends the check before anything is judged.
    RunOutcome run;
    const RunOutcome::Scope scope = run.Begin();
    const auto ended = [&] {
        if (!run.Ended()) return false;
        ClearCheckRows();
        SetResult(QString(), kGrey);
        MsgBox(HarmCheckEndText(run.TheEnd()), vbExclamation, gAppTitle);
        return true;
    };
    Trap([&] {
        // Power and power factor.
        float power = 0, pf = 0;
        bool powerMeasured = true, pfMeasured = true;
        ShowReadingsNote(QString());
        if (SourceConnected()) {
            lblMeas[0]->setText(QLatin1String(kReadingNotTaken));
            lblMeas[1]->setText(QLatin1String(kReadingNotTaken));
            run.DiscardEndsRun();
            if (!run.Ended()) run.TakeEndsRun(run.Send(0, QStringLiteral("INST:COUP NONE;:INST:NSEL %1").arg(phase + 1)));
            // The source writes its numbers with a point, whatever the operator's locale. A reply that is
            // no reading (an empty one, "12abc", SCPI's 9.91E37) says so: its box shows "n/a" with the reply
            // named, and no limit is taken from it; nor from a power in watts beyond the single range.
            SourceReading kw, factor;
            bool powerBeyond = false;
            if (!run.Ended()) {
                const QString query = QStringLiteral("MEAS:POW:AC?");
                kw = run.Ask(0, query, 2).Reading();
                power = kw.Taken() ? *kw.Value() * 1000.0f : 0.0f;
                powerMeasured = kw.Taken() && std::isfinite(power);
                powerBeyond = kw.Taken() && !powerMeasured;
                if (!powerMeasured) power = 0;
                lblMeas[0]->setToolTip(powerBeyond ? QStringLiteral("the reply \"%1\" to \"%2\", which is beyond the range of a power in watts")
                                                         .arg(kw.Quoted(), query)
                                                   : kw.Cause());
            }
            if (!run.Ended()) {
                // Only the text before the first comma is the power factor.
                const QString query = QStringLiteral("FETC:POW:AC:PFAC?");
                factor = run.Ask(0, query, 2).LeadingField().Reading();
                pf = factor.ValueOr(0.0f);
                pfMeasured = factor.Taken();
                lblMeas[1]->setToolTip(factor.Cause());
            }
            if (ended()) return;
            ShowReadingsNote(HarmReadingsNote(kw, powerBeyond, factor));
        } else {
            const PhaseSetting& p = gPhase[size_t(phase)];
            power = p.CurrLimit * p.Voltage * 0.7f;
            pf = 0.7f;
        }
        lblMeas[0]->setText(powerMeasured ? FormatDisplay(power, QStringLiteral("####0")) : QString(QLatin1String(kReadingNotTaken)));
        lblMeas[1]->setText(pfMeasured ? FormatDisplay(pf, QStringLiteral("0.000")) : QString(QLatin1String(kReadingNotTaken)));

        // The limits; the file's type says what is measured.
        QString comment;
        int type = isCurrent;
        if (!LoadLimitFile(gLimitFilePath, comment, type, gHarmLimitFlags, gHarmLimitValues)) {
            MsgBox(QStringLiteral("Could not load limit file."), vbCritical, gAppTitle);
            return;
        }
        optParam[size_t(type == HarmParamVolt ? 0 : 1)]->setChecked(true);
        fraClassD->setHidden(!(IsClassDLimitFile(gLimitFilePath) && optParam[1]->isChecked()));

        HarmonicsMeasured measured{};
        const bool got = GetHarmonicArray(mSpectrum, type, phase, &measured, &run);
        if (ended()) return;
        if (!got) {
            // The rows of an earlier acquisition are not this one's: the table shows nothing measured.
            ClearCheckRows();
            SetResult(QString(), kGrey);
            MsgBox(QStringLiteral("No harmonic spectrum was received from the source; nothing was judged."),
                   vbExclamation, gAppTitle);
            return;
        }
        HarmCheckContext context;
        context.power = power;
        context.powerFactor = pf;
        context.powerMeasured = powerMeasured;
        context.powerFactorMeasured = pfMeasured;
        context.frequency = gFreq;
        context.classD = !fraClassD->isHidden();
        context.classDLower = gClassDPowerLimits[0];
        context.classDUpper = gClassDPowerLimits[1];
        ShowCheckResult(CheckHarmonicLimits(context, mSpectrum, gHarmLimitFlags, gHarmLimitValues, grdHarm->maxRows(), &measured));
    }, vbExclamation);
    mBusy = false;
}

void frmHarmComp::ShowReadingsNote(const QString& text)
{
    lblNote->setText(text);
    lblNote->setHidden(text.isEmpty());
}

void frmHarmComp::ClearCheckRows()
{
    mUnreadOrders.clear();
    for (int n = 1; n <= grdHarm->maxRows(); ++n) {
        for (int c = 1; c <= kCols; ++c) grdHarm->setText(n, c, QString());
        grdHarm->setBackColor(n, 5, QColor(Qt::white));
    }
}

bool frmHarmComp::HoldsReadings() const
{
    for (int n = 1; n <= grdHarm->maxRows(); ++n)
        if (!grdHarm->text(n, 2).trimmed().isEmpty()) return true;
    return false;
}

void frmHarmComp::ShowCheckResult(const HarmCheckResult& result)
{
    for (const HarmCheckRow& r : result.rows) {
        const int n = r.order;
        if (!r.measured) {
            // An order the source gave no reading for is left out: its row stays empty.
            for (int c = 1; c <= kCols; ++c) grdHarm->setText(n, c, QString());
            grdHarm->setBackColor(n, 5, QColor(Qt::white));
            continue;
        }
        grdHarm->setText(n, 1, FormatNumber(r.frequency, QStringLiteral("##0.00")));
        grdHarm->setText(n, 2, FormatNumber(r.actual, QStringLiteral("#0.000")));
        grdHarm->setText(n, 3, r.hasLimit ? FormatNumber(r.limit, QStringLiteral("##0.000")) : QString());
        // A reading so far beyond its limit that the ratio has no value fails all the same: "n/a", never a 0.
        grdHarm->setText(n, 4, !r.hasLimit ? QString()
                               : std::isfinite(r.percent) ? FormatNumber(r.percent, QStringLiteral("##0.000"))
                                                          : QString::fromLatin1(kNoNumberShown));
        grdHarm->setText(n, 5, r.compare());
        grdHarm->setBackColor(n, 5, r.colour());
    }
    SetResult(result.text(), result.colour());
    mUnreadOrders = UnreadLimitedOrdersText(result);
}

// ---- Handlers.

void frmHarmComp::cmdTest_Click()
{
    mLive = true;
    RunHarmonicCheck();
}

void frmHarmComp::mnuAcquire_Click() { cmdTest_Click(); }

void frmHarmComp::cmbLimitFiles_Click()
{
    const QString name = cmbLimitFiles->currentText();
    if (name.isEmpty()) return;
    gLimitFilePath = QDir(ProgramFolder()).filePath(name);
    if (mLive) RunHarmonicCheck();
}

void frmHarmComp::tbsPhase_Click()
{
    if (mLive) RunHarmonicCheck();
}

void frmHarmComp::mnuELimFile_Click()
{
    const QString name = cmbLimitFiles->currentText();
    if (!name.isEmpty()) gLimitFilePath = QDir(ProgramFolder()).filePath(name);
    Forms::Run(QStringLiteral("frmLimitEdit"), Forms::Action::ShowModeless);
}

void frmHarmComp::mnuFOpen_Click()
{
    Trap([this] {
        const std::optional<QString> name = AskOpenName(QStringLiteral("Open Harmonic Test File..."), QLatin1String(kFilter),
                                                        QFileInfo(mTestFile).absolutePath(), QStringLiteral(".htd"));
        if (!name) return;
        const QFileInfo info(*name);
        if (!info.isFile() || !info.isReadable()) {
            MsgBox(QStringLiteral("File not found: ") + *name, vbCritical, gAppTitle);
            return;
        }
        // A file the grid refuses leaves the grid and the name as they were.
        if (grdHarm->loadFile(*name)) {
            mTestFile = *name;
            mUnreadOrders.clear();   // the file's rows are not the last check's
        }
    }, vbCritical);
}

bool frmHarmComp::SaveTestFile(const QString& name)
{
    QString error;
    if (!grdHarm->saveFile(name, false, &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    mTestFile = name;
    return true;
}

void frmHarmComp::mnuFSave_Click()
{
    if (mTestFile.isEmpty()) {
        mnuFSAs_Click();
        return;
    }
    Trap([this] { SaveTestFile(mTestFile); }, vbCritical);
}

void frmHarmComp::mnuFSAs_Click()
{
    Trap([this] {
        const std::optional<QString> name = AskSaveName(QStringLiteral("Save Harmonic Test File..."), QLatin1String(kFilter),
                                                        QFileInfo(mTestFile).absolutePath(), QStringLiteral(".htd"));
        if (name) SaveTestFile(*name);
    }, vbCritical);
}

void frmHarmComp::mnuFPrint_Click() { PrintHarmonicsReport(); }

void frmHarmComp::PrintHarmonicsReport()
{
    Trap([this] {
        GridPrintOptions o = HarmonicPrintOptions(QStringLiteral("Harmonic Limits Check"),
                                                  gAppTitle + QStringLiteral(" Harmonic Limits Check"),
                                                  QStringLiteral("Printing Harmonics Report - Click Cancel to quit"),
                                                  gManufacturer, gLimitFilePath, GeneralDateTime(QDateTime::currentDateTime()));
        // A table without a reading is no report of one: the page says so once in its place. Orders with
        // a limit that were not read are named on a line of their own below the header.
        if (!HoldsReadings()) LeaveTableOut(o, QLatin1String(kNotMeasuredText));
        else if (!mUnreadOrders.isEmpty()) o.header += QStringLiteral("/n") + Grid::EscapePrintText(mUnreadOrders);
        grdHarm->print(o);
    }, vbCritical);
}

void frmHarmComp::mnuFExit_Click()
{
    gDialogResult = 1;
    close();
}

void frmHarmComp::mnuHelp_Click() { ShowHelp(kHelpTopic); }
