#include "transients/transwin_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/reading.h"
#include "core/roundhalfeven.h"
#include "measure/datalog.h"
#include "platform/widgets/entrynumber.h"
#include "platform/system/leadingnumber.h"

#include <QLocale>

namespace {
long long Whole(const QString& text) { return RoundHalfEven(ToSingle(text)); }
} // namespace

QString RunCountText(const QString& text)
{
    const long long n = Whole(text);
    if (n <= 0) return QStringLiteral("1");
    if (n >= 1000) return QStringLiteral("999");
    return text;
}

QString TriggerStepOnChange(const QString& text)
{
    return Whole(text) <= 0 ? QStringLiteral("1") : text;
}

QString TriggerStepOnEnter(const QString& text)
{
    const long long n = Whole(text);
    if (n <= 0) return QStringLiteral("1");
    if (n > kTransientRows) return QString::number(kTransientRows);
    return text;
}

QString TriggerStepSpin(const QString& text, int index)
{
    const long long n = Whole(text);
    if (index == 0) {
        if (n <= 0) return QStringLiteral("1");
        if (n >= kTransientRows) return text;
        return QString::number(n + 1);
    }
    if (n > kTransientRows) return QString::number(kTransientRows);
    if (n < 2) return text;
    return QString::number(n - 1);
}

std::pair<float, float> NominalLimits(bool voltage, int outputMode, int voltRange)
{
    if (!voltage) return {gFreqMin, gFreqMax};
    if (outputMode == ModeDc)
        return voltRange == RangeHigh ? std::pair<float, float>{-gVdcNegHighMax, gVdcHighMax}
                                      : std::pair<float, float>{-gVdcNegLowMax, gVdcLowMax};
    if (voltRange == RangeHigh) return {0.0f, gVacHighMax};
    if (voltRange == RangeOptional) return {0.0f, gVacOptMax};
    return {0.0f, gVacLowMax};
}

QString CheckNominalText(const QString& text, bool voltage, bool* accepted)
{
    const auto [lo, hi] = NominalLimits(voltage, gOutputMode, gVoltRange);
    float v = 0;
    const bool ok = TryParseSingle(text, v) && v >= lo && v <= hi;
    if (accepted) *accepted = ok;
    if (!ok) v = !voltage ? gFreq : gOutputMode == ModeDc ? gPhase[0].DcOffset : gPhase[0].Voltage;
    return FormatDisplay(v, QStringLiteral("##0.0"));
}

QString NominalEntryErrorText() { return QString::fromLatin1(kEntryRefusedText); }

QString TransientDataModeText(bool absolute, int outputMode, const QString& vnom, const QString& fnom)
{
    if (absolute)
        return outputMode == ModeDc ? QStringLiteral("Data entry mode: Absolute DC") : QStringLiteral("Data entry mode: Absolute");
    QString t = QStringLiteral("Data entry mode: Relative Vnom = ") + FormatDisplay(ToSingle(vnom), QStringLiteral("##0.0"));
    if (outputMode != ModeDc) t += QStringLiteral(", Fnom = ") + FormatDisplay(ToSingle(fnom), QStringLiteral("###0.0"));
    return t;
}

int TransientReportEndRow(const RowEventTypes& rowType)
{
    for (int r = 1; r <= kTransientRows; ++r)
        if (rowType[size_t(r)] == EvEmpty) return r;
    return kTransientRows;
}

GridPrintOptions TransientReportOptions(const QString& comment, const QString& gridCaption,
                                        const QString& dataModeText, int endRow, const QDateTime& printedOn)
{
    GridPrintOptions o;
    o.abortMessage = QStringLiteral("Printing Transient List Report - Click Cancel to quit");
    o.jobName = gAppTitle + QStringLiteral(" Transient List Report");
    // Texts print as written: a "/" of the comment or a file name is no code.
    o.header = Grid::EscapePrintText(CommaToPoint(comment)) + QStringLiteral("/rPage #/p/n")
             + Grid::EscapePrintText(gManufacturer) + QStringLiteral("/n") + Grid::EscapePrintText(dataModeText);
    o.footer = QStringLiteral("T") + Grid::EscapePrintText(gridCaption.mid(2)) + QStringLiteral("/rPage #/p/n")
             + QStringLiteral("Printed on: ") + Grid::EscapePrintText(QLocale().toString(printedOn, QLocale::ShortFormat));
    o.border = o.colHeaders = o.rowHeaders = o.colour = o.gridLines = true;
    o.shadows = false;
    o.useDataMax = true;
    o.orientation = 1;
    o.marginTop = o.marginBottom = 1440;
    o.marginLeft = o.marginRight = 720;
    o.rangeRow1 = 0;
    o.rangeCol1 = 0;
    o.rangeRow2 = endRow;
    o.rangeCol2 = kTransientCols;
    return o;
}

QString TransientLogOpenFailedText(const QString& reason, const QString& fileName)
{
    return reason + QStringLiteral("\r\nTrying to open or create measurement data log file\r\n") + fileName
         + QStringLiteral("\r\nLogging will be suspended till file is released\r\nor different path/file is selected.");
}

bool OpenTransientRunLog(DataLogFile& log, const MeasSelection& selection, const QDateTime& now, QString* message)
{
    const LogSettings& s = gLogSettings[0];
    QString error;
    if (log.Open(s, selection, gShowLineVoltage != 0, now, &error, kTransientLogPhaseAngleName)) return true;
    // The system's reason when the file itself refused, else what the log said (no name, a failed header).
    QString reason = log.ErrorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error")) reason = error;
    log.Close();
    if (message) *message = TransientLogOpenFailedText(reason, s.FileName);
    return false;
}

PhaseReadout QueryPhaseReadout(const QString& command, int outputMode)
{
    const bool dc = outputMode == ModeDc;
    const SourceReading v = QueryReading(0, command + (dc ? QStringLiteral(":volt:dc?") : QStringLiteral(":volt:ac?")), 2);
    const SourceReading i = QueryReading(0, dc ? QStringLiteral("fetc:curr:dc?") : QStringLiteral("fetc:curr:ac?"), 2);
    // A reading not taken is "n/a", without a unit.
    auto shown = [](const SourceReading& r, QChar unit) {
        return r.Shown([unit](float x) { return FormatDisplay(x, QStringLiteral("##0.000")) + unit; });
    };
    return {shown(v, QLatin1Char('V')), shown(i, QLatin1Char('A'))};
}

QList<std::pair<int, QString>> VoltCurrentQueries(bool threePhase, bool splitPhase)
{
    if (!threePhase) return {{0, QStringLiteral("meas")}};
    QList<std::pair<int, QString>> q{{0, QStringLiteral("inst:nsel 1;:meas")}};
    if (!splitPhase) q.append({1, QStringLiteral("inst:nsel 2;:fetc")});
    q.append({2, QStringLiteral("inst:nsel 3;:fetc")});
    return q;
}
