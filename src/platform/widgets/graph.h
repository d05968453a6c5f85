#pragma once
// Graph for waveforms, spectra, bar charts and trend plots, on Qt Charts.
//
// The data model is that of the windows: a number of subsets (curves or bar series), each of the same
// number of points, handed over in one block subset by subset; optional labels at single points of
// the x axis; per-subset label and colour; titles; a grid mode; fixed or automatic scales for the left
// and right y axes. Set everything, then call redraw(). The operator zooms with a rubber band and
// unzooms with the "Z" key or a double click.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

class QChart;
class QPainter;
class QPicture;
class GraphView;

enum class GraphKind { Line = 0, Bar = 1, Spectrum = 2 };

// The 16-colour palette of the colour lists, by index 0..15 (others wrap around).
QColor PaletteColor(int index);
// Its names in index order ("Black", "Blue", ... "White").
QStringList PaletteColorNames();

// The points of a line drawn `columns` pixels wide: for each column the lowest and the highest of the
// values falling in it, in the order they come, so the picture is that of every point.
QList<QPointF> MinMaxPerColumn(const float* values, int count, int columns);

// Which labels an axis shows, and at what size, so that every label it shows is whole and no two meet:
// `positions` are the labels' centres in pixels, `left`..`right` the room they may take. Every label
// when they fit in `font`, else at a smaller size down to a floor, else every k-th label (the first
// one kept) for the smallest step k that fits.
struct AxisLabelLayout {
    QList<int> shown;     // indices into the labels
    qreal pointSize = 0;  // the font size they are shown at
};
AxisLabelLayout LayOutAxisLabels(const QList<double>& positions, const QStringList& texts, const QFont& font,
                                 double left, double right);

class Graph : public QWidget {
    Q_OBJECT
public:
    explicit Graph(QWidget* parent = nullptr);
    ~Graph() override;

    // Back to the defaults: a line graph of 1 subset of 0 points, no titles or labels, auto scales,
    // both grid directions, black on white.
    void reset();

    void setKind(GraphKind kind) { mKind = kind; }
    // A line graph drawn as a histogram: each point held as a level up to the next one.
    void setHistogram(bool on) { mHistogram = on; }
    bool histogram() const { return mHistogram; }
    GraphKind kind() const { return mKind; }
    void setSubsets(int subsets);
    void setPoints(int points);
    int subsets() const { return mSubsets; }
    int points() const { return mPoints; }

    // Data: `count` values, subset 0's points first; missing values are 0, extra values ignored.
    void setData(const float* values, int count);
    void setData(const QList<float>& values) { setData(values.constData(), int(values.size())); }
    void setValue(int subset, int point, double value);
    double value(int subset, int point) const;
    // A value that marks a point without data: the line leaves such points out and the automatic
    // scales ignore them (none after reset()). A line graph none of whose points holds data shows
    // "No data" under its title (when it has no subtitle) and its axes no numbers (nor point labels); a
    // line none of whose points holds data has no entry in the legend. A bar graph draws no bar for such a
    // point, and one none of whose points holds data shows "No data" under its title likewise.
    void setNoDataValue(float value) { mNoData = value; mHasNoData = true; }
    bool isNoData(float value) const { return mHasNoData && value == mNoData; }
    // Sets one value and moves that point of the line on screen at once, without a redraw of the graph.
    void setLiveValue(int subset, int point, double value);

    // A position in the widget's pixels in graph units: x in points, y in values of the left axis.
    QPointF toGraphUnits(const QPointF& widgetPos) const;

    // A label at one point of the x axis (points beyond the last one are kept and shown at the end).
    void setPointLabel(int point, const QString& label);
    void clearPointLabels() { mPointLabels.clear(); }
    QString pointLabel(int point) const { return mPointLabels.value(point); }
    void setSubsetLabel(int subset, const QString& label);
    void setSubsetColor(int subset, const QColor& color);
    void setSubsetPaletteColor(int subset, int paletteIndex) { setSubsetColor(subset, PaletteColor(paletteIndex)); }
    QColor subsetColor(int subset) const;
    // The subset is drawn against the right y axis.
    void setSubsetOnRightAxis(int subset, bool right);

    void setTitle(const QString& title) { mTitle = title; }
    void setSubTitle(const QString& subTitle) { mSubTitle = subTitle; }
    QString title() const { return mTitle; }
    QString subTitle() const { return mSubTitle; }
    void setXAxisTitle(const QString& title) { mXTitle = title; }
    void setYAxisTitle(const QString& title) { mYTitle = title; }
    void setRightYAxisTitle(const QString& title) { mRightTitle = title; }
    void setFontFamily(const QString& family) { mFontFamily = family; }

