#pragma once
// The harmonic limits test without its windows: the harmonic limit file ".hlm", the fetch of one
// phase's harmonic spectrum, and the judgement of a spectrum against the limit tables.
//
// The limit file is Latin-1 text, every line ending with CR LF:
//   "comment"            the comment in double quotes (line breaks inside it are CR LF)
//   1                    the parameter type: 0 voltage limits, 1 current limits
//   3,1,2.3              one record per order 0..50 whose kind is not 0: order, kind, value
// Values are written with a point and at most seven significant digits.
#include "compliance/services/harmonicarray.h"
#include "link/reading.h"
#include "link/runerrors.h"
#include "platform/widgets/grid.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

// What the value of one harmonic order's limit means.
enum HarmLimitKind : int16_t {
    LimitNone = 0,        // not judged
    LimitAbsolute = 1,    // the limit in A (current file) or V (voltage file)
    LimitPctFund = 2,     // percent of the measured fundamental
    LimitPerWatt = 3,     // mA (or mV) per watt of measured power
    LimitPctFundPf = 4,   // percent of the fundamental, scaled by the power factor
};
constexpr int kHarmLimitKindCount = 5;
// Orders 0 (DC) to 50; 1 is the fundamental.
constexpr int kHarmOrders = 51;
constexpr int kHarmMaxOrder = 50;

using HarmKinds = std::array<int16_t, kHarmOrders>;
using HarmValues = std::array<float, kHarmOrders>;
using HarmSpectrum = std::array<float, kHarmOrders>;

// The parameter types of a limit file.
enum HarmParamType : int { HarmParamVolt = 0, HarmParamCurrent = 1 };

// One limit file's content.
struct HarmLimitFile {
    QString comment;            // line breaks as "\n"
    int paramType = HarmParamVolt;
    HarmKinds kinds{};
    HarmValues values{};
};

// ---- The limit file.

// A value as the file writes it: point decimal, at most seven significant digits, no blanks.
QString FormatLimitValue(float value);
// The bytes of a limit file: the records of every order whose kind is not 0, in ascending order.
QByteArray LimitFileData(const QString& comment, int paramType, const HarmKinds& kinds, const HarmValues& values);
// Reads the bytes of a limit file into `out`. Fields are separated by commas or line ends; blanks
// before a field are skipped; a field that begins with a double quote ends at the next one; numbers take
// an optional sign, a point (".5" reads as 0.5) and an exponent ("1E-05"). Orders above 50 count as 50;
// a later record of an order replaces an earlier one. A file that ends inside its first two lines or
// inside a record, a field that is no number, a negative order, a kind outside 0..4 or a type other than
// 0 or 1 is refused: false, with the reason in `error`, and `out` untouched.
bool ParseLimitFile(const QByteArray& data, HarmLimitFile& out, QString* error = nullptr);

// Writes the file atomically. On failure shows the reason (exclamation icon, the program title) and
// returns false; the file that was there stays.
bool SaveLimitFile(const QString& path, const QString& comment, int paramType, const HarmKinds& kinds,
                   const HarmValues& values);
// Reads the file whole and only then replaces comment, type and both tables, and sets gLimitFilePath to
// `path`. On failure shows the reason (exclamation icon, the program title), changes nothing and
// returns false.
bool LoadLimitFile(const QString& path, QString& comment, int& paramType, HarmKinds& kinds, HarmValues& values);

// Whether a limit file is the Class D steady-state limit file, whose per-watt limits get power bounds.
bool IsClassDLimitFile(const QString& path);

// ---- The spectrum fetch: compliance/services/harmonicarray.h.

// ---- The judgement.

// What the judgement needs besides the spectrum and the tables.
struct HarmCheckContext {
    float power = 0;          // W
    float powerFactor = 0;
    float frequency = 50;     // Hz of the fundamental (gFreq)
    bool classD = false;      // the Class D bounds apply (Class D file and current limits)
    int classDLower = 75;     // W: below it nothing is judged
    int classDUpper = 600;    // W: above it per-watt limits are value x 0.6
    // Whether the power and the power factor were measured (the source's replies held numbers): a limit
    // that needs one that was not (and the Class D bounds, which need the power) judges nothing.
    bool powerMeasured = true;
    bool powerFactorMeasured = true;
};

