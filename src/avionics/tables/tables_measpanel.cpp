#include "avionics/tables/tables_measpanel.h"

#include "avionics/tables/tables_graphs.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/clock.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* Box(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(80);
    return box;
}

void SetBox(QLineEdit* box, const QString& text) { box->setText(text); }

void SetShade(QLineEdit* box, Shade shade)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, ShadeColor(shade));
    box->setPalette(pal);
}

} // namespace

TablesMeasPanel::TablesMeasPanel(const TableProfile& profile, const QString& programFolder, QWidget* parent)
    : QWidget(parent), mProfile(profile), mEngine(profile, *this, programFolder)
{
    setObjectName(QStringLiteral("TablesMeasPanel"));
    const MeasProfile& m = MeasProfileOf(profile);
    auto* top = new QHBoxLayout;
    lblTestFrequency = new QLabel(QStringLiteral("Test Frequency:"), this);
    cmbTestFrequency = new QComboBox(this);
    cmbTestFrequency->setObjectName(QStringLiteral("cmbTestFrequency"));
    cmbTestFrequency->addItems(TestFrequencyItems(m));
    cmbTestFrequency->setAccessibleName(QStringLiteral("Test Frequency:"));
    lblTestFrequency->setBuddy(cmbTestFrequency);
    cmdUpdateMeas = new QPushButton(QStringLiteral("Update Meas."), this);
    cmdAutoAcquire = new QPushButton(QStringLiteral("Acquire data at all frequencies"), this);
    cmdMeasAbort = new QPushButton(QStringLiteral("Abort Meas."), this);
    cmdFileRead = new QPushButton(QStringLiteral("Read Meas. Data from File"), this);
    cmdFileRead->setToolTip(QStringLiteral("Load measurement data from file"));
    cmdDispSettings = new QPushButton(QStringLiteral("Settings"), this);
    cmdMeasAbort->setEnabled(false);
    top->addWidget(lblTestFrequency);
    top->addWidget(cmbTestFrequency);
    for (QPushButton* b : {cmdUpdateMeas, cmdAutoAcquire, cmdMeasAbort, cmdFileRead, cmdDispSettings}) top->addWidget(b);
    top->addStretch(1);

    tabLoadMeas = new QTabBar(this);
    tabLoadMeas->setObjectName(QStringLiteral("tabLoadMeas"));
    tabLoadMeas->setToolTip(QStringLiteral("Select Measurement data display format."));
    for (const char* caption : {"Parameters", "Waveforms", "Curr Graph", "Curr Spectrum"})
        tabLoadMeas->addTab(QLatin1String(caption));
    tabLoadMeas->setExpanding(false);

    auto* views = new QWidget(this);
    auto* stack = new QGridLayout(views);
    stack->setContentsMargins(0, 0, 0, 0);
    for (int t = 1; t <= 4; ++t) {
        fraMeas[size_t(t)] = new QFrame(views);
        fraMeas[size_t(t)]->setObjectName(QStringLiteral("fraMeas%1").arg(t));
        stack->addWidget(fraMeas[size_t(t)], 0, 0);
    }
    // 1: parameters.
    auto* params = new QVBoxLayout(fraMeas[1]);
    params->setContentsMargins(0, 0, 0, 0);
    params->addWidget(BuildParameters());
    // 2: waveforms; 3: spectrum graphs; 4: harmonic tables.
    auto graphsView = [](QFrame* frame, std::array<Graph*, 3>& graphs, QGroupBox* buttons, const char* name) {
        auto* lay = new QHBoxLayout(frame);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* area = new QWidget(frame);
        auto* grid = new QGridLayout(area);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int p = 0; p < 3; ++p) {
            graphs[size_t(p)] = new Graph(area);
            graphs[size_t(p)]->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(p));
            graphs[size_t(p)]->setMinimumSize(560, 300);
            grid->addWidget(graphs[size_t(p)], 0, 0);
        }
        lay->addWidget(area, 1);
        lay->addWidget(buttons, 0, Qt::AlignTop);
    };
    fraDispWave = BuildPhaseButtons(QStringLiteral("fraDispWave"), optPhsWave, &TablesMeasPanel::optPhsWave_Click);
    fraDispSpectrum = BuildPhaseButtons(QStringLiteral("fraDispSpectrum"), optPhsSpectrum, &TablesMeasPanel::optPhsSpectrum_Click);
    fraDispTable = BuildPhaseButtons(QStringLiteral("fraDispTable"), optPhsTable, &TablesMeasPanel::optPhsTable_Click);
    graphsView(fraMeas[2], pegoCurrent, fraDispWave, "pegoCurrent");
    graphsView(fraMeas[3], pegoSpectrum, fraDispSpectrum, "pegoSpectrum");
    {
        auto* lay = new QHBoxLayout(fraMeas[4]);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* area = new QWidget(fraMeas[4]);
        auto* grid = new QGridLayout(area);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int p = 0; p < 3; ++p) {
            const SpectrumTable& t = mEngine.Record().tables[size_t(p)];
            auto* table = new QTableWidget(t.Rows(), t.Columns(), area);
            table->setObjectName(QStringLiteral("grdSpectrum%1").arg(p));
            // Named as the phase buttons beside it choose it ("Phase:" "A").
            table->setAccessibleName(QStringLiteral("Phase: %1").arg(QChar(u'A' + p)));
            table->setHorizontalHeaderLabels(t.headers);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            // A table of readings: Tab goes on to the next control, the arrow keys move through the cells.
            table->setTabKeyNavigation(false);
            table->setSelectionMode(QAbstractItemView::NoSelection);
            table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            table->setMinimumSize(560, 300);
            grdSpectrum[size_t(p)] = table;
            grid->addWidget(table, 0, 0);
        }
        lay->addWidget(area, 1);
        auto* side = new QVBoxLayout;
        side->addWidget(fraDispTable);
        // The limit set of the tables in three-phase AC, where the profile offers two.
        if (m.limitSetThreeAlt >= 0) {
            fraCurrDistSelect = new QGroupBox(QStringLiteral("Limits:"), fraMeas[4]);
            fraCurrDistSelect->setObjectName(QStringLiteral("fraCurrDistSelect"));
            fraCurrDistSelect->setToolTip(QLatin1String(m.limitChoiceTip));
            auto* choice = new QVBoxLayout(fraCurrDistSelect);
            const int sets[] = {profile.limitSetThree, m.limitSetThreeAlt};
            for (size_t i = 0; i < 2; ++i) {
                optDistTable[i] = new QRadioButton(QStringLiteral("Tbl %1").arg(sets[i]), fraCurrDistSelect);
                optDistTable[i]->setObjectName(QStringLiteral("optDistTable(%1)").arg(sets[i]));
                choice->addWidget(optDistTable[i]);
                // The operator's choice only: the activation ticks an option along with the set it loads.
                connect(optDistTable[i], &QRadioButton::clicked, this, [this, set = sets[i]] { Q_EMIT limitSetChosen(set); });
            }
            optDistTable[0]->setChecked(true);
            fraCurrDistSelect->setHidden(true);
            side->addWidget(fraCurrDistSelect);
        }
        side->addStretch(1);
        lay->addLayout(side);
    }

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(tabLoadMeas);
    root->addWidget(views, 1);

    // A selection from code runs the frequency's handling like the operator's (currentIndexChanged).
    connect(cmbTestFrequency, &QComboBox::currentIndexChanged, this, [this](int i) { cmbTestFrequency_Click(i); });
    connect(tabLoadMeas, &QTabBar::currentChanged, this, [this](int i) { tabLoadMeas_Click(i + 1); });
    // Buttons act on the operator's click only. A pass or an acquisition starts once no exchange step is
    // on the stack (startgate.h).
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatusText(text); });
    connect(cmdUpdateMeas, &QPushButton::clicked, this, [this] { mStartGate->Start([this] { mEngine.UpdateMeasClick(); }); });
    connect(cmdAutoAcquire, &QPushButton::clicked, this, [this] { mStartGate->Start([this] { mEngine.AutoAcquireClick(); }); });
    connect(cmdMeasAbort, &QPushButton::clicked, this, [this] { mEngine.MeasAbortClick(); });
    connect(cmdFileRead, &QPushButton::clicked, this, [this] { mEngine.FileReadClick(); });
    connect(cmdResetPeak, &QPushButton::clicked, this, [this] { mEngine.ResetPeakClick(); });
    connect(cmdDispSettings, &QPushButton::clicked, this, [this] { cmdDispSettings_Click(); });

    {
        QSignalBlocker block(cmbTestFrequency);
        cmbTestFrequency->setCurrentIndex(std::min(2, cmbTestFrequency->count() - 1));
    }
    for (int p = 0; p < 3; ++p) ShowSpectrumTable(p);
    InitGraphs();
    ShowPanel();
    tabLoadMeas_Click(1);
}

