#include "setup/frmWattHour.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "link/predicates.h"
#include "link/reading.h"
#include "link/startgate.h"
#include "platform/events/clock.h"
#include "platform/widgets/graph.h"
#include "platform/events/inputhold.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappinglabel.h"
#include "setup/state.h"
#include "setup/watthour_logic.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

namespace {

QPointer<frmWattHour> gWattHourWindow;

constexpr int kGraphColors[4] = {10, 11, 14, 7};

// Enter in the plot-time box reads it (the key goes no further).
class PlotTimeBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onRead;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (onRead) onRead();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        if (onRead) onRead();
    }
};

} // namespace

frmWattHour::frmWattHour(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Watt Hour Measurement"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    Build();
    Form_Load();
    // The program's end stops the meter's readings, as the close box does, and waits for one under way.
    mRunRegistration = RunRegistration(this, RunKind::TimerSteps, [this] { return mReading || tmrUpdate->isActive(); }, [this] { tmrUpdate->stop(); });
    // Stop clicked while a reading waits for the source is taken at once: no further tick, and the meter
    // stops ("whm:stat 0") once the reading has returned. The window's other controls wait for the reading.
    TakeClickAtOnceWhen(cmdStop, [this] { return mReading; }, [this] {
        if (!mReading || !cmdStop->isEnabled()) return;
        mStopAfterReading = true;
        tmrUpdate->stop();
        SetInputNote(this, QStringLiteral("Stopping after this pass..."));
    });
}

frmWattHour::~frmWattHour()
{
    gWattHourBusy = false;
}