    // 0 both directions, 1 horizontal lines, 2 vertical lines, 3 none.
    void setGridMode(int mode) { mGridMode = mode; }
    // Background colours (chart and plot area) and foreground colours (texts, axes, grid, legend).
    void setBackColor(const QColor& color) { mBack = color; }
    void setForeColor(const QColor& color) { mFore = color; }
    QColor backColor() const { return mBack; }
    QColor foreColor() const { return mFore; }

    // Scales: fixed from min to max, or automatic (fitted to the data).
    void setYScale(double min, double max) { mYAuto = false; mYMin = min; mYMax = max; }
    void setYAutoScale() { mYAuto = true; }
    void setRightYScale(double min, double max) { mRAuto = false; mRMin = min; mRMax = max; }
    void setRightYAutoScale() { mRAuto = true; }
    // The ranges shown at the last redraw.
    double yMin() const;
    double yMax() const;

    // Applies every setting and the data.
    void redraw();

    bool isZoomed() const;
    void unzoom();

    // Pictures of the graph at a size in pixels (the graph is laid out at that size).
    QImage toImage(const QSize& size) const;
    bool savePng(const QString& path, const QSize& size, QString* error = nullptr) const;
    bool saveSvg(const QString& path, const QSize& size, QString* error = nullptr) const;
    // The picture as an SVG document, declared at the resolution it is drawn at (empty on failure).
    QByteArray toSvg(const QSize& size) const;
    // The picture to the clipboard, as an image and as SVG.
    void copyToClipboard(const QSize& size) const;
    // Prints the graph on a page of its own (1 portrait, 2 landscape) on the program's printer, as large
    // as the page allows. Throws PlatformError on a printer failure.
    void print(const QString& jobName, int orientation = 2) const;
    // Draws the graph, laid out at `layoutSize`, scaled into `target` (for printers and vector output).
    void renderTo(QPainter& painter, const QRectF& target, const QSize& layoutSize) const;

    QChart* chart() const { return mChart; }

Q_SIGNALS:
    void zoomed();
    void unzoomed();
    // The right mouse button pressed, the pointer moved with it held, and any button released; the
    // pointer in graph units. The right button does not zoom.
    void rightButtonPressed(double x, double y);
    void rightButtonMoved(double x, double y);
    void buttonReleased(Qt::MouseButton button, double x, double y);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class GraphView;
    void buildInto(QChart* chart, int columns) const;
    void buildLine(QChart* chart, int columns) const;
    QList<QPointF> linePoints(int subset, int columns) const;
    // A no-data value is set and no point holds anything else.
    bool nothingToDraw() const;
    // A no-data value is set and no point of the subset holds anything else.
    bool subsetHasNoData(int subset) const;
    // Fills the line series of `chart`, thinned to `columns` pixel columns (0: every point).
    void fillLines(QChart* chart, int columns) const;
    int screenColumns() const;
    // The labels of the bottom axis the windows asked for (or its default numbers), by position.
    QList<QPair<double, QString>> xLabelCandidates() const;
    // Shows of those labels the ones that fit the chart's plot area as it is laid out now.
    void layOutXLabels(QChart* chart) const;
    void buildBar(QChart* chart) const;
    void buildSpectrum(QChart* chart) const;
    void styleAxes(QChart* chart) const;
    QString labelOfPoint(int point) const;

    GraphView* mView = nullptr;
    QChart* mChart = nullptr;
    GraphKind mKind = GraphKind::Line;
    int mSubsets = 1;
    int mPoints = 0;
    QList<float> mData;
    QHash<int, QString> mPointLabels;
    QHash<int, QString> mSubsetLabels;
    QHash<int, QColor> mSubsetColors;
    QHash<int, bool> mRightAxis;
    QString mTitle, mSubTitle, mXTitle, mYTitle, mRightTitle;
    QString mFontFamily;
    int mGridMode = 0;
    bool mHistogram = false;
    bool mHasNoData = false;
    float mNoData = 0;
    QColor mBack = Qt::white, mFore = Qt::black;
    bool mYAuto = true, mRAuto = true;
    double mYMin = 0, mYMax = 1, mRMin = 0, mRMax = 1;
    // The on-screen lines are thinned to this many columns (0: every point is drawn).
    mutable int mThinnedTo = 0;
    // Label layouts since the last redraw or resize (a plot area that keeps moving is left after a few).
    int mLabelPasses = 0;
};
