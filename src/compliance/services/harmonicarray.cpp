#include "compliance/services/harmonicarray.h"

#include "core/conversions.h"
#include "io/busypointer.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/queryanswer.h"
#include "link/predicates.h"
#include "link/runerrors.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "platform/system/rnd.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kOrders = 51;

} // namespace

QString HarmonicArrayQuery(int isCurrent, int phase)
{
    return QStringLiteral("INST:NSEL %1;:FETC:ARR:%2:HARM?")
        .arg(phase + 1)
        .arg(isCurrent != 0 ? QStringLiteral("CURR") : QStringLiteral("VOLT"));
}

bool ParseHarmonicReply(const ReplyFields& reply, std::span<float> spectrum, HarmonicsMeasured* measured)
{
    if (measured) measured->fill(false);
    if (reply.Count() == 0) return false;
    const size_t count = std::min(spectrum.size(), size_t(kOrders));
    for (size_t i = 0; i < count; ++i) {
        // SCPI's 9.91E37 ("not a number"), its infinities and what lies beyond them are no reading either.
        const std::optional<double> v = reply.Field(qsizetype(i)).Exact();
        spectrum[i] = v ? float(*v) : 0.0f;
        if (measured) (*measured)[i] = v.has_value();
    }
    return true;
}

void SimulatedHarmonicArray(std::span<float> spectrum, int isCurrent, int phase)
{
    const PhaseSetting& p = gPhase[size_t(phase)];
    const float x = isCurrent != 0 ? p.CurrLimit : p.Voltage;
    const float k = isCurrent != 0 ? 3.0f : 0.05f;
    spectrum[0] = p.DcOffset;
    spectrum[1] = x * 0.7f * (1.0f + 0.05f * Rnd());
    for (int n = 3; n <= 49; n += 2) spectrum[size_t(n)] = x * k / float(n * n) * (1.0f + 0.1f * Rnd());
    for (int n = 2; n <= 50; n += 2) spectrum[size_t(n)] = x * k / float(n * n * n * n) * (1.0f + 0.1f * Rnd());
}

bool GetHarmonicArray(std::span<float> spectrum, int isCurrent, int phase, HarmonicsMeasured* measured, RunOutcome* run)
{
    if (measured) measured->fill(false);
    const BusyPointerScope busy;
    if (spectrum.size() < size_t(kOrders)) {
        MsgBox(QStringLiteral("The harmonic spectrum needs room for orders 0 to 50."), vbInformation, gAppTitle);
        return false;
    }
    if (phase < 0 || phase > 2) {
        MsgBox(QStringLiteral("There is no phase %1 to read a harmonic spectrum of.").arg(phase), vbInformation, gAppTitle);
        return false;
    }
    if (SourceConnected()) return ParseHarmonicReply(AskFor(run, 0, HarmonicArrayQuery(isCurrent, phase), 3).Fields(), spectrum, measured);
    SimulatedHarmonicArray(spectrum, isCurrent, phase);
    if (measured) measured->fill(true);
    return true;
}


QString HarmonicOrderRunsText(const QList<std::pair<int, int>>& runs)
{
    QStringList parts;
    for (const auto& [first, last] : runs)
        parts << (first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    const bool one = runs.size() == 1 && runs[0].first == runs[0].second;
    return (one ? QStringLiteral("order ") : QStringLiteral("orders ")) + parts.join(QStringLiteral(", "));
}
