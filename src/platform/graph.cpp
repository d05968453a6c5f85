#include "platform/graph.h"

#include "platform/printerreport.h"
#include "platform/safefile.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMimeData>
#include <QPainter>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

namespace {
struct PaletteEntry { const char* name; int r, g, b; };
const PaletteEntry kPalette[16] = {
    {"Black", 0, 0, 0},         {"Blue", 0, 0, 128},       {"Green", 0, 128, 0},       {"Cyan", 0, 128, 128},
    {"Red", 128, 0, 0},         {"Magenta", 128, 0, 128},  {"Brown", 128, 128, 0},     {"Lt gray", 192, 192, 192},
    {"Dk gray", 128, 128, 128}, {"Lt Blue", 0, 0, 255},    {"Lt Green", 0, 255, 0},    {"Lt Cyan", 0, 255, 255},
    {"Lt Red", 255, 0, 0},      {"Lt Magenta", 255, 0, 255}, {"Yellow", 255, 255, 0}, {"White", 255, 255, 255},
};

// Qt's category axes refuse a label twice; a zero-width space keeps repeated labels apart.
QString UniqueLabel(const QString& label, QSet<QString>& used)
{
    QString l = label;
    while (used.contains(l)) l += QChar(0x200B);
    used.insert(l);
    return l;
}
} // namespace

QColor PaletteColor(int index)
{
    const PaletteEntry& e = kPalette[((index % 16) + 16) % 16];
    return QColor(e.r, e.g, e.b);
}

QStringList PaletteColorNames()
{
    QStringList names;
    for (const auto& e : kPalette) names << QString::fromLatin1(e.name);
    return names;
}

// The chart view: rubber-band zoom, "Z" or a double click to unzoom, the zoom notifications.
class GraphView : public QChartView {
public:
    GraphView(QChart* chart, Graph* graph) : QChartView(chart, graph), mGraph(graph)
    {
        setRubberBand(QChartView::RectangleRubberBand);
        setRenderHint(QPainter::Antialiasing);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) {
            const QPointF p = mGraph->toGraphUnits(mapTo(mGraph, event->position().toPoint()));
            Q_EMIT mGraph->rightButtonPressed(p.x(), p.y());
            event->accept();
            return;
        }
        QChartView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::RightButton) {
            const QPointF p = mGraph->toGraphUnits(mapTo(mGraph, event->position().toPoint()));
            Q_EMIT mGraph->rightButtonMoved(p.x(), p.y());
            event->accept();
            return;
        }
        QChartView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPointF p = mGraph->toGraphUnits(mapTo(mGraph, event->position().toPoint()));
        if (event->button() == Qt::RightButton) {
            event->accept();
            Q_EMIT mGraph->buttonReleased(event->button(), p.x(), p.y());
            return;
        }
        Q_EMIT mGraph->buttonReleased(event->button(), p.x(), p.y());
        const bool before = chart()->isZoomed();
        QChartView::mouseReleaseEvent(event);
        const bool after = chart()->isZoomed();
        if (after && (event->button() == Qt::LeftButton || !before)) Q_EMIT mGraph->zoomed();
        else if (before && !after) Q_EMIT mGraph->unzoomed();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            mGraph->unzoom();
            return;
        }
        QChartView::mouseDoubleClickEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Z) {
            mGraph->unzoom();
            return;
        }
        QChartView::keyPressEvent(event);
    }

private:
    Graph* mGraph;
};

Graph::Graph(QWidget* parent) : QWidget(parent), mChart(new QChart)
{
    mView = new GraphView(mChart, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mView);
    reset();
    redraw();
}

Graph::~Graph() = default;

void Graph::reset()
{
    mKind = GraphKind::Line;
    mSubsets = 1;
    mPoints = 0;
    mData.clear();
    mPointLabels.clear();
    mSubsetLabels.clear();
    mSubsetColors.clear();
    mRightAxis.clear();
    mTitle.clear(); mSubTitle.clear(); mXTitle.clear(); mYTitle.clear(); mRightTitle.clear();
    mFontFamily.clear();
    mGridMode = 0;
    mHistogram = false;
    mBack = Qt::white;
    mFore = Qt::black;
    mYAuto = mRAuto = true;
}