TablesMeasPanel::~TablesMeasPanel()
{
    while (mBusyDepth > 0) SetBusy(false);
}

QGroupBox* TablesMeasPanel::BuildPhaseButtons(const QString& name, std::array<QRadioButton*, 3>& buttons,
                                              void (TablesMeasPanel::*click)(int))
{
    auto* box = new QGroupBox(QStringLiteral("Phase:"), this);
    box->setObjectName(name);
    auto* lay = new QVBoxLayout(box);
    for (int p = 0; p < 3; ++p) {
        buttons[size_t(p)] = new QRadioButton(QString(QChar(u'A' + p)), box);
        NamePhaseButton(buttons[size_t(p)]);
        lay->addWidget(buttons[size_t(p)]);
        connect(buttons[size_t(p)], &QRadioButton::clicked, this, [this, click, p] { (this->*click)(p); });
    }
    buttons[0]->setChecked(true);
    return box;
}

QWidget* TablesMeasPanel::BuildParameters()
{
    auto* page = new QWidget(fraMeas[1]);
    auto* lay = new QHBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    auto* phases = new QGridLayout;
    phases->addWidget(new QLabel(QStringLiteral("Phase A"), page), 0, 1, Qt::AlignCenter);
    phases->addWidget(new QLabel(QStringLiteral("Phase B"), page), 0, 2, Qt::AlignCenter);
    phases->addWidget(new QLabel(QStringLiteral("Phase C"), page), 0, 3, Qt::AlignCenter);
    // The captions the standard gives (the engine's where it names none).
    const TableWindowTexts& texts = mProfile.texts;
    struct Row { const char* caption; std::array<QLineEdit*, 3>* boxes; const char* name; QLabel** label; };
    std::array<QLineEdit*, 3> power{};
    QLabel* peak = nullptr;
    QLabel* factor = nullptr;
    const Row rows[] = {
        {"Volt RMS (V):", &txtVoltRMS, "txtVoltRMS", &lblVoltRMS},
        {"Curr RMS (A):", &txtCurrRMS, "txtCurrRMS", &lblCurrRMS},
        {"App. Power (VA):", &power, "txtPowerLev", &lblPowerlev},
        {texts.peakCurrent, &txtInrush, "txtInrush", &peak},
        {"Power Factor:", &txtPowerFactor, "txtPowerFactor", &factor},
        {texts.currentDistortion, &txtCurrDistortion, "txtCurrDistortion", &lblCurrDistortion},
        {texts.voltageDistortion, &txtVoltDistortion, "txtVoltDistortion", &lblVoltDistortion},
    };
    int r = 1;
    for (const Row& row : rows) {
        auto* label = new QLabel(QLatin1String(row.caption), page);
        *row.label = label;
        phases->addWidget(label, r, 0);
        for (int p = 0; p < 3; ++p) {
            QLineEdit* box = Box(page, QStringLiteral("%1(%2)").arg(QLatin1String(row.name)).arg(p));
            (*row.boxes)[size_t(p)] = box;
            phases->addWidget(box, r, p + 1);
        }
        if (row.boxes == &txtInrush) {
            cmdResetPeak = new QPushButton(QStringLiteral("clr"), page);
            cmdResetPeak->setToolTip(QStringLiteral("Clear peak hold latch"));
            phases->addWidget(cmdResetPeak, r, 4);
        }
        ++r;
    }
    for (int p = 0; p < 3; ++p) txtPowerLev[size_t(p)] = power[size_t(p)];
    left->addLayout(phases);

    auto* totals = new QGridLayout;
    auto add = [&](int row, int col, const char* caption, QLineEdit*& box, const QString& name) {
        auto* label = new QLabel(QLatin1String(caption), page);
        totals->addWidget(label, row, col);
        box = Box(page, name);
        totals->addWidget(box, row, col + 1);
        return label;
    };
    add(0, 0, texts.measuredFrequency, txtFreqMeas, QStringLiteral("txtFreqMeas"));
    lblFreqMeas = new QLabel(QStringLiteral("Hz"), page);
    lblFreqMeas->setObjectName(QStringLiteral("lblFreqMeas"));
    lblFreqMeas->setMinimumWidth(lblFreqMeas->fontMetrics().horizontalAdvance(QStringLiteral("DC")) + 4);
    totals->addWidget(lblFreqMeas, 0, 2);
    lblUnBal = add(1, 0, "Total VA        ", txtVATotal, QStringLiteral("txtVATotal"));
    lblUnBal->setObjectName(QStringLiteral("lblUnBal"));
    lblUnbalance = add(2, 0, texts.unbalance, txtPowerLev[3], QStringLiteral("txtPowerLev(3)"));
    add(0, 3, "PF Lead Limit:", txtPFLeadLimit, QStringLiteral("txtPFLeadLimit"));
    add(1, 3, "PF Lag Limit:", txtPFLagLimit, QStringLiteral("txtPFLagLimit"));
    add(2, 3, "PF Result:", txtPFResult, QStringLiteral("txtPFResult"));
    lblCDistLimit = add(0, 5, texts.distortionLimit, txtCDistLimit, QStringLiteral("txtCDistLimit"));
    lblCDistResult = add(1, 5, texts.distortionResult, txtCDistResult, QStringLiteral("txtCDistResult"));
    // A verdict box holds "Not measured" whole.
    for (QLineEdit* verdict : {txtPowerLev[3], txtPFResult, txtCDistResult})
        verdict->setMinimumWidth(
            std::max(verdict->minimumWidth(), verdict->fontMetrics().horizontalAdvance(QLatin1String(kVerdictNotMeasured)) + 16));
    left->addLayout(totals);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    fraEUTCategory = new QGroupBox(QStringLiteral("EUT Category:"), page);
    fraEUTCategory->setObjectName(QStringLiteral("fraEUTCategory"));
    auto* cat = new QHBoxLayout(fraEUTCategory);
    for (int c = 0; c < 3; ++c) {
        optEUTCategory[size_t(c)] = new QRadioButton(QString(QChar(u'A' + c)), fraEUTCategory);
        NameButtonInWords(optEUTCategory[size_t(c)], QStringLiteral("EUT category"));
        cat->addWidget(optEUTCategory[size_t(c)]);
    }
    optEUTCategory[0]->setChecked(true);
    right->addWidget(fraEUTCategory);
    auto* obsLabel = new QLabel(QStringLiteral("Observations:"), page);
    txtObservations = new QPlainTextEdit(page);
    txtObservations->setObjectName(QStringLiteral("txtObservations"));
    txtObservations->setAccessibleName(QStringLiteral("Observations:"));
    txtObservations->setPlainText(QLatin1String(mProfile.observationsPreset));
    obsLabel->setBuddy(txtObservations);
    right->addWidget(obsLabel);
    right->addWidget(txtObservations, 1);
    lay->addLayout(left);
    lay->addLayout(right, 1);
    return page;
}

