#include "calibration/frmRNewuQ.h"

#include "calibration/calfile.h"
#include "core/globals.h"
#include "link/predicates.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

frmRNewuQ::frmRNewuQ(QWidget* parent)
    : CalReportWindow(CalDialect::New, parent)
{
    setObjectName(QStringLiteral("frmRNewuQ"));

    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    mnuFile = menuBar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    auto item = [this](const char* text, const char* name, const QKeySequence& keys) {
        QAction* a = mnuFile->addAction(QLatin1String(text));
        a->setObjectName(QLatin1String(name));
        if (!keys.isEmpty()) a->setShortcut(keys);
        return a;
    };
    mnuFOpen = item("&Open...", "mnuFOpen", QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFSave = item("&Save...", "mnuFSave", QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFile->addSeparator();
    mnuFPrint = item("&Print", "mnuFPrint", QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFile->addSeparator();
    mnuFExit = item("E&xit", "mnuFExit", QKeySequence());
    mnuHelp = menuBar->addAction(QStringLiteral("&Help"));   // acts when clicked
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));

    // Output and measurement coefficients: four rows of three phases each.
    fraOutput = Frame(QStringLiteral("Output Cal Coefficients - High Range:"), QStringLiteral("fraOutput_0"));
    fraMeas = Frame(QStringLiteral("Measurement Cal Coefficients:"), QStringLiteral("fraMeas"));
    for (int which = 0; which < 2; ++which) {
        const bool meas = which == 1;
        auto* g = new QGridLayout(meas ? fraMeas : fraOutput);
        AddPhaseLetters(g, 0, 1);
        int row = 1;
        for (int n = 0; n < 4; ++n) {
            const int dcFrom = meas ? 2 : 3;
            if (n == 0 || n == dcFrom) AddHeading(g, n == 0 ? QStringLiteral("AC Mode") : QStringLiteral("DC Mode"), row++, 0);
            g->addWidget(new QLabel(CalRowLabel(CalDialect::New, meas, n)), row, 0);
            for (int p = 0; p < 3; ++p)
                AddCell(g, QStringLiteral("%1(%2)").arg(meas ? QStringLiteral("MeasCoef") : QStringLiteral("OutCoef")).arg(4 * p + n),
                        row, p + 1);
            ++row;
        }
    }

    fraPhsCal = Frame(QStringLiteral("Phase Angle Coefficients:"), QStringLiteral("fraPhsCal"));
    {
        auto* g = new QGridLayout(fraPhsCal);
        AddPhaseLetters(g, 0, 0);
        for (int p = 0; p < 3; ++p) AddCell(g, QStringLiteral("PhaseCal(%1)").arg(p), 1, p);
    }
    fraProgZ = BuildImpedanceFrame();

    fraIHarmCal = Frame(QStringLiteral("IEC413 Option:"), QStringLiteral("fraIHarmCal"));
    {
        auto* g = new QGridLayout(fraIHarmCal);
        AddPhaseLetters(g, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("I-Harmonic Cal:")), 1, 0);
        g->addWidget(new QLabel(QStringLiteral("I-Harm Freq:  ")), 2, 0);
        for (int p = 0; p < 3; ++p) {
            AddCell(g, QStringLiteral("IHarmCal(%1)").arg(p), 1, p + 1);
            AddCell(g, QStringLiteral("IHarmFCal(%1)").arg(p), 2, p + 1);
        }
        for (int p = 0; p < 3; ++p) {
            g->addWidget(new QLabel(QStringLiteral("Harm Cal %1: ").arg(QLatin1Char(char('A' + p)))), 3 + p, 0);
            QLabel* cell = AddCell(g, QStringLiteral("HarmCal(%1)").arg(p), 3 + p, 1);
            g->removeWidget(cell);
            g->addWidget(cell, 3 + p, 1, 1, 3);
        }
    }

    auto* top = new QVBoxLayout(this);
    top->setMenuBar(menuBar);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(fraOutput);
    row1->addWidget(fraMeas);
    top->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(fraPhsCal, 0, Qt::AlignTop);
    row2->addWidget(fraProgZ);
    top->addLayout(row2);
    top->addWidget(fraIHarmCal);
    top->addWidget(lblNotRead);
    top->addStretch();

    connect(mnuFOpen, &QAction::triggered, this, [this] { mnuFOpen_Click(); });
    connect(mnuFSave, &QAction::triggered, this, [this] { mnuFSave_Click(); });
    connect(mnuFPrint, &QAction::triggered, this, [this] { mnuFPrint_Click(); });
    connect(mnuFExit, &QAction::triggered, this, [this] { mnuFExit_Click(); });
    connect(mnuHelp, &QAction::triggered, this, [this] { mnuHelp_Click(); });
}

void frmRNewuQ::ShowConditionalFrames()
{
    fraProgZ->setHidden(!HasProgrammableImpedance(gModelIndex));
    fraIHarmCal->setHidden(!CalHarmonicsCondition());
    adjustSize();
}

void frmRNewuQ::mnuFOpen_Click()
{
    LoadCommand([this](bool on) { mnuFOpen->setEnabled(on); });
}

void frmRNewuQ::mnuFSave_Click()
{
    SaveCommand();
}

void frmRNewuQ::mnuFPrint_Click()
{
    PrintCommand([this](bool on) { mnuFPrint->setEnabled(on); });
}

void frmRNewuQ::mnuHelp_Click()
{
    HelpCommand();
}

void frmRNewuQ::mnuFExit_Click()
{
    gDialogResult = 1;
    reject();
}

void ShowRNewuQ(QWidget* owner)
{
    frmRNewuQ w(owner);
    w.Form_Load();
    QMetaObject::invokeMethod(&w, [&w] { w.Form_Activate(); }, Qt::QueuedConnection);
    w.exec();
}