void Graph::setSubsets(int subsets)
{
    mSubsets = std::max(1, subsets);
    mData.resize(qsizetype(mSubsets) * mPoints);
}

void Graph::setPoints(int points)
{
    mPoints = std::max(0, points);
    mData.resize(qsizetype(mSubsets) * mPoints);
}

void Graph::setData(const float* values, int count)
{
    const int n = std::min<int>(count, int(mData.size()));
    std::fill(mData.begin(), mData.end(), 0.0f);
    if (n > 0) std::copy(values, values + n, mData.begin());
}

void Graph::setValue(int subset, int point, double value)
{
    if (subset >= 0 && subset < mSubsets && point >= 0 && point < mPoints) mData[subset * mPoints + point] = float(value);
}

void Graph::setLiveValue(int subset, int point, double value)
{
    setValue(subset, point, value);
    if (mKind != GraphKind::Line || mHistogram || subset < 0 || subset >= mSubsets || point < 0 || point >= mPoints) return;
    const QList<QAbstractSeries*> all = mChart->series();
    if (subset >= all.size()) return;
    if (auto* line = qobject_cast<QLineSeries*>(all[subset]); line && point < line->count())
        line->replace(point, QPointF(point, value));
}

QPointF Graph::toGraphUnits(const QPointF& widgetPos) const
{
    const QPointF scene = mView->mapToScene(mView->mapFrom(this, widgetPos.toPoint()));
    const QPointF inChart = mChart->mapFromScene(scene);
    const QList<QAbstractSeries*> all = mChart->series();
    return all.isEmpty() ? mChart->mapToValue(inChart) : mChart->mapToValue(inChart, all.first());
}

double Graph::value(int subset, int point) const
{
    if (subset >= 0 && subset < mSubsets && point >= 0 && point < mPoints) return mData[subset * mPoints + point];
    return 0;
}

void Graph::setPointLabel(int point, const QString& label)
{
    if (point >= 0) mPointLabels[point] = label;
}

void Graph::setSubsetLabel(int subset, const QString& label) { mSubsetLabels[subset] = label; }
void Graph::setSubsetColor(int subset, const QColor& color) { mSubsetColors[subset] = color; }
void Graph::setSubsetOnRightAxis(int subset, bool right) { mRightAxis[subset] = right; }

QColor Graph::subsetColor(int subset) const
{
    return mSubsetColors.value(subset, PaletteColor(10 + subset)); // light green, cyan, red, ... by default
}

QString Graph::labelOfPoint(int point) const
{
    return mPointLabels.value(point, QString::number(point + 1));
}

namespace {
QValueAxis* MakeValueAxis(bool autoScale, double min, double max, const QList<float>& values)
{
    auto* axis = new QValueAxis;
    if (!autoScale) {
        axis->setRange(min, max);
        return axis;
    }
    double lo = 0, hi = 0;
    bool any = false;
    for (float v : values) {
        if (!std::isfinite(v)) continue;
        lo = any ? std::min(lo, double(v)) : v;
        hi = any ? std::max(hi, double(v)) : v;
        any = true;
    }
    if (!any || hi - lo < 1e-12) {
        lo -= 1;
        hi += 1;
    }
    axis->setRange(lo, hi);
    axis->applyNiceNumbers();
    return axis;
}

void StyleAxis(QAbstractAxis* axis, const QColor& fore, const QFont& font, bool grid, const QString& title)
{
    axis->setLabelsBrush(fore);
    axis->setLabelsFont(font);
    axis->setTitleBrush(fore);
    QFont titleFont = font;
    titleFont.setBold(true);
    axis->setTitleFont(titleFont);
    axis->setTitleText(title);
    axis->setLinePen(QPen(fore, 1));
    QColor gridColor = fore;
    gridColor.setAlpha(90);
    axis->setGridLinePen(QPen(gridColor, 1, Qt::DotLine));
    axis->setGridLineVisible(grid);
}
} // namespace