// ---- What the window tells the page ----------------------------------------------------------------------

void TablesMeasPanel::SelectTestFrequency(int item, bool enabled)
{
    mListEnabled = enabled;
    SelectTestFrequencyIndex(item);
    ControlsChanged();
}

void TablesMeasPanel::SetEutCategoryVisible(bool visible)
{
    mEutVisible = visible;
    fraEUTCategory->setHidden(!(visible && mTab == 1));
}

bool TablesMeasPanel::FirstMeasurementTabSelected() const { return mTab == 1; }

void TablesMeasPanel::FillTestFrequencies(const QStringList& entries)
{
    const QSignalBlocker block(cmbTestFrequency);
    cmbTestFrequency->clear();
    cmbTestFrequency->addItems(entries);
    cmbTestFrequency->setCurrentIndex(-1);
}

void TablesMeasPanel::SetTestFrequencyEnabled(bool enabled)
{
    mListEnabled = enabled;
    ControlsChanged();
}

void TablesMeasPanel::SetCaptions(bool dc, const QString& unbalance)
{
    lblVoltRMS->setText(dc ? QStringLiteral("Volt DC (V):") : QStringLiteral("Volt RMS (V):"));
    lblCurrRMS->setText(dc ? QStringLiteral("Curr DC (A):") : QStringLiteral("Curr RMS (A):"));
    lblFreqMeas->setText(dc ? QStringLiteral("DC") : QStringLiteral("Hz"));
    lblPowerlev->setText(dc ? QStringLiteral("Power (W):") : QStringLiteral("App. Power (VA):"));
    // The total's own label; the unbalance box beside it keeps the profile's label.
    lblUnBal->setText(unbalance);
}

