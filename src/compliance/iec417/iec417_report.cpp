#include "compliance/iec417/iec417_report.h"

#include "compliance/iec417/iec417_logic.h"
#include "core/conversions.h"

QList<PrintedLine> Iec417PageLines(const Iec417PrintInput& in)
{
    const DcReportData& r = in.record;
    QList<PrintedLine> out = DcReportHeadLines(r, {in.appTitle, in.appVersion, in.source},
                                               QStringLiteral("Page 1 of ") + QString::number(in.pageCount));
    out.append({{10, QStringLiteral("  Nominal DC voltage (Vdc):")},
                {70, r.Item5 + QStringLiteral(" VDC, ") + r.PhaseModeText}});
    out.append({{10, QStringLiteral("  AC Line Frequency:")}, {70, r.Item6 + QStringLiteral(" Hz.")}});
    for (size_t i = 0; i < 3; ++i)
        out.append({{10, QStringLiteral("  ") + in.levelCaptions[i] + u' ' + in.levelTexts[i]},
                    {70, r.TestSelected[i] ? QStringLiteral("SELECTED") : QStringLiteral("SKIPPED")}});
    out.append({{10, QStringLiteral("  Test Level:")}, {70, PlainNumber(in.rippleLevel) + QStringLiteral(" %")}});
    out.append({{10, QStringLiteral("  Frequency Multiplier:")}, {70, QString::number(in.freqMult)}});
    out.append(DcReportDashLine());
    out.append({{10, QStringLiteral("EUT Measurement data at end of Ripple Test:")}});
    out.append(DcReportDashLine());
    const bool nothing = in.measurements[0].isEmpty() && in.measurements[1].isEmpty() && in.measurements[2].isEmpty();
    if (nothing && !in.scopeMeasured) {
        out.append({{10, QStringLiteral("  ") + QLatin1String(kNotMeasuredText)}});
    } else {
        const char* const labels[] = {"  Volt DC:", "  Current DC:", "  Power DC:"};
        const char* const units[] = {" V", " A", " W"};
        for (size_t k = 0; k < 3; ++k)
            out.append({{10, QLatin1String(labels[k])},
                        {70, in.measurements[k].isEmpty() ? QLatin1String(kNotMeasuredText) : in.measurements[k] + QLatin1String(units[k])}});
        if (!in.scopeMeasured) out.append({{10, QStringLiteral("  Ripple waveform:")}, {70, QLatin1String(kNotMeasuredText)}});
    }
    out.append(DcReportDashLine());
    out.append({{10, QStringLiteral("USER OBSERVATIONS OF EUT DURING TEST:")}});
    out.append(DcReportDashLine());
    return out;
}

QString Iec417TextRefusal() { return QStringLiteral("Sorry, text file output in EN 61000-4-17\r\nmode not supported."); }

std::array<std::optional<QString>, 3> Iec417ReadingParagraphs(const std::array<QString, 3>& readings)
{
    const bool none = readings[0].isEmpty() && readings[1].isEmpty() && readings[2].isEmpty();
    const char* const labels[] = {"Volt DC:\t", "Current DC:\t", "Power:\t"};
    std::array<std::optional<QString>, 3> paragraphs;
    for (size_t j = 0; j < 3; ++j) {
        if (!readings[j].isEmpty()) continue;
        if (none) paragraphs[j] = j == 0 ? QLatin1String(kNotMeasuredText) : QString();
        else paragraphs[j] = QLatin1String(labels[j]) + QLatin1String(kNotMeasuredText);
    }
    return paragraphs;
}
