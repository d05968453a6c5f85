#include "platform/widgets/graph.h"

#include "platform/documents/printerreport.h"
#include "platform/system/safefile.h"
#include "platform/system/programfonts.h"

#include <QBarCategoryAxis>
#include <QBarLegendMarker>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMimeData>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QFontMetricsF>
#include <QtMath>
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

QList<QPointF> MinMaxPerColumn(const float* values, int count, int columns)
{
    QList<QPointF> pts;
    if (count <= 0) return pts;
    if (columns <= 0 || count <= columns) {
        pts.reserve(count);
        for (int p = 0; p < count; ++p) pts.append(QPointF(p, values[p]));
        return pts;
    }
    pts.reserve(2 * columns);
    for (int c = 0; c < columns; ++c) {
        const int first = int(qint64(c) * count / columns), end = int(qint64(c + 1) * count / columns);
        if (end <= first) continue;
        int lo = first, hi = first;
        for (int p = first + 1; p < end; ++p) {
            if (values[p] < values[lo]) lo = p;
            if (values[p] > values[hi]) hi = p;
        }
        pts.append(QPointF(std::min(lo, hi), values[std::min(lo, hi)]));
        if (hi != lo) pts.append(QPointF(std::max(lo, hi), values[std::max(lo, hi)]));
    }
    return pts;
}

AxisLabelLayout LayOutAxisLabels(const QList<double>& positions, const QStringList& texts, const QFont& font,
                                 double left, double right)
{
    constexpr double kGap = 6;   // pixels between two labels
    const int n = int(std::min(positions.size(), texts.size()));
    AxisLabelLayout out;
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    out.pointSize = base;
    if (n == 0) return out;
    auto fits = [&](const QFontMetricsF& fm, int step) {
        double previousRight = 0;
        for (int i = 0; i < n; i += step) {
            const double w = fm.horizontalAdvance(texts[i]);
            const double l = positions[i] - w / 2, r = positions[i] + w / 2;
            if (l < left || r > right || (i > 0 && l < previousRight + kGap)) return false;
            previousRight = r;
        }
        return true;
    };
    auto every = [&](int step) {
        for (int i = 0; i < n; i += step) out.shown << i;
        return out;
    };
    const qreal floor = std::min(base, std::max<qreal>(7, base - 2));
    for (qreal size = base; size >= floor - 1e-6; size -= 1) {
        QFont f(font);
        f.setPointSizeF(size);
        if (fits(QFontMetricsF(f), 1)) {
            out.pointSize = size;
            return every(1);
        }
    }
    const QFontMetricsF fm(font);
    for (int step = 2; step < n; ++step)
        if (fits(fm, step)) return every(step);
    return fits(fm, n) ? every(n) : out;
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
    // The labels follow the plot area: fewer or smaller where it narrows, all again where it widens.
    connect(mChart, &QChart::plotAreaChanged, this, [this] {
        if (mLabelPasses >= 4) return;
        ++mLabelPasses;
        layOutXLabels(mChart);
    }, Qt::QueuedConnection);
    // A zoomed graph shows every point of the part it shows.
    connect(this, &Graph::zoomed, this, [this] { fillLines(mChart, 0); });
    connect(this, &Graph::unzoomed, this, [this] { fillLines(mChart, screenColumns()); });
    reset();
    redraw();
}

int Graph::screenColumns() const { return std::max(1, qCeil(width() * devicePixelRatioF())); }

void Graph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mLabelPasses = 0;
    if (mThinnedTo > 0 && screenColumns() > mThinnedTo && !mChart->isZoomed()) fillLines(mChart, screenColumns());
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
    mHasNoData = false;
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
    if (mThinnedTo > 0) fillLines(mChart, 0);   // a line drawn point by point keeps every point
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

void Graph::redraw()
{
    mLabelPasses = 0;
    buildInto(mChart, mChart->isZoomed() ? 0 : screenColumns());
}