void TablesMeasPanel::SetAdvancedDisplaysVisible(bool visible)
{
    // Without the waveform option the page shows the scalar readings only.
    for (QWidget* w : std::initializer_list<QWidget*>{lblCurrDistortion, lblVoltDistortion, lblCDistLimit, lblCDistResult,
                                                      txtCDistLimit, txtCDistResult, tabLoadMeas})
        w->setHidden(!visible);
    for (size_t p = 0; p < 3; ++p) {
        txtCurrDistortion[p]->setHidden(!visible);
        txtVoltDistortion[p]->setHidden(!visible);
    }
    if (!visible) tabLoadMeas_Click(1);
}

void TablesMeasPanel::ShowPhaseBCDisplays(bool show)
{
    // The selectors follow the flag; without them phase A is chosen in each (its handling runs) and the
    // phase B and C displays are hidden. With the flag the chosen phases stay.
    for (QGroupBox* selector : {fraDispWave, fraDispSpectrum, fraDispTable}) selector->setHidden(!show);
    if (!show) {
        optPhsWave_Click(0);
        optPhsSpectrum_Click(0);
        optPhsTable_Click(0);
    }
    ApplyPhaseVisibility();
}

void TablesMeasPanel::ShowLimitChoice(int limitSet)
{
    if (!fraCurrDistSelect) return;
    const MeasProfile& m = MeasProfileOf(mProfile);
    const bool three = limitSet == mProfile.limitSetThree || limitSet == m.limitSetThreeAlt;
    fraCurrDistSelect->setHidden(!three);
    if (three) optDistTable[limitSet == m.limitSetThreeAlt ? 1 : 0]->setChecked(true);
}

