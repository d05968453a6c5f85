#include "waveforms/arb_logic.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <random>

// ---- Drawing -------------------------------------------------------------------------------------------

bool IsDrawable(double x, double y, int lastPoint, float peak)
{
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0) return false;
    if (RoundHalfEven(x) >= lastPoint) return false;
    return std::abs(RoundHalfEven(y)) < double(peak);
}

StrokeAnchor StrokeAnchorAt(const StrokeAnchor& previous, double x, double y, int lastPoint, float peak)
{
    if (!IsDrawable(x, y, lastPoint, peak)) return previous;
    return {RoundHalfEven(x), y};
}

std::vector<StrokePoint> StrokePoints(const StrokeAnchor& anchor, double x, double y, int lastPoint, float peak)
{
    std::vector<StrokePoint> out;
    if (!IsDrawable(x, y, lastPoint, peak)) return out;
    const int X = RoundHalfEven(x);
    const int i0 = anchor.point;
    const double y0 = anchor.volts;
    if (X < i0) {
        for (int h = i0; h >= X; --h) out.push_back({h, (y - y0) * (h - i0) / double(X - i0) + y0});
    } else {
        for (int h = i0; h <= X; ++h) out.push_back({h, (y - y0) * (h - i0) / double(X - i0 + 1) + y0});
    }
    return out;
}

void ApplyStroke(ArbPoints& wave, const std::vector<StrokePoint>& points, float peak)
{
    for (const StrokePoint& p : points)
        if (p.index >= 0 && p.index < kArbPoints) wave[size_t(p.index)] = float(p.volts / double(peak));
}

// ---- Standard shapes -----------------------------------------------------------------------------------

int EntryInteger(const QString& text)
{
    double value = 0;
    if (!TryParseDouble(text.trimmed(), value) || !std::isfinite(value)) return 0;
    // Beyond the 16-bit range the boxes' limits apply anyway.
    return RoundHalfEven(qBound(-1.0e6, value, 1.0e6));
}

namespace {

double Phi(int j) { return j * 8.0 * std::atan(1.0) / 1024.0; }

} // namespace

void ComputeStandardShape(StdShape shape, const StdShapeEntries& e, ArbPoints& wave, uint32_t seed)
{
    switch (shape) {
    case StdShape::Sine: {
        const float a = float(EntryInteger(e.sine)) / 100.0f;
        const int m = e.multVisible ? (1 << qBound(0, e.multIndex, 7)) : 1;
        for (int j = 0; j < kArbPoints; ++j) wave[size_t(j)] = float(double(a) * std::sin(m * Phi(j)));
        break;
    }
    case StdShape::Triangle:
        for (int j = 0; j < kArbPoints; ++j) {
            double v;
            if (j <= 256) v = j * 4.0 / 1024.0;
            else if (j <= 768) v = 1.0 - (j - 256) * 4.0 / 1024.0;
            else v = (j - 768) * 4.0 / 1024.0 - 1.0;
            wave[size_t(j)] = float(v);
        }
        break;
    case StdShape::TwelveStep: {
        // Ten runs whose edges lie at the nearest integers to multiples of 102.4 points.
        static const int firsts[10] = {0, 103, 205, 308, 410, 512, 615, 717, 820, 922};
        static const float steps[10] = {0.25f, 0.75f, 1.0f, 0.75f, 0.25f, -0.25f, -0.75f, -1.0f, -0.75f, -0.25f};
        int k = 0;
        for (int j = 0; j < kArbPoints; ++j) {
            while (k < 9 && j >= firsts[k + 1]) ++k;
            wave[size_t(j)] = steps[k];
        }
        break;
    }
    case StdShape::NoisySine: {
        const double n = double(ToSingle(e.noise)) / 100.0;
        // One generator for the whole computation: one uniform draw per point.
        std::mt19937 generator(seed);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        for (int j = 0; j < kArbPoints; ++j) {
            const double r = uniform(generator);
            wave[size_t(j)] = float((2 * r - 1) * n + (1 - n) * std::sin(Phi(j)));
        }
        break;
    }
    case StdShape::ClippedSine: {
        const float c = 1.0f - ToSingle(e.clipped) / 100.0f;
        for (int j = 0; j < kArbPoints; ++j) {
            float v = float(std::sin(Phi(j)));
            if (v > c) v = c;
            if (v < -c) v = -c;
            wave[size_t(j)] = v;
        }
        break;
    }
    case StdShape::Goto: {
        const float s = float(EntryInteger(e.angle)) * 1024.0f / 360.0f;
        const int start = RoundHalfEven(double(s));
        const int count = RoundHalfEven(EntryInteger(e.width) * (1024.0 / 360.0));
        const float level = float(EntryInteger(e.level) * 0.01);
        for (int j = qMax(0, start); j <= start + count && j < kArbPoints; ++j) wave[size_t(j)] = level;
        break;
    }
    }
}

