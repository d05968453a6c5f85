#include "compliance/fluc/frmFlucTest.h"

#include "compliance/services/testreport.h"
#include "compliance/services/testwindow.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/programfiles.h"
#include "shell/stringtable.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"
#include "link/reading.h"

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

frmFlucTest::frmFlucTest(FlucTest test, QWidget* owner)
    : TestWindowFrame(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      mProfile(FlucProfileFor(test))
{
    setObjectName(mProfile.window);
    setWindowTitle(mProfile.caption);
    mSetupFile = SetupFileCommands({
        .kind = [this] {
            return SetupFileKind{
                .extension = mProfile.extension,
                .openTitle = QStringLiteral("Open IEC Test File..."),
                .saveTitle = QStringLiteral("Save IEC Test File..."),
                .openFilter = mProfile.filter,
                .saveFilter = mProfile.filter,
                .completeOpen = [this](const QString& n) { return CompleteFlucName(n, mProfile); },
                .completeSave = [this](const QString& n) { return SaveAsFlucName(n, mProfile); },
                .ofKind = [this](const QString& n) { return HasFlucExtension(n, mProfile); },
                .wrongKind = FlucWrongTypeMessage(mProfile),
                .overwriteQuestion = LoadResString(1511) + QStringLiteral("\r\n") + LoadResString(1512),
            };
        },
        .fileName = [this]() -> QString& { return mSetupFileName; },
        .changed = &mChanged,
        .read = [this](const QString& name) { return LoadGridFrom(name); },
        .write = [this](const QString& name) { return SaveGridTo(name); },
        .afterRead = [this] {
            mnuFPrint->setEnabled(false);
            cmdPrint->setEnabled(false);
        },
        .opened = {},
    });
    BuildWindow();
    Form_Load();
}

void frmFlucTest::BuildWindow()
{
    QHBoxLayout* body = BuildFrame(true);
    body->addWidget(TabStrip1, 1);

    // Page 1: the nominal settings and the test options.
    auto* setup = new QWidget;
    fraTabs[0] = setup;
    auto* sg = new QVBoxLayout(setup);
    fraNominal = new QGroupBox(QStringLiteral("Nominal Settings:"), setup);
    fraNominal->setObjectName(QStringLiteral("fraNominal"));
    auto* ng = new QGridLayout(fraNominal);
    const char* captions[] = {"Unom =", "Fnom ="};
    const char* units[] = {"V", "Hz"};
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
    lblRegulationResult = SunkenLabel(LoadResString(2010), fraTestOptions, "lblRegulationResult");
    lblRegulationResult->setMinimumWidth(90);
    chkPeakCurrent = new QCheckBox(QStringLiteral("Include Peak Current test"), fraTestOptions);
    chkPeakCurrent->setObjectName(QStringLiteral("chkPeakCurrent"));
    lblPeakCurrent = SunkenLabel(QLatin1String(kReadingNotTaken), fraTestOptions, "lblPeakCurrent");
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
    BuildSequencePage(levels);

    // Page 3: the observations.
    auto* obs = new QWidget;
    fraTabs[2] = obs;
    BuildObservationPage(obs);

    for (int i = 0; i < 3; ++i) {
        fraTabs[size_t(i)]->setObjectName(mProfile.frameName + QStringLiteral("_%1").arg(i));
        TabStrip1->addTab(fraTabs[size_t(i)], mProfile.tabs[size_t(i)]);
        TabStrip1->setTabToolTip(i, mProfile.tabTips[size_t(i)]);
    }

    // ---- User data, output indicator, the run buttons and the result.
    QVBoxLayout* right = BuildSideColumn();
    body->addLayout(right);
    EndSideColumn(right, StartStopPrintButtons(QStringLiteral("Sta&rt"), QStringLiteral("&Stop")), true);
    resize(780, 480);

    // Signals: the operator's clicks and edits only (code that fills the grid marks nothing).
    connect(TabStrip1, &QTabWidget::currentChanged, this, [this] { TabStrip1_Click(); });
    connect(grdSequence, &Grid::cellEdited, this, [this] { MarkGridChanged(); });
    ConnectFrame();
    // The grid, the setup page and the commands that change them wait for the run's end; the
    // observations stay usable.
    mLockedWhileRunning = {grdSequence, fraTabs[0], fraTabs[1]};
    mActionsLockedWhileRunning = {mnuFNew, mnuFOpen, mnuEInsert, mnuEDelete};
}

void frmFlucTest::Form_Load()
{
    try {
        // Tool tips as string numbers, given their texts by LoadFormResources.
        Panels[0]->setText(LoadResString(1135));
        Panels[0]->setToolTip(QStringLiteral("1137"));
        Panels[1]->setToolTip(QStringLiteral("1132"));
        Panels[2]->setToolTip(QStringLiteral("1133"));
        StartClock();
        LoadFormResources(this);
        SetupFlucGrid(*grdSequence, mProfile, QChar(gDecimalChar));
        UpdateOutputIndicator(this);
        mChanged = false;
        txtParm[0]->setText(FormatDisplay(gPhase[0].Voltage, QStringLiteral("##0.0")));
        txtParm[1]->setText(FormatDisplay(gFreq, QStringLiteral("##0.0")));
        StartWordProcessorOnce();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    cmdAbort->setEnabled(false);
    mnuRAbort->setEnabled(false);
    Form_Activate();
    mLoaded = true;
}

void frmFlucTest::Form_Activate()
{
    UpdateOutputIndicator(this);
    // No peak current test is offered in these windows.
    chkPeakCurrent->setChecked(false);
    chkPeakCurrent->setHidden(true);
    lblPeakCurrent->setHidden(true);
    lblDim1->setHidden(true);
}

bool frmFlucTest::Form_QueryUnload()
{
    try {
        cmdAbort->setEnabled(false);
        cmdStart->setEnabled(true);
        if (mChanged
            && MsgBox(LoadResString(2044) + QStringLiteral("\r\n") + LoadResString(2045), vbYesNo | vbQuestion, gAppTitle)
                   == vbYes)
            mnuFSAs_Click();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    return true;
}

void frmFlucTest::TabStrip1_Click()
{
    // The tab widget shows the page of the selected tab itself.
}

void frmFlucTest::MarkGridChanged() { mChanged = true; }

void frmFlucTest::mnuHelp_Click() { ShowHelp(mProfile.helpTopic); }

// ---- Setup files.

void frmFlucTest::mnuFNew_Click()
{
    const int answer = MsgBox(LoadResString(1531) + QStringLiteral("\r\n") + LoadResString(1532),
                              vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
    if (answer != vbYes) return;
    ClearFlucGrid(*grdSequence);
    txtEUT->clear();
    txtComment->clear();
}

bool frmFlucTest::LoadGridFrom(const QString& name)
{
    QString error;
    const bool loaded = grdSequence->loadFile(name, &error);
    if (!loaded) MsgBox(error, vbCritical, gAppTitle);
    LoadUserData(this, FlucUserFileName(name, mProfile));
    return loaded;
}

bool frmFlucTest::SaveGridTo(const QString& name)
{
    QString error;
    const bool saved = grdSequence->saveFile(name, false, &error);
    if (!saved) MsgBox(QStringLiteral("The test file could not be saved:\r\n") + error, vbCritical, gAppTitle);
    SaveUserData(this, FlucUserFileName(name, mProfile));
    return saved;
}

// ---- The opener.

void ShowFlucTestWindow(FlucTest test, QWidget* owner)
{
    static std::array<QPointer<frmFlucTest>, 2> open;
    QPointer<frmFlucTest>& w = open[test == FlucFrequency ? 1 : 0];
    if (!w || WindowGoing(w)) {
        w = new frmFlucTest(test, owner);
        w->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (w->isMinimized()) w->showNormal();
    else w->show();
    w->raise();
    w->activateWindow();
}