void TablesMeasPanel::SetSelectionSource(std::function<int()> group, std::function<int()> revision)
{
    mGroupSource = std::move(group);
    mRevisionSource = std::move(revision);
}

WaveGraphLook TablesMeasPanel::WaveLook(int phase, int points) const
{
    return PresentWaveGraphLook(phase, points, MeasProfileOf(mProfile).waveGraphsOnBlack);
}

void TablesMeasPanel::InitGraphs()
{
    const int n = int(std::min<qint64>(mEngine.PresentBlocks(), 16)) * 256;
    for (int p = 0; p < 3; ++p) DrawWaveformGraph(*pegoCurrent[size_t(p)], WaveLook(p, n));
    mEngine.Record().samples = n;
    for (int p = 0; p < 3; ++p) {
        ShowWaveform(p);
        ShowSpectrum(p);
    }
}

// ---- MeasView ------------------------------------------------------------------------------------------------

void TablesMeasPanel::SetStatusText(const QString& text) { Q_EMIT statusText(text); }

void TablesMeasPanel::SetBusy(bool busy)
{
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++mBusyDepth;
    } else if (mBusyDepth > 0) {
        QApplication::restoreOverrideCursor();
        --mBusyDepth;
    }
}

void TablesMeasPanel::ProcessEvents() { DoEvents(); }