void frmWattHour::Build()
{
    auto* root = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    lblELT = new QLabel(QStringLiteral("Elapsed Time"), this);
    // Nothing is shown as read before the meter has been read.
    lblMELT = new QLabel(QLatin1String(kWattHourNotRead), this);
    lblMELT->setFrameShape(QFrame::Panel);
    lblMELT->setFrameShadow(QFrame::Sunken);
    lblMELT->setMinimumWidth(120);
    top->addWidget(lblELT, 0, 0);
    top->addWidget(lblMELT, 0, 1);
    static const char* kRows[4] = {"KWatt Hours \u00f8A", "KWatt Hours \u00f8B", "KWatt Hours \u00f8C",
                                   "KWatt Hours SUM"};
    for (int i = 0; i < 4; ++i) {
        lblWattHour[size_t(i)] = new QLabel(QString::fromUtf8(kRows[i]), this);
        lblMWattHour[size_t(i)] = new QLabel(QLatin1String(kWattHourNotRead), this);
        lblMWattHour[size_t(i)]->setFrameShape(QFrame::Panel);
        lblMWattHour[size_t(i)]->setFrameShadow(QFrame::Sunken);
        lblMWattHour[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        top->addWidget(lblWattHour[size_t(i)], 1 + i, 0);
        top->addWidget(lblMWattHour[size_t(i)], 1 + i, 1);
    }
    cmdStart = new QPushButton(QStringLiteral("&Start"), this);
    cmdStart->setToolTip(QStringLiteral("Start KWH Measurement"));
    cmdStop = new QPushButton(QStringLiteral("S&top"), this);
    cmdStop->setToolTip(QStringLiteral("Stop KWH Measurement"));
    cmdStop->setEnabled(false);
    chkPlot = new QCheckBox(QStringLiteral("Show &Plot"), this);
    top->addWidget(cmdStart, 0, 2);
    top->addWidget(cmdStop, 1, 2);
    top->addWidget(chkPlot, 2, 2);
    auto* plotTime = new QHBoxLayout;
    lblPlot = new QLabel(QStringLiteral("T ="), this);
    auto* box = new PlotTimeBox(QStringLiteral("1"), this);
    box->onRead = [this] { ReadPlotTimeBox(); };
    txtPlotTime = box;
    txtPlotTime->setMaximumWidth(50);
    // "T =" says little to a screen reader: the box is named by its tool tip.
    txtPlotTime->setToolTip(QStringLiteral("Span of the plots in hours"));
    txtPlotTime->setAccessibleName(txtPlotTime->toolTip());
    lblHours = new QLabel(QStringLiteral("Hr."), this);
    plotTime->addWidget(lblPlot);
    plotTime->addWidget(txtPlotTime);
    plotTime->addWidget(lblHours);
    top->addLayout(plotTime, 3, 2);
    root->addLayout(top);
    // Room for four lines, so a note seldom moves the plot below; the text wraps inside the window's
    // width, and a longer one (a lost source named with the way back) makes the window as high as it needs.
    auto* note = new WrappingLabel(this);
    note->SetReservedLines(4);
    lblNote = note;
    lblNote->setMinimumWidth(360);
    lblNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    root->addWidget(lblNote);

    tbsPhase = new QTabBar(this);
    for (const char* t : {"Phase A", "Phase B", "Phase C", "Phase Sum"}) tbsPhase->addTab(QString::fromLatin1(t));
    root->addWidget(tbsPhase);
    for (int i = 0; i < 4; ++i) {
        pegoPlot[size_t(i)] = new Graph(this);
        pegoPlot[size_t(i)]->setMinimumSize(520, 260);
        root->addWidget(pegoPlot[size_t(i)]);
    }
    tmrUpdate = new QTimer(this);

    connect(cmdStart, &QPushButton::clicked, this, [this] { StartWattHour(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { StopWattHour(); });
    connect(chkPlot, &QCheckBox::toggled, this,
            [this](bool on) { ShowPlotArea(on, gPhaseMode == PhaseSingle); });
    connect(tbsPhase, &QTabBar::tabBarClicked, this, [this](int) { QTimer::singleShot(0, this, [this] { tbsPhase_Click(); }); });
    connect(tbsPhase, &QTabBar::currentChanged, this, [this](int) { tbsPhase_Click(); });
    connect(tmrUpdate, &QTimer::timeout, this, [this] { RetrieveWHMData(); });
}

void frmWattHour::Form_Load()
{
    gWattHourBusy = false;
    const bool single = gPhaseMode == PhaseSingle;
    ArrangeForPhaseMode(single);
    ShowPlotArea(chkPlot->isChecked(), single);
    for (int i = 0; i < 4; ++i) {
        SetupPlot(i);
        ClearPlot(i);
        UpdatePlot(i);
    }
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    tmrUpdate->stop();
    // One tick a second on the program's clock.
    tmrUpdate->setInterval(int(Clock::ToRealMs(1000)));
    gWattHour.SimSeconds = 0;
    gWattHour.WattHours = {};
    if (SourceConnected()
        && WattHourRunningReply(AskSource(0, QStringLiteral("whm:stat?"), 2).State())) {
        cmdStart->setEnabled(false);
        cmdStop->setEnabled(true);
        tmrUpdate->start();
    }
}

void frmWattHour::ArrangeForPhaseMode(bool single)
{
    const bool split = IsSplitPhase(gModelIndex);
    for (int i = 1; i < 4; ++i) {
        const bool hidden = single || (i == 1 && split);
        lblWattHour[size_t(i)]->setHidden(hidden);
        lblMWattHour[size_t(i)]->setHidden(hidden);
    }
    while (tbsPhase->count() > 0) tbsPhase->removeTab(tbsPhase->count() - 1);
    tbsPhase->addTab(QStringLiteral("Phase A"));
    if (!single) {
        if (!split) tbsPhase->addTab(QStringLiteral("Phase B"));
        tbsPhase->addTab(QStringLiteral("Phase C"));
        tbsPhase->addTab(QStringLiteral("Phase Sum"));
    }
}

void frmWattHour::ShowPlotArea(bool visible, bool single)
{
    (void)single;
    tbsPhase->setVisible(visible);
    txtPlotTime->setVisible(visible);
    lblPlot->setVisible(visible);
    lblHours->setVisible(visible);
    for (int i = 0; i < 4; ++i) pegoPlot[size_t(i)]->setVisible(visible && i == GraphOfTab(tbsPhase->currentIndex()));
    ReadPlotTimeBox();
    adjustSize();
}

int frmWattHour::GraphOfTab(int tab) const
{
    if (tab < 0) return 0;
    if (IsSplitPhase(gModelIndex) && tab > 0) return tab + 1;
    return tab;
}

void frmWattHour::tbsPhase_Click()
{
    for (Graph* g : pegoPlot) g->hide();
    if (chkPlot->isChecked()) pegoPlot[size_t(GraphOfTab(tbsPhase->currentIndex()))]->show();
    tbsPhase->setFocus();
}

void frmWattHour::ReadPlotTimeBox()
{
    QString shown;
    gWattHour.PlotSpacing = ReadPlotTime(txtPlotTime->text(), &shown);
    if (shown != txtPlotTime->text()) txtPlotTime->setText(shown);
}

void frmWattHour::SetupPlot(int index)
{
    Graph* g = pegoPlot[size_t(index)];
    g->reset();
    g->setSubsets(1);
    g->setPoints(kWattHourPlotPoints);
    g->setYAxisTitle(QStringLiteral("KWH"));
    g->setSubsetPaletteColor(0, kGraphColors[index]);
    // A slot without a reading is no point of the line (never a 0 kWh).
    g->setNoDataValue(kWattHourNoSample);
}

void frmWattHour::ClearPlot(int index)
{
    gWattHour.PlotData[size_t(index)].fill(kWattHourNoSample);
    pegoPlot[size_t(index)]->clearPointLabels();
    UpdatePlot(index);
}

void frmWattHour::UpdatePlot(int index)
{
    const auto& d = gWattHour.PlotData[size_t(index)];
    pegoPlot[size_t(index)]->setData(d.data(), int(d.size()));
    pegoPlot[size_t(index)]->redraw();
}

void frmWattHour::StartWattHour()
{
    if (SourceConnected()) {
        // Under another window's run the source is the run's: the start is refused, named, and the window
        // stays as it was.
        if (const QString refusal = SendCommandNoCheckOrRefusal(0, QStringLiteral("whm:stat 1")); !refusal.isEmpty()) {
            lblNote->setText(refusal);
            return;
        }
        // The source's meter is shown once it has been read.
        gWattHour.Read = {};
        lblMELT->setText(QLatin1String(kWattHourNotRead));
        for (QLabel* l : lblMWattHour) l->setText(QLatin1String(kWattHourNotRead));
    } else {
        // The simulated meter starts from zero: every total shows it (none keeps an earlier run's).
        gWattHour.SimSeconds = 0;
        gWattHour.WattHours = {};
        lblMELT->setText(QStringLiteral("00:00:00:000"));
        for (size_t i = 0; i < 4; ++i) lblMWattHour[i]->setText(FormatDisplay(gWattHour.WattHours[i], QStringLiteral("#0.000")));
    }
    gWattHour.PlotPos = 0;
    for (int i = 0; i < 4; ++i) ClearPlot(i);
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(true);
    tmrUpdate->start();
}

void frmWattHour::StopWattHour()
{
    // Under another window's run the source is the run's: the stop is refused, named, and the meter goes on
    // as it was (Stop enabled, its turns going on).
    if (SourceConnected()) {
        if (const QString refusal = SendCommandNoCheckOrRefusal(0, QStringLiteral("whm:stat 0")); !refusal.isEmpty()) {
            lblNote->setText(refusal);
            return;
        }
    }
    cmdStart->setEnabled(true);
    cmdStop->setEnabled(false);
    tmrUpdate->stop();
}

void frmWattHour::RetrieveWHMData()
{
    // While the message of an earlier failed reading is open, ticks do nothing.
    if (mErrorOpen || mReading) return;
    // Not reading: the meter's flag is down, whatever left it up.
    gWattHourBusy = false;
    // A tick skips its turn while another window's run goes on (nothing of the meter's between the run's
    // commands), saying so, and while a step is in progress (a standard measurement pass, the exchange in
    // use, another handler's wait: its queries would be refused); it reads nothing and counts no tick toward
    // the plot. The next tick reads.
    const QString run = TurnWaitsForRun(this);
    if (!run.isEmpty() || StepInProgress()) {
        if (!run.isEmpty()) setWindowTitle(run);
        else if (gMeasBusy) setWindowTitle(QStringLiteral("Waiting for Meas cycle"));
        return;
    }
    mReading = true;
    try {
        ReadOnce();
    } catch (const std::exception& e) {
        gWattHourBusy = false;
        mErrorOpen = true;
        MsgBox(QStringLiteral("Error in RetrieveWHMData: ") + QString::fromLocal8Bit(e.what()), vbExclamation,
               gAppTitle);
        mErrorOpen = false;
    }
    mReading = false;
    if (std::exchange(mStopAfterReading, false)) {
        SetInputNote(this, QString());   // the stop taken during the reading is carried out now
        StopWattHour();
    }
    if (mCloseRequested) {
        mCloseRequested = false;
        close();
    }
}

void frmWattHour::closeEvent(QCloseEvent* event)
{
    // A window closed during a reading goes when the reading has returned.
    if (mReading) {
        mCloseRequested = true;
        tmrUpdate->stop();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void frmWattHour::ReadOnce()
{
    setWindowTitle(QStringLiteral("Watt Hour Measurement"));
    gWattHourBusy = true;
    struct Clear {
        ~Clear() { gWattHourBusy = false; }
    } clearAtEnd;
    const QList<int> phases = WattHourPhases(gPhaseMode, IsSplitPhase(gModelIndex));
    const bool three = gPhaseMode == PhaseThree;
    QString timeLabel;
    if (SourceConnected()) {
        // A reading not taken (no reply, an empty one, one that is no reading) shows "n/a", never an
        // earlier value beside this tick's, and its plot slot stays empty; the note names it. Once the tick
        // finds the source lost (the link out of step, the connection closed, or no reply to its first two
        // queries) it asks and sends nothing more, and the note names the way back.
        ReadingPass pass;
        QStringList notRead;
        auto named = [](const QString& name, const QString& sent) {
            return sent.isEmpty() ? name : name + QStringLiteral(" (") + sent + QLatin1Char(')');
        };
        const ReplyFields etim = pass.Answer(0, QStringLiteral("whm:etim?"), 2).Fields();
        const QString elapsed = ElapsedTimeText(etim, &timeLabel);
        lblMELT->setText(elapsed.isEmpty() ? QString::fromLatin1(kWattHourNotRead) : elapsed);
        if (elapsed.isEmpty()) {
            notRead << named(lblELT->text(), etim.NothingCame()
                                                 ? QString()
                                                 : QStringLiteral("the source sent \"%1\", not a time").arg(etim.Quoted()));
        }
        auto readTotal = [&](size_t index) {
            const SourceReading r = pass.Ask(0, QStringLiteral("whm:who?"), 2);
            const std::optional<double> kwh = WattHourReading(r);
            gWattHour.Read[index] = kwh.has_value();
            // A reading is shown as the source sent it; one that is none is "n/a", the note naming it.
            lblMWattHour[index]->setText(kwh ? r.Quoted() : QString::fromLatin1(kWattHourNotRead));
            if (kwh) gWattHour.WattHours[index] = *kwh;
            else notRead << named(lblWattHour[index]->text(), WattHourSentText(r));
        };
        pass.Send(0, QStringLiteral("inst:coup none"));
        for (int i : phases) {
            pass.Send(0, QStringLiteral("inst:nsel ") + QString::number(i + 1));
            readTotal(size_t(i));
        }
        if (three) {
            pass.Send(0, QStringLiteral("inst:coup all"));
            readTotal(3);
        }
        if (pass.Lost()) lblNote->setText(pass.LostStatus());
        else lblNote->setText(notRead.isEmpty() ? QString() : QStringLiteral("Not read: ") + notRead.join(QStringLiteral(", ")) + QLatin1Char('.'));
    } else {
        std::array<float, 3> v{}, a{};
        for (size_t i = 0; i < 3; ++i) {
            v[i] = gPhase[i].Voltage;
            a[i] = gPhase[i].CurrLimit;
        }
        SimulateWattHourSecond(gWattHour, v, a);
        lblNote->clear();
        timeLabel = SimulatedElapsedText(gWattHour.SimSeconds);
        lblMELT->setText(timeLabel);
        for (size_t i = 0; i < 4; ++i) lblMWattHour[i]->setText(FormatDisplay(gWattHour.WattHours[i], QStringLiteral("#0.000")));
    }
    if (!WattHourTickDue(gWattHour)) return;
    QList<int> graphs = phases;
    if (three) graphs << 3;
    const int pos = gWattHour.PlotPos;
    StoreWattHourSample(gWattHour, graphs);
    for (int g : graphs) {
        pegoPlot[size_t(g)]->setPointLabel(pos, timeLabel);
        pegoPlot[size_t(g)]->setYAxisTitle(QStringLiteral("KWH"));
        UpdatePlot(g);
    }
}

namespace Forms {

::frmWattHour* frmWattHour()
{
    if (!gWattHourWindow) gWattHourWindow = new ::frmWattHour();
    return gWattHourWindow;
}

bool frmWattHourLoaded() { return !gWattHourWindow.isNull(); }

} // namespace Forms
