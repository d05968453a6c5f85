#include "platform/widgets/graph.h"
#include "platform/documents/printer.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "platform_testutil.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>
#include <gtest/gtest.h>

namespace {
// A waveform graph as the waveform windows set it up: two curves, the second on the right axis.
void SetUpWaveGraph(Graph& g, int points)
{
    g.reset();
    g.setFontFamily(QStringLiteral("Arial"));
    g.setTitle(QStringLiteral("Voltage for Phase A @ 50.00 Hz"));
    g.setSubTitle(QStringLiteral("Vmax = 325.00 V, Vmin = -325.00 V, Vpkpk = 650.00 V"));
    g.setSubsets(2);
    g.setPoints(points);
    g.setBackColor(PaletteColor(0));
    g.setForeColor(PaletteColor(15));
    g.setSubsetPaletteColor(0, 10);
    g.setSubsetPaletteColor(1, 11);
    g.setSubsetLabel(0, QStringLiteral("Voltage"));
    g.setSubsetLabel(1, QStringLiteral("Current"));
    g.setSubsetOnRightAxis(1, true);
    g.setYAxisTitle(QStringLiteral("Voltage"));
    g.setRightYAxisTitle(QStringLiteral("Current"));
    g.setYScale(-425, 425);
    g.setRightYAutoScale();
    for (int k = 0; k <= 10; ++k) g.setPointLabel(k * points / 10, QStringLiteral("%1 ms").arg(k * 2.0, 0, 'f', 1));
    QList<float> data;
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < points; ++p)
            data << float((s == 0 ? 325.0 : 7.0) * std::sin(2 * M_PI * p / points - s * 0.5));
    g.setData(data);
    g.redraw();
}

int ColouredPixels(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}
} // namespace

TEST(Graph, PaletteHasTheSixteenColoursByIndex)
{
    EXPECT_EQ(PaletteColor(0), QColor(0, 0, 0));
    EXPECT_EQ(PaletteColor(1), QColor(0, 0, 128));
    EXPECT_EQ(PaletteColor(7), QColor(192, 192, 192));
    EXPECT_EQ(PaletteColor(10), QColor(0, 255, 0));
    EXPECT_EQ(PaletteColor(14), QColor(255, 255, 0));
    EXPECT_EQ(PaletteColor(15), QColor(255, 255, 255));
    EXPECT_EQ(PaletteColor(16), PaletteColor(0)); // (c + 2) mod 16 wraps
    const QStringList names = PaletteColorNames();
    ASSERT_EQ(names.size(), 16);
    EXPECT_EQ(names[7], "Lt gray");
    EXPECT_EQ(names[12], "Lt Red");
}

TEST(Graph, LineGraphHasItsScalesTitlesAndRightAxis)
{
    Graph g;
    SetUpWaveGraph(g, 512);
    EXPECT_DOUBLE_EQ(g.yMin(), -425);
    EXPECT_DOUBLE_EQ(g.yMax(), 425);
    QChart* chart = g.chart();
    EXPECT_EQ(chart->series().size(), 2);
    EXPECT_TRUE(chart->title().contains("Voltage for Phase A"));
    EXPECT_TRUE(chart->title().contains("Vpkpk = 650.00 V"));
    const auto right = chart->axes(Qt::Vertical, chart->series().at(1));
    ASSERT_EQ(right.size(), 1);
    EXPECT_EQ(right[0]->alignment(), Qt::AlignRight);
    EXPECT_EQ(right[0]->titleText(), "Current");
    auto* rightAxis = qobject_cast<QValueAxis*>(right[0]);
    ASSERT_NE(rightAxis, nullptr);
    EXPECT_LE(rightAxis->min(), -7); // automatic scale covers the data
    EXPECT_GE(rightAxis->max(), 7);
    EXPECT_TRUE(chart->legend()->isVisible());
}

// A line none of whose points holds data is not drawn, and the legend does not name it; a line with some
// points left out still is.
TEST(Graph, ALineWithoutDataHasNoLegendEntry)
{
    Graph g;
    g.setSubsets(3);
    g.setPoints(4);
    for (int s = 0; s < 3; ++s) g.setSubsetLabel(s, QStringLiteral("Phase ") + QLatin1Char(char('A' + s)));
    const float none = -1e30f;
    g.setNoDataValue(none);
    const float data[12] = {1, 2, 3, 4, none, none, none, none, 5, none, 6, 7};
    g.setData(data, 12);
    g.resize(640, 400);
    g.show();
    g.redraw();
    const QList<QAbstractSeries*> series = g.chart()->series();
    ASSERT_EQ(series.size(), 3);
    EXPECT_TRUE(g.chart()->legend()->isVisible());
    const bool shown[3] = {true, false, true};
    // Laid out, and laid out again at another size.
    for (const QSize size : {QSize(640, 400), QSize(900, 300)}) {
        g.resize(size);
        QCoreApplication::processEvents();
        for (int s = 0; s < 3; ++s) {
            const QList<QLegendMarker*> markers = g.chart()->legend()->markers(series[s]);
            ASSERT_EQ(markers.size(), 1) << s;
            EXPECT_EQ(markers[0]->isVisible(), shown[s]) << s << " at " << size.width();
        }
    }
}