int TablesMeasPanel::TestFrequencyIndex() const { return cmbTestFrequency->currentIndex(); }

void TablesMeasPanel::SelectTestFrequencyIndex(int index)
{
    if (index == cmbTestFrequency->currentIndex()) cmbTestFrequency_Click(index);
    else cmbTestFrequency->setCurrentIndex(index);
}

void TablesMeasPanel::cmbTestFrequency_Click(int index)
{
    const int used = mEngine.TestFrequencyClick(index);
    if (used != index) {
        QSignalBlocker block(cmbTestFrequency);
        cmbTestFrequency->setCurrentIndex(used);
    }
}

int TablesMeasPanel::EutCategory() const
{
    int category = 0;
    for (int c = 0; c < 3; ++c)
        if (optEUTCategory[size_t(c)]->isChecked()) category = c;
    return category;
}

void TablesMeasPanel::ShowPanel()
{
    const MeasPanel& p = mEngine.Record().panel;
    SetBox(txtFreqMeas, p.freqMeas);
    for (size_t i = 0; i < 3; ++i) {
        SetBox(txtVoltRMS[i], p.voltRms[i]);
        SetBox(txtCurrRMS[i], p.currRms[i]);
        SetBox(txtPowerLev[i], p.powerLev[i]);
        SetBox(txtInrush[i], p.inrush[i]);
        SetBox(txtPowerFactor[i], p.powerFactor[i]);
        SetBox(txtCurrDistortion[i], p.currDistortion[i]);
        SetBox(txtVoltDistortion[i], p.voltDistortion[i]);
    }
    SetBox(txtPowerLev[3], p.powerLev[3]);
    SetBox(txtVATotal, p.vaTotal);
    SetBox(txtPFLeadLimit, p.pfLeadLimit);
    SetBox(txtPFLagLimit, p.pfLagLimit);
    SetBox(txtPFResult, p.pfResult);
    SetBox(txtCDistLimit, p.cDistLimit);
    SetBox(txtCDistResult, p.cDistResult);
    SetShade(txtPowerLev[3], p.unbalanceShade);
    SetShade(txtPFResult, p.pfShade);
    SetShade(txtCDistResult, p.cDistShade);
}

void TablesMeasPanel::ShowWaveform(int phase)
{
    const MeasRecord& r = mEngine.Record();
    ShowWaveformData(*pegoCurrent[size_t(phase)], r.wave[size_t(phase)], WaveLook(phase, r.samples));
}

void TablesMeasPanel::ShowSpectrum(int phase)
{
    DisplaySpectrumGraph(*pegoSpectrum[size_t(phase)], mEngine.Record().harm[size_t(phase)], phase,
                         mEngine.Meas().spectrumBars);
}

void TablesMeasPanel::ShowSpectrumTable(int phase)
{
    const SpectrumTable& t = mEngine.Record().tables[size_t(phase)];
    QTableWidget* grid = grdSpectrum[size_t(phase)];
    if (!grid) return;
    grid->setRowCount(t.Rows());
    grid->setColumnCount(t.Columns());
    for (int r = 0; r < t.Rows(); ++r) {
        for (int c = 0; c < t.Columns(); ++c) {
            QTableWidgetItem* item = grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(r, c, item);
            }
            item->setText(t.cells[size_t(r)][c]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == t.VerdictColumn() - 1) item->setBackground(ShadeColor(t.verdictShade[size_t(r)]));
        }
    }
}