namespace {
// The chart lets the graphics of the lines and axes it drops go later (deleteLater), and until then they
// stand in the scene: an axis's labels, grid and title are no children of the item the chart hides. A
// redraw inside a wait (a nested loop) would leave them there until that wait's handler has returned: an
// emptied graph showing its old axes, and each axis title twice. They go at once, as the redraw drops them.
void DropReleasedChartItems(const QChart* chart)
{
    QGraphicsScene* const scene = chart->scene();
    if (!scene) return;
    QList<QPointer<QGraphicsObject>> objects;
    for (QGraphicsItem* item : scene->items())
        if (QGraphicsObject* object = item->toGraphicsObject(); object && object != chart) objects << object;
    for (const QPointer<QGraphicsObject>& object : objects)
        if (object) QCoreApplication::sendPostedEvents(object, QEvent::DeferredDelete);
}
} // namespace

void Graph::buildInto(QChart* chart, int columns) const
{
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    DropReleasedChartItems(chart);
    switch (mKind) {
    case GraphKind::Line: buildLine(chart, columns); break;
    case GraphKind::Bar: buildBar(chart); break;
    case GraphKind::Spectrum: buildSpectrum(chart); break;
    }
    styleAxes(chart);
    // The numbers of the axes as the operator reads numbers: the locale's decimal symbol, as the texts
    // the windows give the graph have it, without grouping (as the program shows numbers).
    QLocale numbers;
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::OmitGroupSeparator);
    chart->setLocale(numbers);
    chart->setLocalizeNumbers(true);
    layOutXLabels(chart);

    QFont font = chart->font();
    if (!mFontFamily.isEmpty()) font.setFamily(ProgramFontFamily(mFontFamily));
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.2 : 11);
    QString title = mTitle.trimmed().isEmpty() ? QString() : mTitle;
    // A line with no point to draw says so under its title.
    const QString subTitle = mSubTitle.isEmpty() && (mKind == GraphKind::Line || mKind == GraphKind::Bar) && nothingToDraw()
                                 ? QStringLiteral("No data")
                                 : mSubTitle;
    if (!subTitle.isEmpty()) title += (title.isEmpty() ? QString() : QStringLiteral("<br>")) +
                                      QStringLiteral("<span style='font-weight:normal'>%1</span>").arg(subTitle.toHtmlEscaped());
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
    if (!mFontFamily.isEmpty()) font.setFamily(ProgramFontFamily(mFontFamily));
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
QList<float> SideValues(const QList<float>& data, int subsets, int points, const QHash<int, bool>& right, bool wantRight,
                        const float* noData = nullptr)
{
    QList<float> values;
    for (int s = 0; s < subsets; ++s)
        if (right.value(s, false) == wantRight) values += data.mid(qsizetype(s) * points, points);
    if (noData) values.removeAll(*noData);
    return values;
}
} // namespace