TEST(Graph, RendersOffscreenAndExportsPngAndSvg)
{
    TempDir dir;
    Graph g;
    g.resize(640, 400);
    SetUpWaveGraph(g, 1024);
    const QImage image = g.toImage(QSize(800, 500));
    ASSERT_EQ(image.size(), QSize(800, 500));
    EXPECT_GT(ColouredPixels(image, PaletteColor(10)), 300); // the light green voltage curve
    EXPECT_GT(ColouredPixels(image, PaletteColor(11)), 300); // the light cyan current curve

    QString error;
    ASSERT_TRUE(g.savePng(dir.file("wave.png"), QSize(600, 400), &error)) << error.toStdString();
    QImage back(dir.file("wave.png"));
    EXPECT_EQ(back.size(), QSize(600, 400));
    EXPECT_GT(ColouredPixels(back, PaletteColor(10)), 200);

    ASSERT_TRUE(g.saveSvg(dir.file("wave.svg"), QSize(600, 400), &error)) << error.toStdString();
    QFile svg(dir.file("wave.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    int paths = 0;
    bool sawTitle = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && (xml.name() == QLatin1String("path") || xml.name() == QLatin1String("polyline"))) ++paths;
        if (xml.isCharacters() && xml.text().contains(QLatin1String("Voltage for Phase A"))) sawTitle = true;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(paths, 2);
    EXPECT_TRUE(sawTitle);
    if (!qEnvironmentVariableIsEmpty("KQZT_KEEP_PICTURES")) image.save(qEnvironmentVariable("KQZT_KEEP_PICTURES") + "/graph.png");
}

TEST(Graph, BarAndSpectrumGraphsDraw)
{
    for (GraphKind kind : {GraphKind::Bar, GraphKind::Spectrum}) {
        Graph g;
        g.setKind(kind);
        g.setSubsets(2);
        g.setPoints(25);
        g.setSubsetLabel(0, QStringLiteral("Odd Harmonics"));
        g.setSubsetLabel(1, QStringLiteral("Even Harmonics"));
        g.setSubsetColor(0, QColor(0, 0, 255));
        g.setSubsetColor(1, QColor(255, 0, 0));
        g.setPointLabel(0, QStringLiteral("Fund"));
        for (int k = 1; k < 25; ++k) g.setPointLabel(k, QString::number(2 * k + 1));
        g.setXAxisTitle(QStringLiteral("Harmonics number"));
        g.setYAxisTitle(QStringLiteral("Relative Amplitude (%)"));
        g.setYScale(0, 100);
        g.setGridMode(1);
        QList<float> data(50, 0.0f);
        data[0] = 100;
        data[1] = 30;
        data[25] = 20;
        g.setData(data);
        g.redraw();
        const QImage image = g.toImage(QSize(700, 400));
        EXPECT_GT(ColouredPixels(image, QColor(0, 0, 255)), 100) << int(kind);
        EXPECT_GT(ColouredPixels(image, QColor(255, 0, 0)), 20) << int(kind);
        EXPECT_DOUBLE_EQ(g.yMax(), 100);
    }
}

TEST(Graph, RubberBandZoomAndUnzoomByKeyAndDoubleClick)
{
    Graph g;
    g.resize(600, 400);
    SetUpWaveGraph(g, 256);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    // An export at another size leaves the graph on screen as it was.
    const QSizeF shown = g.chart()->size();
    g.toImage(QSize(900, 300));
    EXPECT_EQ(g.chart()->size(), shown);
    QSignalSpy zoomed(&g, &Graph::zoomed), unzoomed(&g, &Graph::unzoomed);
    QWidget* view = g.findChild<QChartView*>()->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 120));
    QMouseEvent move(QEvent::MouseMove, QPointF(350, 260), view->mapToGlobal(QPointF(350, 260)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(350, 260));
    EXPECT_TRUE(g.isZoomed());
    EXPECT_EQ(zoomed.count(), 1);
    QTest::keyClick(g.findChild<QChartView*>(), Qt::Key_Z);
    EXPECT_FALSE(g.isZoomed());
    EXPECT_EQ(unzoomed.count(), 1);

    g.chart()->zoomIn(QRectF(100, 100, 100, 100));
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_FALSE(g.isZoomed());
    EXPECT_EQ(unzoomed.count(), 2);
}

