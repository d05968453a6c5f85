#pragma once
// The IEC 61000-4-13 window's model: the test settings record (named by the keys of the ".413" file),
// the source's entry limits, the report record and the result arrays. The window keeps nothing between
// openings, so none of it is program-wide.
#include "link/runsource.h"

#include <QString>
#include <array>
#include <cstdint>

// The five test groups, in the order of the window's group boxes.
enum TestGroup : int16_t {
    GroupFlatTop = 0,
    GroupOverswing = 1,
    GroupSweep = 2,
    GroupHarmonics = 3,
    GroupMeister = 4,
};
inline constexpr int kTestGroupCount = 5;

// The EUT classes of the class option buttons.
enum Iec413Class : int { Class1 = 0, Class2 = 1, Class3 = 2, ClassUser = 3 };

// A harmonic phase of this value means the harmonic is not tested ("No test" in the file, "no shift"
// on screen, 0 to the source).
inline constexpr int16_t kNoTestPhase = 999;
// Harmonic orders of the individual harmonics group.
inline constexpr int kFirstHarmonic = 2;
inline constexpr int kLastHarmonic = 40;
inline constexpr int kHarmonicCount = kLastHarmonic - kFirstHarmonic + 1;   // 39
inline constexpr int kRangeCount = 5;

// The levels of one five-range group (sweep, interharmonics, Meister curve) and its steps.
struct RangeLevels {
    std::array<float, kRangeCount> level{};
    std::array<int16_t, kRangeCount> step{};
    bool operator==(const RangeLevels&) const = default;
};

// The test settings; each member is named after its key. The defaults are the values of a missing key.
struct Iec413Settings {
    float FCURV_LEV = 90;
    int16_t FCURV_DWE = 120;
    int16_t FCURV_PAU = 5;
    float OSWCURV3_LEV = 6;
    int16_t OSWCURV3_PHS = 180;
    float OSWCURV5_LEV = 4;
    int16_t OSWCURV5_PHS = 0;
    int16_t OSWCURV_DWE = 120;
    int16_t OSWCURV_PAU = 5;
    RangeLevels SWEFREQ{{3, 3, 3, 3, 3}, {5, 5, 5, 5, 5}};
    int16_t SWEFREQ_DWE = 300;
    // Indexed by the harmonic order; elements 0 and 1 are not used.
    std::array<float, kLastHarmonic + 1> INDHARM_LEV{};
    std::array<int16_t, kLastHarmonic + 1> INDHARM_PHS = NoTestPhases();
    int16_t INDHARM_DWE = 5;
    int16_t INDHARM_PAU = 1;
    RangeLevels INTERHARM{{1.5f, 1.5f, 1.5f, 1.5f, 1.5f}, {5, 5, 5, 5, 5}};
    int16_t INTERHARM_DWE = 5;
    int16_t INTERHARM_PAU = 1;
    RangeLevels MEISTERFREQ{{4, 4, 4, 4, 4}, {5, 5, 5, 5, 5}};
    int16_t MEISTERFREQ_DWE = 10;
    int16_t MEISTERFREQ_PAU = 0;

    bool operator==(const Iec413Settings&) const = default;

private:
    static std::array<int16_t, kLastHarmonic + 1> NoTestPhases()
    {
        std::array<int16_t, kLastHarmonic + 1> p{};
        p.fill(kNoTestPhase);
        return p;
    }
};

// The source's entry limits. Index 0 sweep dwell, 1 dwell of the other groups, 2 pause, 3 to 7 the step
// of range 1 to 5, 8 flat-top level, 9 overswing 3rd-harmonic level, 10 overswing 5th-harmonic level.
// The defaults are the values used without a source.
inline constexpr int kLimitCount = 11;
struct Iec413Limits {
    std::array<int16_t, kLimitCount> LimitMin{300, 1, 1, 1, 4, 4, 4, 8, 15, 0, 0};
    std::array<int16_t, kLimitCount> LimitMax{3600, 600, 60, 20, 40, 40, 40, 100, 100, 20, 20};
    bool operator==(const Iec413Limits&) const = default;
};
enum LimitIndex : int {
    LimitSweepDwell = 0, LimitDwell = 1, LimitPause = 2, LimitStep1 = 3,
    LimitFlatTopLevel = 8, LimitOverswing3 = 9, LimitOverswing5 = 10,
};

// The window's report record: the 22 texts every test report starts with, then the group and option
// flags and the group results.
struct Iec413ReportData {
    QString Header1, Header2, Title, TestFile, TestType;
    QString NominalVoltage, NominalFrequency;
    QString TestResult;
    QString EUT, TestedBy, Comment, TestSite, Temperature, Humidity, Pressure;
    QString CommentsHeader;
    QString StartTime, EndTime;
    QString Spare18;
    QString PhaseMode;
    QString RegulationCheck;
    QString StandardEdition;
    // Elements 0 to 4: group k selected; 5 to 8: option k ticked; 9 not used.
    std::array<int16_t, 10> Selected{};
    std::array<QString, kTestGroupCount> GroupResult;
    RunSourceRecord Source;   // the source the run was made with (taken at its start)
};

// The results the run and its measurements fill: per phase the sweep (current against frequency) and
// the resonance points, the distortion pre-test, the curve previews and the last scope trace.
inline constexpr int kSweepCapacity = 500;       // sweep points per phase (1..500)
inline constexpr int kResonanceCapacity = 10;    // resonance points per phase (1..10)
inline constexpr int kSweepPointsAtLoad = 152;   // the sweep grid's rows before any run
inline constexpr int kHarmonicOrders = 51;       // orders 0 (DC) to 50
inline constexpr int kScopeTraceCapacity = 2048;
inline constexpr float kNoData = -99999.0f;      // a graph point without data

// One phase's points: point i (1..N) is frequency[i] (Hz) with current[i] (A); index 0 holds no point
// (current[0] is kNoData after a read).
template <int N> struct PointTable {
    std::array<float, N + 1> frequency{};
    std::array<float, N + 1> current{};
    bool operator==(const PointTable&) const = default;
};
using SweepTable = PointTable<kSweepCapacity>;
using ResonanceTable = PointTable<kResonanceCapacity>;

struct Iec413Results {
    std::array<SweepTable, 3> SweepData{};
    std::array<ResonanceTable, 3> ResonanceData{};
    // Each phase's sweep points: the rows of its table and the points of its graph when it is shown.
    std::array<int, 3> SweepRows{kSweepPointsAtLoad, kSweepPointsAtLoad, kSweepPointsAtLoad};
    std::array<std::array<float, kHarmonicOrders>, 3> VthdMeasured{};
    std::array<bool, 3> VthdPass{};
    // The distortion check was judged: its spectrum measured whole, or a row of it failed.
    std::array<bool, 3> VthdJudged{};
    // What the run measured (a reply with a number, a whole block, or the simulation), per phase: the
    // distortion reading as it came (empty: none), the orders of the distortion spectrum, the sweep and
    // the resonance lists; and whether the scope trace shown is a measured one. What was not measured
    // the reports say is not measured, with no verdict, table or graph of it.
    std::array<QString, 3> VthdReading{};
    std::array<std::array<bool, kHarmonicOrders>, 3> VthdOrdersMeasured{};
    std::array<bool, 3> SweepMeasured{};
    std::array<bool, 3> ResonanceMeasured{};
    bool TraceMeasured = false;
    std::array<float, 361> FlatCurvePoints{};
    std::array<float, 361> OverswingCurvePoints{};
    std::array<float, kScopeTraceCapacity> ScopeTrace{};
    float LastScopeInterval = 0;
};
