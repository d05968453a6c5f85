// The measurement graphs and the measurement page: titles per mode, time labels, fixed axes, the bar
// arrangement and its labels, a redraw for another point count, "Settings" on both graph views, the tab
// switch, and the page at its default size (window check and a rendering for a look).
#include "avionics/tables/tables_graphs.h"
#include "avionics/tables/tables_measpanel.h"
#include "common/windowcheck.h"
#include "shell/forms.h"
#include "measrig.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "platform/widgets/graph.h"
#include "setup/state.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGroupBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

class TableGraphs : public MeasPassFixture {
protected:
    void TearDown() override
    {
        Forms::Clear();
        MeasPassFixture::TearDown();
    }
    void Render(QWidget* w, const char* name) { ExpectLaidOutAndRendered(w, QLatin1String(name)); }
};

} // namespace

TEST_F(TableGraphs, TitlesLabelsAxesAndBars)
{
    EXPECT_EQ(WaveformGraphTitle(1, false), QStringLiteral("Phase B"));
    EXPECT_EQ(WaveformGraphTitle(2, true), QStringLiteral("Output 3"));
    const QList<AxisLabel> labels = TimeAxisLabels(512, 10.4f, 0);
    ASSERT_EQ(labels.size(), 11);
    EXPECT_EQ(labels[1].point, 49);
    EXPECT_EQ(labels[1].text, QStringLiteral("0.5 ms"));
    EXPECT_EQ(labels[10].point, 490);
    EXPECT_EQ(labels[10].text, QStringLiteral("5.1 ms"));

    Graph g;
    WaveGraphLook look = PresentWaveGraphLook(0, 512);
    look.voltScaleMode = 2;
    look.voltMax = 425;
    std::vector<float> data(1024, 1.0f);
    ShowWaveformData(g, data, look);
    EXPECT_EQ(g.points(), 512);
    EXPECT_EQ(g.title(), QStringLiteral("Phase A"));
    EXPECT_EQ(g.yMin(), -425.0);
    EXPECT_EQ(g.yMax(), 425.0);
    look.dcOutput = true;
    DrawWaveformGraph(g, look);
    g.redraw();
    EXPECT_EQ(g.yMin(), 0.0);
    EXPECT_EQ(g.title(), QStringLiteral("Output 1"));

    const QStringList bars = SpectrumBarLabels(25);
    EXPECT_EQ(bars.first(), QStringLiteral("Fund"));
    EXPECT_EQ(bars[1], QStringLiteral("3"));
    EXPECT_EQ(bars.last(), QStringLiteral("49"));
    std::vector<float> harm(51);
    for (int k = 0; k <= 50; ++k) harm[size_t(k)] = float(k);
    const std::vector<float> arranged = ArrangeSpectrumBars(harm, 25);
    EXPECT_EQ(arranged[0], 1.0f);
    EXPECT_EQ(arranged[24], 49.0f);
    EXPECT_EQ(arranged[25], 2.0f);
    EXPECT_EQ(arranged[49], 50.0f);
    EXPECT_EQ(ArrangeSpectrumBars(harm, 20)[39], 40.0f);
}

// Values not taken are drawn as nothing: samples not captured are no points of the line, harmonics not
// taken no bars; a graph with none taken says "No data". A graph that showed gaps shows a whole capture
// afterwards with every point.
TEST_F(TableGraphs, ValuesNotTakenAreDrawnAsNothing)
{
    const auto linePoints = [](Graph& g) {
        qsizetype n = 0;
        for (QAbstractSeries* s : g.chart()->series())
            if (auto* line = qobject_cast<QLineSeries*>(s)) n += line->count();
        return n;
    };
    const auto bars = [](Graph& g) {
        QList<qsizetype> n;
        for (QAbstractSeries* s : g.chart()->series())
            if (auto* b = qobject_cast<QBarSeries*>(s))
                for (QBarSet* set : b->barSets()) n << set->count();
        return n;
    };
    Graph wave;
    const WaveGraphLook look = PresentWaveGraphLook(0, 256);
    std::vector<float> samples(kWaveGraphValues, kValueNotTaken);
    ShowWaveformData(wave, samples, look);
    EXPECT_EQ(linePoints(wave), 0);
    EXPECT_TRUE(wave.chart()->title().contains(QStringLiteral("No data")));
    std::fill_n(samples.begin(), 300, 1.0f);   // the voltage and 44 current samples
    ShowWaveformData(wave, samples, look);
    EXPECT_EQ(linePoints(wave), 300);
    EXPECT_FALSE(wave.chart()->title().contains(QStringLiteral("No data")));
    std::fill_n(samples.begin(), 512, 2.0f);
    ShowWaveformData(wave, samples, look);
    EXPECT_EQ(linePoints(wave), 512);

    Graph spectrum;
    std::vector<float> harm(kHarmonicValues, kValueNotTaken);
    DisplaySpectrumGraph(spectrum, harm, 1, 25);
    EXPECT_EQ(bars(spectrum), (QList<qsizetype>{0, 0}));
    EXPECT_TRUE(spectrum.chart()->title().contains(QStringLiteral("No data")));
    for (int k = 0; k <= 50; ++k) harm[size_t(k)] = k == 4 ? kValueNotTaken : float(k) / 10.0f;
    DisplaySpectrumGraph(spectrum, harm, 1, 25);
    EXPECT_EQ(bars(spectrum), (QList<qsizetype>{25, 25}));
    const QList<QBarSet*> sets = qobject_cast<QBarSeries*>(spectrum.chart()->series().first())->barSets();
    EXPECT_EQ(sets[1]->at(1), 0.0);   // order 4: no bar
    EXPECT_EQ(sets[1]->at(2), double(0.6f));
    EXPECT_EQ(sets[0]->at(1), double(0.3f));
    EXPECT_FALSE(spectrum.chart()->title().contains(QStringLiteral("No data")));
}