void TablesMeasPanel::ControlsChanged()
{
    const MeasControls& c = mEngine.Controls();
    cmdUpdateMeas->setEnabled(c.updateMeas);
    cmdAutoAcquire->setEnabled(c.autoAcquire);
    cmdMeasAbort->setEnabled(c.abortMeas);
    cmdResetPeak->setEnabled(c.resetPeak);
    cmdFileRead->setEnabled(c.fileRead);
    cmbTestFrequency->setEnabled(c.frequencyList && mListEnabled);
    Q_EMIT controlsChanged();
}

// ---- Views ---------------------------------------------------------------------------------------------------

int TablesMeasPanel::ChosenPhase(const std::array<QRadioButton*, 3>& buttons) const
{
    for (int p = 0; p < 3; ++p)
        if (buttons[size_t(p)]->isChecked()) return p;
    return 0;
}

void TablesMeasPanel::ApplyPhaseVisibility()
{
    for (int p = 0; p < 3; ++p) {
        pegoCurrent[size_t(p)]->setHidden(ChosenPhase(optPhsWave) != p);
        pegoSpectrum[size_t(p)]->setHidden(ChosenPhase(optPhsSpectrum) != p);
        grdSpectrum[size_t(p)]->setHidden(ChosenPhase(optPhsTable) != p);
    }
}

void TablesMeasPanel::tabLoadMeas_Click(int tab)
{
    mTab = std::clamp(tab, 1, 4);
    const bool dc = gOutputMode == ModeDc;
    for (int t = 1; t <= 4; ++t) fraMeas[size_t(t)]->setHidden(true);
    if (!(dc && mTab >= 3)) fraMeas[size_t(mTab)]->setHidden(false);
    txtObservations->setHidden(mTab != 1);
    cmdDispSettings->setEnabled(mTab == 2 || mTab == 3);
    ApplyPhaseVisibility();
    fraEUTCategory->setHidden(!(mTab == 1 && mEutVisible && !dc));
    if (tabLoadMeas->currentIndex() != mTab - 1) {
        QSignalBlocker block(tabLoadMeas);
        tabLoadMeas->setCurrentIndex(mTab - 1);
    }
}

void TablesMeasPanel::optPhsWave_Click(int phase)
{
    optPhsWave[size_t(phase)]->setChecked(true);
    ApplyPhaseVisibility();
    ShowWaveform(phase);
}

void TablesMeasPanel::optPhsSpectrum_Click(int phase)
{
    optPhsSpectrum[size_t(phase)]->setChecked(true);
    ApplyPhaseVisibility();
    ShowSpectrum(phase);
}

void TablesMeasPanel::optPhsTable_Click(int phase)
{
    optPhsTable[size_t(phase)]->setChecked(true);
    ApplyPhaseVisibility();
}

void TablesMeasPanel::cmdDispSettings_Click()
{
    MeasRecord& r = mEngine.Record();
    if (mTab == 2) {
        Forms::Run(QStringLiteral("frmMeasGraphSetup"), Forms::Action::ShowModal, this);
        if (mEngine.Meas().settingsRefuseLongRecord && mEngine.PresentBlocks() * 256 > kCaptureSamples) {
            MsgBox(QStringLiteral("Error in cmdDispSettings\r\nSample count above 4096."), vbInformation, gAppTitle);
            return;
        }
        const int n = int(std::min<qint64>(mEngine.PresentBlocks(), 16)) * 256;
        r.samples = n;
        for (int p = 0; p < 3; ++p) DrawWaveformGraph(*pegoCurrent[size_t(p)], WaveLook(p, n));
        for (int p = 0; p < (gPhaseMode == 1 ? 3 : 1); ++p) ShowWaveform(p);
    } else if (mTab == 3) {
        Forms::Run(QStringLiteral("frmSetup"), Forms::Action::ShowModal, this);
        for (int p = 0; p < (gPhaseMode == 1 ? 3 : 1); ++p) ShowSpectrum(p);
    }
}