void Graph::redraw() { buildInto(mChart); }

void Graph::buildInto(QChart* chart) const
{
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    switch (mKind) {
    case GraphKind::Line: buildLine(chart); break;
    case GraphKind::Bar: buildBar(chart); break;
    case GraphKind::Spectrum: buildSpectrum(chart); break;
    }
    styleAxes(chart);

    QFont font = chart->font();
    if (!mFontFamily.isEmpty()) font.setFamily(mFontFamily);
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.2 : 11);
    QString title = mTitle.trimmed().isEmpty() ? QString() : mTitle;
    if (!mSubTitle.isEmpty()) title += (title.isEmpty() ? QString() : QStringLiteral("<br>")) +
                                       QStringLiteral("<span style='font-weight:normal'>%1</span>").arg(mSubTitle.toHtmlEscaped());
    chart->setTitle(title);
    chart->setTitleFont(titleFont);
    chart->setTitleBrush(mFore);
    chart->setBackgroundBrush(mBack);
    chart->setPlotAreaBackgroundBrush(mBack);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setBackgroundRoundness(0);
    bool legend = false;
    for (int s = 0; s < mSubsets; ++s) legend = legend || !mSubsetLabels.value(s).isEmpty();
    chart->legend()->setVisible(legend);
    chart->legend()->setLabelColor(mFore);
    chart->legend()->setFont(font);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
}

void Graph::styleAxes(QChart* chart) const
{
    QFont font = chart->font();
    if (!mFontFamily.isEmpty()) font.setFamily(mFontFamily);
    const bool vertical = mGridMode == 0 || mGridMode == 2, horizontal = mGridMode == 0 || mGridMode == 1;
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) StyleAxis(axis, mFore, font, vertical, mXTitle);
    const auto vaxes = chart->axes(Qt::Vertical);
    for (QAbstractAxis* axis : vaxes) {
        const bool right = axis->alignment() == Qt::AlignRight;
        StyleAxis(axis, mFore, font, horizontal && !right, right ? mRightTitle : mYTitle);
    }
}

namespace {
// The subsets' values on one axis side, for automatic scaling.
QList<float> SideValues(const QList<float>& data, int subsets, int points, const QHash<int, bool>& right, bool wantRight)
{
    QList<float> values;
    for (int s = 0; s < subsets; ++s)
        if (right.value(s, false) == wantRight) values += data.mid(qsizetype(s) * points, points);
    return values;
}
} // namespace

void Graph::buildLine(QChart* chart) const
{
    const bool anyRight = std::any_of(mRightAxis.cbegin(), mRightAxis.cend(), [](bool b) { return b; });
    QAbstractAxis* xAxis = nullptr;
    if (mPointLabels.isEmpty()) {
        auto* axis = new QValueAxis;
        axis->setRange(0, std::max(1, mPoints - 1));
        axis->setLabelFormat(QStringLiteral("%d"));
        xAxis = axis;
    } else {
        auto* axis = new QCategoryAxis;
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        QSet<QString> used;
        QList<int> keys = mPointLabels.keys();
        std::sort(keys.begin(), keys.end());
        int last = std::max(1, mPoints - 1);
        for (int k : keys) {
            axis->append(UniqueLabel(mPointLabels.value(k), used), k);
            last = std::max(last, k);
        }
        axis->setRange(0, last);
        axis->setStartValue(0);
        xAxis = axis;
    }
    chart->addAxis(xAxis, Qt::AlignBottom);
    QValueAxis* left = MakeValueAxis(mYAuto, mYMin, mYMax, SideValues(mData, mSubsets, mPoints, mRightAxis, false));
    chart->addAxis(left, Qt::AlignLeft);
    QValueAxis* right = nullptr;
    if (anyRight) {
        right = MakeValueAxis(mRAuto, mRMin, mRMax, SideValues(mData, mSubsets, mPoints, mRightAxis, true));
        chart->addAxis(right, Qt::AlignRight);
    }
    for (int s = 0; s < mSubsets; ++s) {
        auto* series = new QLineSeries;
        QList<QPointF> pts;
        pts.reserve(mPoints);
        if (mHistogram) {
            // Steps: each value held from its point to the next.
            pts.reserve(2 * mPoints);
            for (int p = 0; p < mPoints; ++p) {
                pts.append(QPointF(p, mData[s * mPoints + p]));
                pts.append(QPointF(p + 1, mData[s * mPoints + p]));
            }
        } else {
            for (int p = 0; p < mPoints; ++p) pts.append(QPointF(p, mData[s * mPoints + p]));
        }
        series->replace(pts);
        series->setName(mSubsetLabels.value(s));
        series->setPen(QPen(subsetColor(s), 1.5));
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(mRightAxis.value(s, false) && right ? right : left);
    }
}

