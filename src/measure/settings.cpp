#include "measure/settings.h"

#include "measure/state.h"

#include <cmath>
#include <limits>

void AddMeasureSettingsRows(SettingsStore::Table& t)
{
    using namespace SettingsStore;
    using namespace MeasureDefaults;
    const QString ws = QStringLiteral("WaveSettings");
    AddInt(t, ws, QStringLiteral("Volt_Color"), &gTraceColor[0], TraceColor[0]);
    AddInt(t, ws, QStringLiteral("Current_Color"), &gTraceColor[1], TraceColor[1]);
    AddInt(t, ws, QStringLiteral("Power_Color"), &gTraceColor[2], TraceColor[2]);
    AddInt(t, ws, QStringLiteral("V_YScale"), &gTraceScaleMode[0], TraceScaleMode[0]);
    AddInt(t, ws, QStringLiteral("C_YScale"), &gTraceScaleMode[1], TraceScaleMode[1]);
    AddInt(t, ws, QStringLiteral("P_YScale"), &gTraceScaleMode[2], TraceScaleMode[2]);
    AddReal(t, ws, QStringLiteral("V_YMaximum"), &gTraceScaleMax[0], TraceScaleMax[0], SaveForm::Two);
    AddReal(t, ws, QStringLiteral("C_YMaximum"), &gTraceScaleMax[1], TraceScaleMax[1], SaveForm::Two);
    AddReal(t, ws, QStringLiteral("P_YMaximum"), &gTraceScaleMax[2], TraceScaleMax[2], SaveForm::Two);
    AddInt(t, ws, QStringLiteral("Grid"), &gTraceGrid, TraceGrid);
    AddInt(t, ws, QStringLiteral("PrintMode"), &gTracePrintMode, TracePrintMode);
    AddInt(t, ws, QStringLiteral("BufferSize"), &gTraceBufSize, TraceBufSize);
    AddInt(t, ws, QStringLiteral("BufferOffset"), &gTraceBufOffset, TraceBufOffset);

    const QString wa = QStringLiteral("WaveAcquisition");
    AddInt(t, wa, QStringLiteral("Mode"), &gAcqSyncToTransient, AcqSyncToTransient);
    t.push_back({wa, QStringLiteral("Offset"), Kind::Real, SaveForm::Decimal,
                 [](const LoadContext&) { return QString::number(AcqOffset); },
                 [](const Value& v) {
                     const double r = std::nearbyint(v.number);
                     gAcqOffset = (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
                                      ? 0 : qint32(r);
                 },
                 [] { return Value{double(gAcqOffset), false, {}}; }});
    AddReal(t, wa, QStringLiteral("Period"), &gAcqInterval, AcqInterval, SaveForm::Shortest);
}