// One result row (harmonic order n).
struct HarmCheckRow {
    int order = 0;
    float frequency = 0;      // n x fundamental frequency
    float actual = 0;         // spectrum(n)
    bool hasLimit = false;    // "Limit", "% of Limit" and "Compare" stay empty without one
    float limit = 0;          // A or V
    double percent = 0;       // the nearest whole percentage of the limit (half to even); 0 for a limit of 0
    bool failed = false;      // percent above 100
    // The reading was measured; a row without one is left out of the table (every cell empty).
    bool measured = true;
    // The row has a limit but what it needs was not measured (the power, the power factor or the
    // fundamental): no limit, no percentage, and "Not measured" in place of a verdict.
    bool notJudged = false;
    // The order has a limit but no reading was taken of it: nothing judged, and the print names it.
    bool limitUnread = false;
    QString compare() const;  // "Pass", "Fail", "Not measured" or "" (no limit)
    QColor colour() const;    // red for a failed row, else white
};

struct HarmCheckResult {
    QList<HarmCheckRow> rows;   // orders 1..rows
    bool passed = true;         // no judged row failed
    bool complete = true;       // every row with a limit was judged
    // "FAIL" when a judged row failed, else "PASS" when every row with a limit was judged, else
    // "Not measured": no pass is given for readings that were not taken.
    QString text() const;
    QColor colour() const;      // green, red, or grey when not measured
};

// The limit of one order, or no limit (false). Kinds outside 0..4 have none.
bool HarmonicLimit(int kind, float value, float fundamental, const HarmCheckContext& context, float* limit);
// Judges orders 1..rows (at most 50) of `spectrum` against the tables. `measured` (when given) says which
// orders were measured (GetHarmonicArray); without it every order counts as measured.
HarmCheckResult CheckHarmonicLimits(const HarmCheckContext& context, const HarmSpectrum& spectrum,
                                    const HarmKinds& kinds, const HarmValues& values, int rows = kHarmMaxOrder,
                                    const HarmonicsMeasured* measured = nullptr);

// The orders with a limit that were not measured, named once ("Not measured: orders 7-39"): runs of
// such orders that no order with a limit and a reading breaks are joined ("7-39" when only the odd
// orders carry limits). Empty when every order with a limit was measured.
QString UnreadLimitedOrdersText(const HarmCheckResult& result);

// The note line under the readings when a reply was no reading: each named with what the source sent
// ("Not read: Power (the source sent 9.91E37, not a number), PF (an empty reply)."); `powerBeyond`: the power
// was read but is beyond the range of a power in watts. Empty when both were read.
QString HarmReadingsNote(const SourceReading& power, bool powerBeyond, const SourceReading& factor);

// The box of a check that ended before its judgement, as its run ended (RunOutcome::TheEnd): a lost source
// ("Source lost: <cause>. <the way back>"), or the source's refusal ("The source reported <entries>; nothing
// was judged."); empty for another end.
QString HarmCheckEndText(const RunEnd& end);

// ---- Printing.

// A harmonic grid's print job: centred `title` with "Page #" on the right and the manufacturer below;
// the footer "Limits applied = " with the limit file, "Page #" on the right and "Printed on: " with
// `printedOn` below; border, headers, grid lines and colour, no shadows, only the cells holding data,
// margins 1440 twips top and bottom, 720 left and right. The texts print as written.
GridPrintOptions HarmonicPrintOptions(const QString& title, const QString& jobName, const QString& abortMessage,
                                      const QString& manufacturer, const QString& limitFile, const QString& printedOn);
// File names of the harmonic windows' dialogs: a name without any point in its file name gets `extension`
// (".htd", ".hlm").
QString CompleteHarmFileName(const QString& name, const QString& extension);