void Graph::buildBar(QChart* chart) const
{
    auto* xAxis = new QBarCategoryAxis;
    QSet<QString> used;
    QStringList categories;
    for (int p = 0; p < mPoints; ++p) categories << UniqueLabel(labelOfPoint(p), used);
    xAxis->append(categories);
    chart->addAxis(xAxis, Qt::AlignBottom);
    const bool anyRight = std::any_of(mRightAxis.cbegin(), mRightAxis.cend(), [](bool b) { return b; });
    QList<float> leftValues = SideValues(mData, mSubsets, mPoints, mRightAxis, false);
    leftValues.append(0.0f); // bars stand on zero
    QValueAxis* left = MakeValueAxis(mYAuto, mYMin, mYMax, leftValues);
    chart->addAxis(left, Qt::AlignLeft);
    auto* leftSeries = new QBarSeries;
    QBarSeries* rightSeries = nullptr;
    QValueAxis* right = nullptr;
    if (anyRight) {
        QList<float> rv = SideValues(mData, mSubsets, mPoints, mRightAxis, true);
        rv.append(0.0f);
        right = MakeValueAxis(mRAuto, mRMin, mRMax, rv);
        chart->addAxis(right, Qt::AlignRight);
        rightSeries = new QBarSeries;
    }
    for (int s = 0; s < mSubsets; ++s) {
        auto* set = new QBarSet(mSubsetLabels.value(s));
        for (int p = 0; p < mPoints; ++p) set->append(mData[s * mPoints + p]);
        set->setColor(subsetColor(s));
        set->setBorderColor(subsetColor(s).darker(130));
        set->setLabelColor(mFore);
        (mRightAxis.value(s, false) && rightSeries ? rightSeries : leftSeries)->append(set);
    }
    chart->addSeries(leftSeries);
    leftSeries->attachAxis(xAxis);
    leftSeries->attachAxis(left);
    if (rightSeries) {
        chart->addSeries(rightSeries);
        rightSeries->attachAxis(xAxis);
        rightSeries->attachAxis(right);
    }
}