namespace {

struct EntryLimits {
    int low, high;
};

EntryLimits LimitsOf(StdEntryBox box, int width)
{
    switch (box) {
    case StdEntryBox::Sine: return {20, 100};
    case StdEntryBox::Noise:
    case StdEntryBox::Clipped: return {1, 50};
    case StdEntryBox::Level: return {-100, 100};
    case StdEntryBox::Width: return {1, 12};
    case StdEntryBox::Angle: return {0, 360 - qBound(1, width, 12)};
    }
    return {0, 0};
}

} // namespace

std::optional<QString> CorrectedEntry(StdEntryBox box, const QString& text, int width)
{
    double parsed = 0;
    const bool isNumber = TryParseDouble(text.trimmed(), parsed);
    const int v = EntryInteger(text);
    const EntryLimits lim = LimitsOf(box, width);
    QString wanted = text;
    switch (box) {
    case StdEntryBox::Sine:
        if (v < lim.low) wanted = QString::number(lim.low);
        else if (v > lim.high) wanted = QString::number(lim.high);
        break;
    case StdEntryBox::Noise:
    case StdEntryBox::Clipped:
        if (v <= 0) wanted = QStringLiteral("1");
        else if (v >= 50) wanted = QStringLiteral("50");
        break;
    case StdEntryBox::Level:
        wanted = QString::number(v < -99 ? -100 : (v >= 100 ? 100 : v));
        break;
    case StdEntryBox::Width: wanted = QString::number(qBound(lim.low, v, lim.high)); break;
    case StdEntryBox::Angle:
        if (!isNumber) wanted = QStringLiteral("90");
        else if (v < 0) wanted = QStringLiteral("0");
        else if (v > lim.high) wanted = QString::number(lim.high);
        break;
    }
    if (wanted == text) return std::nullopt;
    return wanted;
}

QString SteppedEntry(StdEntryBox box, const QString& text, bool up, int width)
{
    const EntryLimits lim = LimitsOf(box, width);
    const int v = EntryInteger(text) + (up ? 1 : -1);
    return QString::number(qBound(lim.low, v, lim.high));
}

// ---- Point editor ---------------------------------------------------------------------------------------

QString EditorCellText(float point, float peak)
{
    QLocale locale;   // a cell the operator edits holds no grouping mark: the entry rule refuses one
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(point * peak), 'g', 7);
}

int EditorCellLimit(float peak) { return RoundHalfEven(double(peak)); }

std::optional<int> EditorCellsToWave(const QStringList& cells, float peak, ArbPoints& wave)
{
    ArbPoints converted = wave;
    const int rows = qMin(int(cells.size()), kArbPoints);
    for (int r = 1; r <= rows; ++r) {
        double value = 0;
        if (!TryParseDouble(cells[r - 1].trimmed(), value) || !std::isfinite(value)) return r;
        const double whole = std::nearbyint(value);
        if (whole < std::numeric_limits<int16_t>::min() || whole > std::numeric_limits<int16_t>::max()) return r;
        const double x = qBound(-1.0, whole / double(peak), 1.0);
        converted[size_t(r - 1)] = float(x);
    }
    wave = converted;
    return std::nullopt;
}

QString EditorEntryErrorText(int row)
{
    return QStringLiteral("Found Data Entry Error at Position ") + QString::number(row) + QStringLiteral(". Please Correct.");
}

void InsertEditorRow(QStringList& cells, int row)
{
    if (row < 1 || row > cells.size()) return;
    cells.insert(row - 1, QStringLiteral("0"));
    cells.removeLast();
}

void DeleteEditorRow(QStringList& cells, int row)
{
    if (row < 1 || row > cells.size()) return;
    cells.removeAt(row - 1);
    cells.append(QStringLiteral("0"));
}

// ---- Resize rules ---------------------------------------------------------------------------------------

ArbLayout ArbLayoutFor(int width, int height, int previewTop, int statusHeight, int buttonWidth, int viewWidth,
                       int diskWidth, int toolHeight)
{
    ArbLayout l;
    if (width > 7635) {
        l.previewWidth = width - 2460;
        l.graphWidth = l.previewWidth - 240;
        l.buttonsLeft = width - buttonWidth - 300;
        l.viewLeft = width - viewWidth - 1140;
        l.framesLeft = width - diskWidth - 300;
    } else {
        l.previewWidth = 5175;
        l.graphWidth = 4935;
        l.buttonsLeft = 6600;
        l.viewLeft = 5400;
        l.framesLeft = 5400;
    }
    if (height > 5310) {
        l.previewHeight = height - previewTop - statusHeight - 995;
        l.graphHeight = l.previewHeight - 360;
        l.toolsTop = height - toolHeight - 855;
    } else {
        l.previewHeight = 3855;
        l.graphHeight = 3495;
        l.toolsTop = 4080;
    }
    return l;
}
