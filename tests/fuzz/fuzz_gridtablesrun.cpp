// A step table of the test-table windows as a run times, checks and sends it: its step times, then either
// one of its cells is named (and holds the text named), or every value its lists would carry is a number,
// "max", a trigger flag or a catalogue name; for each reading of the step files (both key spellings, the
// DO-160 format, the Airbus cell reading). The reading alone is the target "gridtables".
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_logic.h"
#include "avionics/tables/tables_run.h"
#include "fuzzsupport.h"
#include "core/globals.h"
#include "platform/system/inifile.h"

#include <QRegularExpression>
#include <cstdlib>

namespace {

// The run's check and, where it passes, the lists of the first rows in AC and DC.
void CheckStepRun(const GridTable& table)
{
    static const QRegularExpression value(
        QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+(\\.[0-9]+)?|max|[A-Za-z0-9_]{1,12}")));
    static const QRegularExpression head(QStringLiteral("^(list:[a-z:]+|inst:nsel) "));
    const int last = std::min(table.Rows(), 60);
    gPhaseMode = PhaseThree;
    gSeries = QStringLiteral("KQ");
    for (const int mode : {int(ModeAc), int(ModeDc)}) {
        gOutputMode = mode;
        if (const std::optional<StepCellProblem> problem = FindStepCellProblem(table, 1, last, 3)) {
            if (problem->row < 1 || problem->row > last || table.Cell(problem->row, problem->col) != problem->text
                || StepCellProblemMessage(*problem).isEmpty())
                std::abort();
            continue;
        }
        RunTimeline timeline;
        bool hasPhaseColumns = false;
        const std::vector<ListPoint> points =
            ReadListPoints(table, 1, last, 3, FindColumn(table, QStringLiteral("Trig")), timeline, hasPhaseColumns);
        const int32_t lastPoint = int32_t(points.size()) - 1;
        PlanTimeline(timeline, lastPoint);
        for (int32_t s = 0; s <= lastPoint;) {
            bool alone = false;
            const int32_t e = ChunkEnd(timeline, s, lastPoint, alone);
            for (const QString& command : ChunkCommands(points, timeline, s, e, alone, {3, hasPhaseColumns, false})) {
                for (const QString& part : command.split(QStringLiteral(";:"))) {
                    if (part == QLatin1String("inst:coup none")) continue;
                    const QRegularExpressionMatch m = head.match(part);
                    if (!m.hasMatch()) std::abort();
                    for (const QString& v : part.mid(m.capturedLength()).split(QLatin1Char(',')))
                        if (!value.match(v).hasMatch()) std::abort();
                }
            }
            s = e + 1;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    // Read as the table files are: by their own bound.
    const IniFile ini(fuzz::WriteInputFile(fuzz::Bytes(data, size), QStringLiteral(".ini")), kMaxGridFileBytes);
    GridTable table;
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr)) {
        (void)TotalTestTime(table, 1, table.Rows());
        (void)StepTimeText(table, 1);
        (void)LinkedRangeEnd(table, 1);
        CheckStepRun(table);
    }
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr, Do160Profile().stepFileFormat)) {
        (void)StepTimeText(table, 1);
        CheckStepRun(table);
    }
    if (ReadGridData(ini, GridFileKind::StepFile, 25, table, nullptr, nullptr, &AirbusStepCellFromFile)) {
        (void)TotalTestTime(table, 1, table.Rows());
        CheckStepRun(table);
    }
    return 0;
}