void Graph::buildSpectrum(QChart* chart) const
{
    // Each point is a vertical line from zero; the subsets stand side by side at each point.
    auto* xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    QSet<QString> used;
    QList<int> keys = mPointLabels.keys();
    std::sort(keys.begin(), keys.end());
    if (keys.isEmpty()) {
        const int step = std::max(1, mPoints / 10);
        for (int p = 0; p < mPoints; p += step) xAxis->append(UniqueLabel(QString::number(p), used), p);
    }
    for (int k : keys) xAxis->append(UniqueLabel(mPointLabels.value(k), used), k);
    xAxis->setRange(-0.5, std::max(0.5, mPoints - 0.5));
    xAxis->setStartValue(-0.5);
    chart->addAxis(xAxis, Qt::AlignBottom);
    QList<float> values = mData;
    values.append(0.0f);
    QValueAxis* yAxis = MakeValueAxis(mYAuto, mYMin, mYMax, values);
    chart->addAxis(yAxis, Qt::AlignLeft);
    const double width = 0.6;
    for (int s = 0; s < mSubsets; ++s) {
        auto* series = new QLineSeries;
        const double offset = mSubsets > 1 ? -width / 2 + width * s / (mSubsets - 1) : 0;
        QList<QPointF> pts;
        pts.reserve(mPoints * 3);
        for (int p = 0; p < mPoints; ++p) {
            const double x = p + offset;
            pts << QPointF(x, 0) << QPointF(x, mData[s * mPoints + p]) << QPointF(x, 0);
        }
        series->replace(pts);
        series->setName(mSubsetLabels.value(s));
        series->setPen(QPen(subsetColor(s), 2));
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
}

double Graph::yMin() const
{
    for (QAbstractAxis* a : mChart->axes(Qt::Vertical))
        if (auto* v = qobject_cast<QValueAxis*>(a); v && a->alignment() == Qt::AlignLeft) return v->min();
    return 0;
}

double Graph::yMax() const
{
    for (QAbstractAxis* a : mChart->axes(Qt::Vertical))
        if (auto* v = qobject_cast<QValueAxis*>(a); v && a->alignment() == Qt::AlignLeft) return v->max();
    return 0;
}

bool Graph::isZoomed() const { return mChart->isZoomed(); }

void Graph::unzoom()
{
    if (!mChart->isZoomed()) return;
    mChart->zoomReset();
    Q_EMIT unzoomed();
}

void Graph::renderTo(QPainter& painter, const QRectF& target, const QSize& layoutSize) const
{
    // A chart of its own, laid out at the requested size: the graph on screen is not disturbed.
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setFont(mChart->font());
    buildInto(chart);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->resize(layoutSize);
    if (chart->layout()) chart->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scene.render(&painter, target, QRectF(QPointF(0, 0), QSizeF(layoutSize)), Qt::IgnoreAspectRatio);
}

void Graph::print(const QString& jobName, int orientation) const
{
    PrinterReport report(jobName);
    report.setOrientation(orientation);
    report.setScaleMode(PrinterReport::Pixels);
    const double w = report.scaleWidth(), h = report.scaleHeight();
    // Laid out like a large screen graph, then scaled onto the page.
    const QSize layout(1000, std::max(300, int(1000 * h / std::max(1.0, w))));
    report.paintWith(0, 0, w, h, [&](QPainter& painter, const QRectF& target) { renderTo(painter, target, layout); });
    report.endDoc();
}

QImage Graph::toImage(const QSize& size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(mBack);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderTo(painter, QRectF(QPointF(0, 0), QSizeF(size)), size);
    painter.end();
    return image;
}

bool Graph::savePng(const QString& path, const QSize& size, QString* error) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (toImage(size).save(&buffer, "PNG") && WriteFileAtomically(path, buffer.data())) return true;
    if (error) *error = QStringLiteral("The picture could not be written to %1.").arg(path);
    return false;
}

QByteArray Graph::toSvg(const QSize& size) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    // The picture is drawn in the graph's own pixels: its physical size is the one it has on screen.
    svg.setResolution(logicalDpiX());
    svg.setTitle(mTitle.trimmed());
    QPainter painter;
    if (!painter.begin(&svg)) return {};
    renderTo(painter, QRectF(QPointF(0, 0), QSizeF(size)), size);
    if (!painter.end()) return {};
    return buffer.data();
}

bool Graph::saveSvg(const QString& path, const QSize& size, QString* error) const
{
    const QByteArray data = toSvg(size);
    if (!data.isEmpty() && WriteFileAtomically(path, data)) return true;
    if (error) *error = QStringLiteral("The picture could not be written to %1.").arg(path);
    return false;
}

void Graph::copyToClipboard(const QSize& size) const
{
    auto* mime = new QMimeData;
    mime->setImageData(toImage(size));
    mime->setData(QStringLiteral("image/svg+xml"), toSvg(size));
    QGuiApplication::clipboard()->setMimeData(mime);
}