TEST(Graph, CopiesAPictureToTheClipboard)
{
    Graph g;
    SetUpWaveGraph(g, 128);
    g.copyToClipboard(QSize(400, 300));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(400, 300));
    EXPECT_TRUE(mime->data(QStringLiteral("image/svg+xml")).contains("<svg"));
}

TEST(Graph, PrintsOnAPageOfItsOwn)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    Graph g;
    SetUpWaveGraph(g, 256);
    g.print(QStringLiteral("KQZT Waveform"));
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(PdfPageCount(files[0]), 1);
    EXPECT_TRUE(PdfText(files[0]).contains("Voltage for Phase A"));
}

// ---- Thinning and the layout of the axis labels.

TEST(Graph, ThinningKeepsEachColumnsLowestAndHighestInOrder)
{
    // 8 points in 2 columns: each column keeps its lowest and highest point, in their order.
    const float v[8] = {0, 5, -3, 1, 2, -7, 9, 4};
    const QList<QPointF> pts = MinMaxPerColumn(v, 8, 2);
    const QList<QPointF> want{{1, 5}, {2, -3}, {5, -7}, {6, 9}};
    EXPECT_EQ(pts, want);
    // 4096 points in 900 columns: at most 2 points per column, and the extremes all kept.
    std::vector<float> wave(4096);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = float(std::sin(double(i) * 0.3) * (i == 2000 ? 10 : 1));
    const QList<QPointF> thin = MinMaxPerColumn(wave.data(), 4096, 900);
    EXPECT_LE(thin.size(), 2 * 900);
    EXPECT_LT(thin.size(), 4096);
    double lo = 0, hi = 0;
    for (const QPointF& p : thin) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
    EXPECT_FLOAT_EQ(float(hi), *std::max_element(wave.begin(), wave.end()));
    EXPECT_FLOAT_EQ(float(lo), *std::min_element(wave.begin(), wave.end()));
    for (int i = 1; i < thin.size(); ++i) EXPECT_LT(thin[i - 1].x(), thin[i].x());
    // Fewer points than columns: every point as it is.
    EXPECT_EQ(MinMaxPerColumn(v, 8, 100).size(), 8);
}

TEST(Graph, AxisLabelsFitByFontThenByStep)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    const QStringList degrees{"0°", "45°", "90°", "135°", "180°", "225°", "270°", "315°", "360°"};
    auto at = [](int n, double width) {
        QList<double> p;
        for (int i = 0; i < n; ++i) p << width * i / (n - 1);
        return p;
    };
    // Wide: all of them at the font's size.
    AxisLabelLayout wide = LayOutAxisLabels(at(9, 900), degrees, font, -40, 920);
    EXPECT_EQ(wide.shown.size(), 9);
    EXPECT_DOUBLE_EQ(wide.pointSize, 9);
    // Narrow: every second one (0°, 90°, ... 360°), the first always kept.
    AxisLabelLayout narrow = LayOutAxisLabels(at(9, 150), degrees, font, -40, 170);
    ASSERT_FALSE(narrow.shown.isEmpty());
    EXPECT_EQ(narrow.shown.first(), 0);
    EXPECT_LT(narrow.shown.size(), 9);
    // Whatever is shown does not touch its neighbour, at the size chosen.
    QFont chosen = font;
    chosen.setPointSizeF(narrow.pointSize);
    const QFontMetricsF fm(chosen);
    const QList<double> pos = at(9, 150);
    for (int k = 1; k < narrow.shown.size(); ++k) {
        const int a = narrow.shown[k - 1], b = narrow.shown[k];
        EXPECT_GT(pos[b] - pos[a], (fm.horizontalAdvance(degrees[a]) + fm.horizontalAdvance(degrees[b])) / 2) << a << b;
    }
    // A font already small is not made larger, nor smaller than it is.
    font.setPointSizeF(6);
    EXPECT_DOUBLE_EQ(LayOutAxisLabels(at(9, 900), degrees, font, -40, 920).pointSize, 6);
}

TEST(Graph, LabelsStayWholeAtEverySizeTheWindowsUse)
{
    // The waveform graphs' degree labels, the harmonic bars' numbers and the capture's time labels: the
    // window check finds no label cut short, overlapping or outside, from small to large.
    for (const QSize size : {QSize(180, 130), QSize(330, 220), QSize(900, 500)}) {
        for (int kind = 0; kind < 3; ++kind) {
            QWidget w;
            auto* g = new Graph(&w);
            g->setGeometry(QRect(QPoint(0, 0), size));
            w.resize(size);
            g->setPoints(kind == 1 ? 51 : 1025);
            if (kind == 0) {
                const char* const labels[] = {"0°", "45°", "90°", "135°", "180°", "225°", "270°", "315°", "360°"};
                for (int i = 0; i < 9; ++i) g->setPointLabel(128 * i, QString::fromUtf8(labels[i]));
            } else if (kind == 1) {
                g->setKind(GraphKind::Bar);
                g->setPointLabel(0, QStringLiteral("Fund"));
                for (int k = 1; k < 51; ++k) g->setPointLabel(k, QString::number(k + 1));
            } else {
                for (int i = 0; i <= 10; ++i) g->setPointLabel(102 * i, QStringLiteral("%1 ms").arg(12.2 * i, 0, 'f', 1));
            }
            g->redraw();
            EXPECT_TRUE(WindowPasses(&w)) << size.width() << "x" << size.height() << " kind " << kind;
        }
    }
}

