#include "waveforms/interharmonics_logic.h"

#include "io/queryanswer.h"
#include "platform/widgets/entrynumber.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "link/predicates.h"
#include "core/roundhalfeven.h"
#include "platform/system/leadingnumber.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kIharQueryTimeout = 2;

// "ON" in any case, or "1".
bool SaysOn(const StateReply& reply)
{
    return reply.Contains(QStringLiteral("ON"), Qt::CaseInsensitive) || reply.Contains(QStringLiteral("1"));
}

// The reading to the nearest integer; nothing when the reply is no reading.
std::optional<double> WholeNumber(const SourceReading& reply)
{
    const std::optional<double> v = reply.Exact();
    if (!v) return std::nullopt;
    return double(RoundHalfEven(*v));   // beyond the integer range: held at its ends
}

// A value within lo..hi as an int (out of range, or too large for any integer: nothing).
std::optional<int> InRange(double v, int lo, int hi)
{
    if (!std::isfinite(v) || v < lo || v > hi) return std::nullopt;
    return int(v);
}

IharEntry Entry(std::optional<int> value, int stored)
{
    IharEntry e;
    e.accepted = value.has_value();
    e.value = value.value_or(stored);
    return e;
}

// The box's number (read as typed; 0 when it is none) times `scale`, to the nearest integer (halves to
// even), when it lies in lo..hi. A number the entry rule refuses (a grouping mark, "1.000" that may be one
// or a thousand) is refused here too, never read as 0.
std::optional<int> EntryValue(const QString& text, double scale, int lo, int hi)
{
    double typed = 0;
    const bool hasDigit = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (!ReadEntryNumber(text, typed) && hasDigit) return std::nullopt;
    return InRange(RoundHalfEven(typed * scale), lo, hi);
}

} // namespace

int MaxIharFrequency(bool lowFrequencyOption) { return lowFrequencyOption ? 500 : 2400; }

QStringList IharStateQueries()
{
    return {QStringLiteral("ihar:stat?"), QStringLiteral("ihar:coup?"), QStringLiteral("ihar:freq?"),
            QStringLiteral("ihar:ref?"), QStringLiteral("ihar:volt?")};
}

bool IharRefTenthsFromReply(const SourceReading& reply, int& tenths, bool emptyIsZero)
{
    std::optional<double> volts = WholeNumber(reply);
    // The coupling change's fallback: a blank reply is 0. A query the source did not answer gives nothing.
    if (!volts && emptyIsZero && reply.state() == SourceReading::State::Empty) volts = 0.0;
    if (!volts) return false;
    const auto v = InRange(*volts, 0, kIharMaxRefTenths / 10);
    if (!v) return false;
    tenths = *v * 10;
    return true;
}

QString IharRefNotReadNote(int keptTenths, const SourceReading& reply)
{
    // What became of the query (refused, or lost and how), as the exchange words it.
    const QString cause = reply.Loss().Lost() ? LostLinkCause(reply.Loss()) : reply.Cause();
    return QStringLiteral("The reference keeps ") + IharTenthsText(keptTenths) + QStringLiteral(" V: ") + cause + QLatin1Char('.');
}

void ApplyIharReplies(IharState& state, const QList<QueryAnswer>& replies, int maxFreq)
{
    const StateReply stat = replies.value(0).State();
    const StateReply coup = replies.value(1).State();
    // An empty reply, or none (a time-out), says nothing about the generator.
    if (!stat.NothingCame()) state.on = SaysOn(stat);
    if (!coup.NothingCame()) state.coupledToRef = !SaysOn(coup);
    if (const auto f = WholeNumber(replies.value(2).Reading()))
        if (const auto hz = InRange(*f, 1, maxFreq)) state.freq = *hz;
    IharRefTenthsFromReply(replies.value(3).Reading(), state.refTenths);
    if (const auto a = WholeNumber(replies.value(4).Reading()))
        if (const auto percent = InRange(*a, 0, kIharMaxAmplTenths / 10)) state.amplTenths = *percent * 10;
}

void ReadInterharmonicState(IharState& state, int maxFreq)
{
    if (!SourceConnected()) return;
    QList<QueryAnswer> replies;
    for (const QString& q : IharStateQueries()) replies << AskSource(0, q, kIharQueryTimeout);
    ApplyIharReplies(state, replies, maxFreq);
    GetSourceErrors();
}

void SetInterharmonicDefaults(IharState& state)
{
    state.coupledToRef = false;
    state.freq = 400;
    state.refTenths = 0;
    state.amplTenths = 0;
}

QString IharStateCommand(bool on) { return on ? QStringLiteral("ihar:stat 1") : QStringLiteral("ihar:stat 0"); }
QString IharCouplingCommand(bool coupledToRef)
{
    return coupledToRef ? QStringLiteral("ihar:coup off") : QStringLiteral("ihar:coup on");
}
QString IharFrequencyCommand(int hertz) { return QStringLiteral("ihar:freq ") + QString::number(hertz); }
QString IharAmplitudeCommand(int tenths)
{
    return QStringLiteral("ihar:volt ") + FormatNumber(double(tenths) / 10.0, QStringLiteral("#0.0"));
}
QString IharReferenceCommand(int tenths)
{
    return QStringLiteral("ihar:ref ") + FormatNumber(double(tenths) / 10.0, QStringLiteral("##0.0"));
}

QString IharTenthsText(int tenths) { return FormatNumber(double(tenths) / 10.0, QStringLiteral("#0.0")); }

IharEntry CheckIharFrequencyEntry(const QString& text, int storedHz, int maxFreq)
{
    IharEntry e = Entry(EntryValue(text, 1.0, 1, maxFreq), storedHz);
    e.shown = QString::number(e.value);
    e.command = IharFrequencyCommand(e.value);
    return e;
}

IharEntry CheckIharAmplitudeEntry(const QString& text, int storedTenths)
{
    IharEntry e = Entry(EntryValue(text, 10.0, 0, kIharMaxAmplTenths), storedTenths);
    e.shown = IharTenthsText(e.value);
    e.command = IharAmplitudeCommand(e.value);
    return e;
}

IharEntry CheckIharReferenceEntry(const QString& text, int storedTenths)
{
    IharEntry e = Entry(EntryValue(text, 10.0, 0, kIharMaxRefTenths), storedTenths);
    e.shown = IharTenthsText(e.value);
    e.command = IharReferenceCommand(e.value);
    return e;
}
