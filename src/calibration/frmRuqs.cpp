#include "calibration/frmRuqs.h"

#include "calibration/calfile.h"
#include "core/globals.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* Button(const QString& text, const QString& name, const QString& toolTip = {})
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    if (!toolTip.isEmpty()) b->setToolTip(toolTip);
    return b;
}

} // namespace

frmRuqs::frmRuqs(QWidget* parent)
    : CalReportWindow(CalDialect::Old, parent)
{
    setObjectName(QStringLiteral("frmRuqs"));

    const QString ranges[] = {QStringLiteral("Output Cal Coefficients - Low Range:"),
                              QStringLiteral("Output Cal Coefficients - High Range:")};
    const QString rangeTips[] = {QStringLiteral("Low output range calibration coefficients"),
                                 QStringLiteral("High output range calibration coefficients")};
    for (int r = 0; r < 2; ++r) {
        fraOutput[size_t(r)] = Frame(ranges[r], QStringLiteral("fraOutput_%1").arg(r));
        fraOutput[size_t(r)]->setToolTip(QStringLiteral("Displays calibration coefficients retrieved from AC/DC source"));
        auto* g = new QGridLayout(fraOutput[size_t(r)]);
        AddPhaseLetters(g, 0, 1);
        int row = 1;
        for (int j = 0; j < 6; ++j) {
            if (j == 0 || j == 3) AddHeading(g, j == 0 ? QStringLiteral("AC Mode") : QStringLiteral("DC Mode"), row++, 0);
            const int n = 6 * r + j;
            g->addWidget(new QLabel(CalRowLabel(CalDialect::Old, false, n)), row, 0);
            for (int p = 0; p < 3; ++p) AddCell(g, QStringLiteral("OutCoef(%1)").arg(12 * p + n), row, p + 1, rangeTips[r]);
            ++row;
        }
    }

    // Measurement coefficients: ambient on the left, the elevated temperature in its inner frame.
    fraMeas = Frame(QStringLiteral("Measurement Cal Coefficients:"), QStringLiteral("fraMeas"));
    fraMeas->setToolTip(QStringLiteral("Displays measurement calibration coefficients retrieved from AC/DC source"));
    fraHighTemp = Frame(QString(), QStringLiteral("fraHighTemp"));
    auto* ambient = new QGridLayout;
    auto* high = new QGridLayout(fraHighTemp);
    const QString temp = QString::fromUtf8("Temp \u00B0C :");
    for (int side = 0; side < 2; ++side) {
        QGridLayout* g = side == 0 ? ambient : high;
        const QString word = side == 0 ? QStringLiteral("[Ambient T]") : QStringLiteral("[High T]");
        const QString tip = side == 0 ? QStringLiteral("Ambient temperature measurement calibration coefficient")
                                      : QStringLiteral("Elevated temperature measurement calibration coefficient");
        int row = 0;
        for (int j = 0; j < 6; ++j) {
            if (j == 0 || j == 3) {
                AddHeading(g, (j == 0 ? QStringLiteral("Voltage ") : QStringLiteral("Current ")) + word, row, 0);
                AddPhaseLetters(g, row, 1);
                ++row;
            }
            const int n = 6 * side + j;
            g->addWidget(new QLabel(CalRowLabel(CalDialect::Old, true, n)), row, 0);
            for (int p = 0; p < 3; ++p) AddCell(g, QStringLiteral("MeasCoef(%1)").arg(12 * p + n), row, p + 1, tip);
            ++row;
            g->addWidget(new QLabel(temp), row, 0);
            for (int p = 0; p < 3; ++p)
                AddCell(g, QStringLiteral("Temp(%1)").arg(12 * p + n), row, p + 1,
                        QStringLiteral("Temperature at which coefficient was calculated"));
            ++row;
        }
    }
    {
        auto* h = new QHBoxLayout(fraMeas);
        h->addLayout(ambient);
        h->addWidget(fraHighTemp);
    }

    fraPhsCal = Frame(QStringLiteral("Phase cal:"), QStringLiteral("fraPhsCal"));
    {
        auto* g = new QGridLayout(fraPhsCal);
        for (int p = 0; p < 3; ++p) {
            g->addWidget(new QLabel(QString(QLatin1Char(char('A' + p))) + QLatin1Char(':')), 0, 2 * p);
            AddCell(g, QStringLiteral("PhaseCal(%1)").arg(p), 0, 2 * p + 1);
        }
    }
    fraProgZ = BuildImpedanceFrame();

    cmdLoadCalData = Button(QStringLiteral("Load"), QStringLiteral("cmdLoadCalData"));
    cmdSaveCalData = Button(QStringLiteral("Save"), QStringLiteral("cmdSaveCalData"));
    cmdPrint = Button(QStringLiteral("&Print"), QStringLiteral("cmdPrint"),
                      QStringLiteral("Print calibration data report to default printer"));
    cmdHelp = Button(QStringLiteral("&Help"), QStringLiteral("cmdHelp"));
    cmdOk = Button(QStringLiteral("Cl&ose"), QStringLiteral("cmdOk"), QStringLiteral("Close dialog"));

    auto* top = new QVBoxLayout(this);
    auto* outputs = new QHBoxLayout;
    outputs->addWidget(fraOutput[0]);
    outputs->addWidget(fraOutput[1]);
    top->addLayout(outputs);
    auto* middle = new QHBoxLayout;
    middle->addWidget(fraProgZ);
    middle->addWidget(fraPhsCal, 0, Qt::AlignTop);
    middle->addStretch();
    top->addLayout(middle);
    top->addWidget(fraMeas);
    top->addWidget(lblNotRead);
    auto* buttons = new QHBoxLayout;
    for (auto* b : {cmdLoadCalData, cmdSaveCalData, cmdPrint}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdHelp);
    buttons->addWidget(cmdOk);
    top->addLayout(buttons);

    connect(cmdLoadCalData, &QPushButton::clicked, this, [this] { cmdLoadCalData_Click(); });
    connect(cmdSaveCalData, &QPushButton::clicked, this, [this] { cmdSaveCalData_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

void frmRuqs::ShowConditionalFrames()
{
    fraProgZ->setHidden(!CalImpedanceCondition(CalDialect::Old));
    adjustSize();
}

void frmRuqs::cmdLoadCalData_Click()
{
    LoadCommand([this](bool on) { cmdLoadCalData->setEnabled(on); });
}

void frmRuqs::cmdSaveCalData_Click()
{
    SaveCommand();
}

void frmRuqs::cmdPrint_Click()
{
    PrintCommand([this](bool on) { cmdPrint->setEnabled(on); });
}

void frmRuqs::cmdHelp_Click()
{
    HelpCommand();
}

void frmRuqs::cmdOK_Click()
{
    gDialogResult = 1;
    reject();
}

void ShowRuqs(QWidget* owner)
{
    frmRuqs w(owner);
    w.Form_Load();
    QMetaObject::invokeMethod(&w, [&w] { w.Form_Activate(); }, Qt::QueuedConnection);
    w.exec();
}