namespace {
// The texts a graph shows (titles, axis labels, legend), as drawn.
QStringList ShownGraphTexts(Graph& g)
{
    QStringList texts;
    auto* view = g.findChild<QChartView*>();
    if (!view || !view->scene()) return texts;
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item); t && t->isVisible()) texts << t->toPlainText();
    return texts;
}
} // namespace

// The axes number as the operator reads numbers: under a decimal-comma locale "466,7" (as the windows'
// titles and point labels write them), never "466.7"; no grouping ("2000", not "2.000").
TEST(Graph, AxisNumbersUseTheLocalesDecimalSymbol)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de_DE" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        const QString point = german ? QStringLiteral(",") : QStringLiteral(".");
        const QString other = german ? QStringLiteral(".") : QStringLiteral(",");
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(kind);
            QWidget w;
            auto* g = new Graph(&w);
            g->setGeometry(0, 0, 640, 420);
            w.resize(640, 420);
            g->setKind(kind == 1 ? GraphKind::Bar : GraphKind::Line);
            g->setPoints(kind == 1 ? 8 : 2048);
            if (kind == 0) g->setYScale(-466.7, 466.7);   // the arbitrary waveform's preview of 424.3 V peak
            if (kind == 3) g->setYScale(-2000, 2000);
            QList<float> data;
            for (int p = 0; p < g->points(); ++p) data << float(kind == 2 ? 0.25 * std::sin(p / 50.0) : 424.3 * std::sin(p / 300.0));
            g->setData(data);
            g->redraw();
            w.show();
            QCoreApplication::processEvents();
            const QStringList texts = ShownGraphTexts(*g);
            ASSERT_FALSE(texts.isEmpty());
            static const QRegularExpression decimal(QStringLiteral("\\d[.,]\\d"));
            QStringList decimals;
            for (const QString& t : texts)
                if (decimal.match(t).hasMatch()) decimals << t;
            EXPECT_FALSE(decimals.isEmpty()) << texts.join(u'|').toStdString();
            for (const QString& t : decimals) {
                EXPECT_TRUE(t.contains(point)) << t.toStdString();
                EXPECT_FALSE(t.contains(other)) << t.toStdString();
            }
            // The arbitrary waveform's preview; thousands without a group separator.
            const QString expected = kind == 0 ? QStringLiteral("466") + point + u'7' : QStringLiteral("2000") + point + u'0';
            if (kind == 0 || kind == 3) {
                EXPECT_TRUE(texts.contains(expected)) << texts.join(u'|').toStdString();
            }
        }
    }
}

TEST(Graph, ThinnedLineGetsEveryPointBackForZoomAndLiveValues)
{
    QWidget w;
    auto* g = new Graph(&w);
    g->setGeometry(0, 0, 300, 200);
    w.resize(300, 200);
    w.show();
    g->setPoints(4096);
    std::vector<float> v(4096);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(std::sin(double(i) * 0.05));
    g->setData(v.data(), 4096);
    g->redraw();
    // A redraw makes new series: the line is looked up each time.
    auto line = [&] { return qobject_cast<QLineSeries*>(g->chart()->series().value(0)); };
    ASSERT_NE(line(), nullptr);
    EXPECT_LT(line()->count(), 4096);
    EXPECT_LE(line()->count(), 2 * 300);
    // A live value puts every point back and moves its own.
    g->setLiveValue(0, 1000, 5.0);
    EXPECT_EQ(line()->count(), 4096);
    EXPECT_DOUBLE_EQ(line()->at(1000).y(), 5.0);
    // Zoomed: every point; unzoomed: thinned again.
    g->redraw();
    EXPECT_LT(line()->count(), 4096);
    Q_EMIT g->zoomed();
    EXPECT_EQ(line()->count(), 4096);
    g->chart()->zoomIn();
    g->unzoom();
    EXPECT_LT(line()->count(), 4096);
    // A one-point spike survives the thinning.
    v.assign(4096, 0.0f);
    v[2047] = 1.0f;
    g->setData(v.data(), 4096);
    g->redraw();
    EXPECT_GT(line()->count(), 0);
    double top = 0;
    for (const QPointF& p : line()->points()) top = std::max(top, p.y());
    EXPECT_DOUBLE_EQ(top, 1.0);
}
