#include "compliance/iec417/iec417_report.h"

#include "compliance/iec417/iec417_logic.h"
#include "link/conversions.h"

QList<PrintedLine> Iec417PageLines(const Iec417PrintInput& in)
{
    const DcReportData& r = in.record;
    QList<PrintedLine> out = DcReportHeadLines(r, {in.appTitle, in.appVersion, in.modelName, in.serialNumber},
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
    out.append({{10, QStringLiteral("  Volt DC:")}, {70, in.measurements[0] + QStringLiteral(" V")}});
    out.append({{10, QStringLiteral("  Current DC:")}, {70, in.measurements[1] + QStringLiteral(" A")}});
    out.append({{10, QStringLiteral("  Power DC:")}, {70, in.measurements[2] + QStringLiteral(" W")}});
    out.append(DcReportDashLine());
    out.append({{10, QStringLiteral("USER OBSERVATIONS OF EUT DURING TEST:")}});
    out.append(DcReportDashLine());
    return out;
}

QString Iec417TextRefusal() { return QStringLiteral("Sorry, text file output in EN 61000-4-17\r\nmode not supported."); }
