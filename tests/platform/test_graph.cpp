#include "platform/graph.h"
#include "platform/printer.h"
#include "common/testutil.h"
#include "platform_testutil.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <cmath>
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