TEST_F(TableGraphs, PageRedrawsForThePointCountAndTheSettings)
{
    gOption[OptAdv] = 1;
    TablesMeasPanel page(Ms704Profile(), program.path());
    EXPECT_EQ(page.pegoCurrent[0]->points(), 512);   // 400 Hz at 10.4 us
    page.Engine().Record().harm[0][1] = 7.5f;
    gFreq = 800;
    ASSERT_TRUE(page.Engine().AcquireMeasData(1));
    EXPECT_EQ(page.pegoCurrent[0]->points(), 256);
    EXPECT_EQ(page.pegoSpectrum[1]->points(), 25);
    EXPECT_FALSE(page.txtVATotal->text().isEmpty());

    // "Settings" opens the dialog of the view by name and redraws whichever way it was closed.
    int opened = 0;
    Forms::Register(QStringLiteral("frmSetup"), [&](const Forms::Request& r) {
        EXPECT_EQ(r.action, Forms::Action::ShowModal);
        ++opened;
        gGraphColor[0] = 4;
    });
    Forms::Register(QStringLiteral("frmMeasGraphSetup"), [&](const Forms::Request&) {
        ++opened;
        gTraceScaleMode[0] = 2;
        gTraceScaleMax[0] = 425;
    });
    page.Engine().Record().harm[0][1] = 3.25f;
    page.tabLoadMeas_Click(3);
    page.cmdDispSettings->click();
    EXPECT_EQ(page.pegoSpectrum[0]->subsetColor(0), PaletteColor(4));
    EXPECT_EQ(page.pegoSpectrum[0]->value(0, 0), 3.25);
    page.tabLoadMeas_Click(2);
    page.cmdDispSettings->click();
    EXPECT_EQ(page.pegoCurrent[0]->yMin(), -425.0);
    EXPECT_EQ(opened, 2);
    page.tabLoadMeas_Click(4);
    EXPECT_FALSE(page.cmdDispSettings->isEnabled());
}

TEST_F(TableGraphs, TabsPhaseButtonsAndDcPages)
{
    TablesMeasPanel page(Ms704Profile(), program.path());
    page.SetEutCategoryVisible(true);
    page.tabLoadMeas_Click(1);
    EXPECT_FALSE(page.fraEUTCategory->isHidden());
    EXPECT_FALSE(page.txtObservations->isHidden());
    page.tabLoadMeas_Click(2);
    EXPECT_TRUE(page.fraMeas[1]->isHidden());
    EXPECT_FALSE(page.fraMeas[2]->isHidden());
    EXPECT_TRUE(page.txtObservations->isHidden());
    page.optPhsWave_Click(2);
    EXPECT_TRUE(page.pegoCurrent[0]->isHidden());
    EXPECT_FALSE(page.pegoCurrent[2]->isHidden());
    page.optPhsTable_Click(1);
    EXPECT_FALSE(page.grdSpectrum[1]->isHidden());
    EXPECT_TRUE(page.grdSpectrum[0]->isHidden());
    gOutputMode = ModeDc;
    page.tabLoadMeas_Click(3);
    for (int t = 1; t <= 4; ++t) EXPECT_TRUE(page.fraMeas[size_t(t)]->isHidden()) << t;
    page.tabLoadMeas_Click(1);
    EXPECT_TRUE(page.fraEUTCategory->isHidden());
}

TEST_F(TableGraphs, PageAtItsDefaultSize)
{
    gOption[OptAdv] = 1;
    gOutputOn = 1;
    for (auto& ph : gPhase) {
        ph.Voltage = 115;
        ph.CurrLimit = 10;
    }
    TablesMeasPanel page(Ms704Profile(), program.path());
    page.Engine().LoadDistortionLimits();
    page.SetEutCategoryVisible(true);
    ASSERT_TRUE(page.Engine().AcquireMeasData(1));
    const char* names[] = {"", "tablemeas-parameters", "tablemeas-waveforms", "tablemeas-currgraph", "tablemeas-currspectrum"};
    for (int t = 1; t <= 4; ++t) {
        page.tabLoadMeas_Click(t);
        Render(&page, names[t]);
    }
    gOutputMode = ModeDc;
    TablesMeasPanel dc(Ms704Profile(), program.path());
    Render(&dc, "tablemeas-dc");
}