void Graph::buildLine(QChart* chart, int columns) const
{
    const bool anyRight = std::any_of(mRightAxis.cbegin(), mRightAxis.cend(), [](bool b) { return b; });
    QAbstractAxis* xAxis = nullptr;
    // With nothing to draw the points' labels are no numbers of anything either.
    if (mPointLabels.isEmpty() || nothingToDraw()) {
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
    QValueAxis* left = MakeValueAxis(mYAuto, mYMin, mYMax, SideValues(mData, mSubsets, mPoints, mRightAxis, false, mHasNoData ? &mNoData : nullptr));
    chart->addAxis(left, Qt::AlignLeft);
    QValueAxis* right = nullptr;
    if (anyRight) {
        right = MakeValueAxis(mRAuto, mRMin, mRMax, SideValues(mData, mSubsets, mPoints, mRightAxis, true, mHasNoData ? &mNoData : nullptr));
        chart->addAxis(right, Qt::AlignRight);
    }
    if (nothingToDraw()) {
        // No point holds data: the axes number nothing (blank labels keep their titles' room).
        for (QAbstractAxis* axis : chart->axes())
            if (auto* values = qobject_cast<QValueAxis*>(axis)) values->setLabelFormat(QStringLiteral(" "));
    }
    for (int s = 0; s < mSubsets; ++s) {
        auto* series = new QLineSeries;
        series->setName(mSubsetLabels.value(s));
        series->setPen(QPen(subsetColor(s), 1.5));
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(mRightAxis.value(s, false) && right ? right : left);
        // A line with no point to draw is not named in the legend either.
        if (subsetHasNoData(s))
            for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
    }
    // Filled once the series hang on their axes: the chart lays each one out once.
    fillLines(chart, columns);
}

bool Graph::subsetHasNoData(int subset) const
{
    if (!mHasNoData || subset < 0 || subset >= mSubsets) return false;
    const auto first = mData.cbegin() + qsizetype(subset) * mPoints;
    return std::all_of(first, first + mPoints, [this](float v) { return v == mNoData; });
}

bool Graph::nothingToDraw() const
{
    return mHasNoData && std::all_of(mData.cbegin(), mData.cend(), [this](float v) { return v == mNoData; });
}

QList<QPointF> Graph::linePoints(int subset, int columns) const
{
    const float* data = mData.constData() + qsizetype(subset) * mPoints;
    QList<QPointF> pts;
    if (mHistogram) {
        // Steps: each value held from its point to the next.
        pts.reserve(2 * mPoints);
        for (int p = 0; p < mPoints; ++p) pts << QPointF(p, data[p]) << QPointF(p + 1, data[p]);
        return pts;
    }
    if (mHasNoData) {
        // Points without data are left out; the line joins its neighbours.
        for (int p = 0; p < mPoints; ++p)
            if (data[p] != mNoData) pts.append(QPointF(p, data[p]));
        return pts;
    }
    if (columns <= 0 || mPoints <= columns) {
        pts.reserve(mPoints);
        for (int p = 0; p < mPoints; ++p) pts.append(QPointF(p, data[p]));
        return pts;
    }
    return MinMaxPerColumn(data, mPoints, columns);
}

void Graph::fillLines(QChart* chart, int columns) const
{
    if (mKind != GraphKind::Line) return;
    const QList<QAbstractSeries*> all = chart->series();
    for (int s = 0; s < mSubsets && s < all.size(); ++s)
        if (auto* line = qobject_cast<QLineSeries*>(all[s])) line->replace(linePoints(s, columns));
    if (chart == mChart) mThinnedTo = mHistogram || mPoints <= columns ? 0 : columns;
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
    const float* noData = mHasNoData ? &mNoData : nullptr;
    QList<float> leftValues = SideValues(mData, mSubsets, mPoints, mRightAxis, false, noData);
    leftValues.append(0.0f); // bars stand on zero
    QValueAxis* left = MakeValueAxis(mYAuto, mYMin, mYMax, leftValues);
    chart->addAxis(left, Qt::AlignLeft);
    auto* leftSeries = new QBarSeries;
    QBarSeries* rightSeries = nullptr;
    QValueAxis* right = nullptr;
    if (anyRight) {
        QList<float> rv = SideValues(mData, mSubsets, mPoints, mRightAxis, true, noData);
        rv.append(0.0f);
        right = MakeValueAxis(mRAuto, mRMin, mRMax, rv);
        chart->addAxis(right, Qt::AlignRight);
        rightSeries = new QBarSeries;
    }
    for (int s = 0; s < mSubsets; ++s) {
        auto* set = new QBarSet(mSubsetLabels.value(s));
        // A point without data has no bar (one of no height); a subset with none holds no bar at all.
        if (!subsetHasNoData(s))
            for (int p = 0; p < mPoints; ++p) {
                const float v = mData[s * mPoints + p];
                set->append(isNoData(v) ? 0.0f : v);
            }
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
    // As a line graph: with no point holding data the value axes number nothing, and a subset without data
    // is not named in the legend.
    if (nothingToDraw())
        for (QValueAxis* axis : {left, right})
            if (axis) axis->setLabelFormat(QStringLiteral(" "));
    for (QBarSeries* series : {leftSeries, rightSeries}) {
        if (!series) continue;
        for (QLegendMarker* marker : chart->legend()->markers(series))
            if (auto* bar = qobject_cast<QBarLegendMarker*>(marker); bar && bar->barset()->count() == 0)
                marker->setVisible(false);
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

QList<QPair<double, QString>> Graph::xLabelCandidates() const
{
    QList<QPair<double, QString>> out;
    if (mKind == GraphKind::Bar) {
        for (int p = 0; p < mPoints; ++p) out.append({double(p), labelOfPoint(p)});
        return out;
    }
    QList<int> keys = mPointLabels.keys();
    std::sort(keys.begin(), keys.end());
    for (int k : keys) out.append({double(k), mPointLabels.value(k)});
    if (keys.isEmpty() && mKind == GraphKind::Spectrum) {
        const int step = std::max(1, mPoints / 10);
        for (int p = 0; p < mPoints; p += step) out.append({double(p), QString::number(p)});
    }
    return out;
}

void Graph::layOutXLabels(QChart* chart) const
{
    // The value axes at the sides: as many ticks as their labels have room for (at least the two ends).
    const QRectF plotArea = chart->plotArea();
    if (plotArea.height() >= 2) {
        for (QAbstractAxis* a : chart->axes(Qt::Vertical)) {
            auto* axis = qobject_cast<QValueAxis*>(a);
            if (!axis) continue;
            if (!axis->property("wantedTicks").isValid()) axis->setProperty("wantedTicks", axis->tickCount());
            const int wanted = axis->property("wantedTicks").toInt();
            const int lineHeight = QFontMetrics(axis->labelsFont()).height() + 10;
            const int room = std::max(2, int(plotArea.height() / std::max(1, lineHeight)));
            if (axis->tickCount() != std::min(wanted, room)) axis->setTickCount(std::min(wanted, room));
        }
    }
    const QList<QAbstractAxis*> bottom = chart->axes(Qt::Horizontal);
    if (bottom.isEmpty()) return;
    auto* category = qobject_cast<QCategoryAxis*>(bottom.first());
    auto* bars = qobject_cast<QBarCategoryAxis*>(bottom.first());
    if (!category && !bars) return;
    const QList<QPair<double, QString>> labels = xLabelCandidates();
    // The plot area as last laid out; before the first layout, a guess from the chart's size.
    QRectF plot = chart->plotArea();
    const QSizeF size = chart->size();
    if (plot.width() < 2) plot = QRectF(60, 0, std::max(10.0, size.width() - 80), size.height());
    const double min = category ? category->min() : -0.5, max = category ? category->max() : mPoints - 0.5;
    const double span = max - min > 0 ? max - min : 1;
    QList<double> positions;
    QStringList texts;
    for (const auto& [at, text] : labels) {
        positions << (at - min) / span * plot.width();
        texts << text;
    }
    QFont font = bottom.first()->labelsFont();
    QFont base = chart->font();
    if (!mFontFamily.isEmpty()) base.setFamily(ProgramFontFamily(mFontFamily));
    const AxisLabelLayout fit = LayOutAxisLabels(positions, texts, base, -plot.left(), size.width() - plot.left());
    font.setPointSizeF(fit.pointSize);
    QSet<QString> used;
    QStringList wanted;
    if (category) {
        for (int i : fit.shown) wanted << UniqueLabel(texts[i], used);
    } else {
        // A bar axis labels every bar: the ones left out are blank.
        for (int i = 0; i < texts.size(); ++i) wanted << UniqueLabel(fit.shown.contains(i) ? texts[i] : QString(), used);
    }
    bottom.first()->setTruncateLabels(false);
    if (font != bottom.first()->labelsFont()) bottom.first()->setLabelsFont(font);
    if (category) {
        if (category->categoriesLabels() == wanted) return;
        for (const QString& l : category->categoriesLabels()) category->remove(l);
        for (int k = 0; k < fit.shown.size(); ++k) category->append(wanted[k], labels[fit.shown[k]].first);
        category->setStartValue(min);
        category->setRange(min, max);
    } else if (bars->categories() != wanted) {
        bars->clear();
        bars->append(wanted);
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
    chart->resize(layoutSize);
    buildInto(chart, layoutSize.width());
    chart->setAnimationOptions(QChart::NoAnimation);
    if (chart->layout()) chart->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Labels laid out again against the plot area at this size.
    layOutXLabels(chart);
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
