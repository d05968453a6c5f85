// DC dips settings files (".429") as an operator may bring them from anywhere: parsed, and when parsed,
// written and parsed again to the same settings.
#include "fuzzsupport.h"
#include "compliance/iec429/iec429_logic.h"

#include "core/conversions.h"
#include "platform/system/leadingnumber.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Iec429Settings settings;
    if (!ParseIec429File(fuzz::Bytes(data, size), settings)) return 0;
    // Every row's list and the durations stay defined whatever the cells hold.
    for (int k = 0; k < kStepRows; ++k) {
        (void)DipRowList(settings.eutVdc[0], DipStepOf(settings.dips[size_t(k)]));
        (void)VarRowList(settings.eutVdc[1], VarStepOf(settings.vars[size_t(k)]));
    }
    (void)SequenceDuration(settings.dips, false);
    (void)SequenceDuration(settings.vars, true);
    // The rows the run's check passes are read as the numbers their cells hold.
    const QStringList titles{"a", "b", "c", "d", "e", "f"};
    if (StepTableProblem(settings.dips, QStringLiteral("Dips"), titles.mid(0, kDipColumns)).isEmpty()) {
        for (int k = 0; k < StepRowCount(settings.dips); ++k) {
            const QStringList& row = settings.dips[size_t(k)];
            const DipStep s = DipStepOf(row);
            const auto cell = [&row](int c) { return LeadingNumber(CommaToPoint(row.value(c))); };
            if (s.level != float(cell(0)) || s.time != float(cell(1)) || s.repeat != std::nearbyint(cell(2))
                || s.delay != std::nearbyint(cell(3)))
                std::abort();
        }
    }
    Iec429Settings again;
    if (!ParseIec429File(Iec429FileBytes(settings), again)) std::abort();
    if (again.dcVolt != settings.dcVolt || again.testSelect != settings.testSelect) std::abort();
    for (int k = 0; k < kStepRows; ++k)
        if (IsStepRow(again.dips[size_t(k)]) != IsStepRow(settings.dips[size_t(k)])) std::abort();
    return 0;
}
