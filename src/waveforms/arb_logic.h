#pragma once
// The plain functions of the arbitrary waveform window and its two dialogs: drawing a stroke on the
// buffer, the standard shapes with the entry rules of their boxes, the point editor's cells, and the
// window's resize rules.
#include "waveforms/waveformfiles.h"

#include <QStringList>
#include <cstdint>
#include <optional>

// ---- Drawing -------------------------------------------------------------------------------------------

// Where the present stroke started: a point index and the graph value in volts there.
struct StrokeAnchor {
    int point = 0;
    double volts = 0;
};

// A pointer position (x in point indices, y in volts) that a stroke may draw at: x >= 0, x rounded
// below `lastPoint` and |y| rounded below `peak`.
bool IsDrawable(double x, double y, int lastPoint, float peak);

// The anchor a right-button press sets: the pointer when drawable, else the previous anchor.
StrokeAnchor StrokeAnchorAt(const StrokeAnchor& previous, double x, double y, int lastPoint, float peak);

// One point a move of the stroke sets: its index and its value in volts.
struct StrokePoint {
    int index = 0;
    double volts = 0;
};
// The points a move to (x, y) sets: the straight line from the anchor towards the pointer (leftward
// ending exactly at the pointer; rightward one step short of it). Nothing when the pointer is not
// drawable.
std::vector<StrokePoint> StrokePoints(const StrokeAnchor& anchor, double x, double y, int lastPoint, float peak);
// Stores the stroke's points in `wave` (volts / peak).
void ApplyStroke(ArbPoints& wave, const std::vector<StrokePoint>& points, float peak);

// ---- Standard shapes -----------------------------------------------------------------------------------

enum class StdShape { Sine = 0, Triangle = 1, TwelveStep = 2, NoisySine = 3, ClippedSine = 4, Goto = 5 };

// The entries of the standard library's boxes as the computation reads them.
struct StdShapeEntries {
    QString sine = QStringLiteral("100");
    int multIndex = 0;          // list index of "1", "2", ... "128"
    bool multVisible = true;    // false with protection on: one cycle
    QString noise = QStringLiteral("1");
    QString clipped = QStringLiteral("1");
    QString level = QStringLiteral("0");
    QString width = QStringLiteral("1");
    QString angle = QStringLiteral("90");
};

// The integer a box's text gives (nearest, halves to even); 0 for a text that is no number.
int EntryInteger(const QString& text);

// Computes `shape` into `wave`. Five shapes replace every point; "Goto:" sets a run and keeps the rest.
// The noisy sine draws one uniform number per point from a generator seeded once with `seed`.
void ComputeStandardShape(StdShape shape, const StdShapeEntries& entries, ArbPoints& wave, uint32_t seed);

// The boxes of the standard library whose text is checked on every change.
enum class StdEntryBox { Sine, Noise, Clipped, Level, Width, Angle };
// The text the box must show instead of `text` (the angle's upper limit is 360 minus `width`); nothing
// when the text stays.
std::optional<QString> CorrectedEntry(StdEntryBox box, const QString& text, int width = 1);
// The text a spin button writes: the box's value stepped by +1 (up) or -1, held within its limits.
QString SteppedEntry(StdEntryBox box, const QString& text, bool up, int width = 1);

// ---- Point editor ---------------------------------------------------------------------------------------

// The editor's cell text of a point: its volts as the default text of a single.
QString EditorCellText(float point, float peak);
// The whole-volt limits of an editor cell: the nearest integers to -peak and +peak.
int EditorCellLimit(float peak);

// Converts every cell (row r holds point r - 1) to whole volts over `peak`, limited to +-1.0. The
// buffer is written only when every row converts; otherwise the 1-based row of the first cell that
// does not (empty, no number, beyond 16 bits) is returned and `wave` is untouched.
std::optional<int> EditorCellsToWave(const QStringList& cells, float peak, ArbPoints& wave);
// "Found Data Entry Error at Position <row>. Please Correct."
QString EditorEntryErrorText(int row);
// The grid's insert (an empty row "0" at `row`, the last dropped) and delete (the rows below move up,
// the last becomes "0"), on the column's texts; `row` counts from 1.
void InsertEditorRow(QStringList& cells, int row);
void DeleteEditorRow(QStringList& cells, int row);

// ---- Resize rules of the arbitrary window -----------------------------------------------------------------

struct ArbLayout {
    int previewWidth = 0, previewHeight = 0;
    int graphWidth = 0, graphHeight = 0;
    int buttonsLeft = 0;     // cmdOk, cmdCancel, cmdHelp
    int viewLeft = 0;        // fraView
    int framesLeft = 0;      // fraDisk, fraDownload
    int toolsTop = 0;        // cmdLibrary, cmdEdit, cmdDSO
};
// For an outer size W x H twips with the designed sizes of the controls the rules read.
ArbLayout ArbLayoutFor(int width, int height, int previewTop = 120, int statusHeight = 315, int buttonWidth = 855,
                       int viewWidth = 975, int diskWidth = 1935, int toolHeight = 375);
