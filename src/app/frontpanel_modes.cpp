#include "app/frontpanel_modes.h"
#include "core/conversions.h"

#include "app/frontpanel_logic.h"

#include <QStringList>

namespace fp {

QString ModeCommand(int outputMode)
{
    if (outputMode == 1) return QStringLiteral("sour:mode dc");
    if (outputMode == 2) return QStringLiteral("sour:mode acdc");
    return QStringLiteral("sour:mode ac");
}

QString CouplingCommand(int outputMode)
{
    return outputMode == 0 ? QStringLiteral("sens:coup ac") : QStringLiteral("sens:coup dc");
}

bool SendsCoupling(bool newSyntax, float firmwareRevNum) { return newSyntax && firmwareRevNum < 4.1f; }

ModeRangeStep ModeRangeCommand(int newMode, int voltRange, float vacLow, float vacHigh, float vdcLow, float vdcHigh)
{
    const QString head = QStringLiteral("volt:rang ");
    ModeRangeStep s;
    if (newMode == 1) {
        if (voltRange == 0) {
            s.command = head + FormatNumber(vdcLow, QStringLiteral("##0.0"));
            s.waitAndRestore = true;
        } else {
            s.command = head + FormatNumber(vdcHigh, QStringLiteral("##0.0"));
            s.openRelayFirst = false;
        }
        return s;
    }
    s.command = head + FormatNumber(voltRange == 0 ? vacLow : vacHigh, QStringLiteral("##0.0"));
    return s;
}

QString RangeCommand(int voltRange, const StateReply& mode, float lowLimit, float highLimit, float vacOpt)
{
    if (voltRange == 2) return QStringLiteral("volt:rang ") + FormatNumber(vacOpt, QStringLiteral("##0.0"));
    const bool ac = mode.Is(QStringLiteral("AC")) || mode.Is(QStringLiteral("ACDC"));
    const bool dc = mode.Is(QStringLiteral("DC"));
    if (voltRange == 0) {
        if (dc) return QStringLiteral("volt:rang 200");
        if (ac && lowLimit > 0) return QStringLiteral("volt:rang 150");
    } else if (voltRange == 1) {
        if (dc) return QStringLiteral("volt:rang 400");
        if (ac && highLimit > 0) return QStringLiteral("volt:rang 300");
    }
    return {};
}

QString PhaseCountCommand(int phaseMode)
{
    return phaseMode == 0 ? QStringLiteral("syst:conf:nout onep") : QStringLiteral("syst:conf:nout thr");
}

bool PhaseCountFixed(const StateReply& reply) { return reply.Contains(QStringLiteral("FIX"), Qt::CaseInsensitive); }

bool SwitchablePhaseCount(const QString& idnModel)
{
    // At the second character or later.
    return idnModel.indexOf(QLatin1String("-3"), 1) >= 1 || idnModel.indexOf(QLatin1String("-2"), 1) >= 1;
}

QString WaveCommand(int phaseIndex, int entry, const QString& entryText)
{
    QString wave;
    if (entry == 0) wave = QStringLiteral("sin");
    else if (entry == 1) wave = QStringLiteral("squ");
    else if (entry == 2) wave = QStringLiteral("csin ");
    else wave = entryText;
    return DecoupledForm(phaseIndex, QStringLiteral("func ") + wave);
}

bool ReappliesAmplitude(int entry) { return entry >= 2; }

QString ClipCommand(bool threePhase, int phaseIndex, int level)
{
    const QString x = QStringLiteral("func:shap:csin ") + QString::number(level);
    return threePhase ? DecoupledForm(phaseIndex, x) : x;
}

bool ProtectionZeroes(bool protection, int outputMode, int entry, float amplitude, int voltRange, float vacLow,
                      float vacHigh)
{
    if (!protection || entry <= 0 || outputMode == 1) return false;
    const float limit = (voltRange == 1 ? vacHigh : vacLow) / 2;
    return amplitude > limit;
}

AlcBoxes AlcDisplay(int alcState, bool newSyntax)
{
    switch (alcState) {
    case 0: return {true, false, false, false};
    case 1: return newSyntax ? AlcBoxes{true, true, true, true} : AlcBoxes{true, true, false, false};
    case 2: return {true, true, false, true};
    default: return {};
    }
}

ModelFeatures FeaturesFor(int m, const QString& series, bool adv, bool znet)
{
    ModelFeatures f;
    auto in = [m](std::initializer_list<int> codes) {
        for (int c : codes)
            if (c == m) return true;
        return false;
    };
    if (in({11, 12, 23, 54})) f = {adv, adv, true, znet};
    else if (in({1, 2, 3, 4, 13, 15, 16, 26, 27})) f = {false, false, true, znet};
    else if (in({0, 14, 19, 20, 21, 22, 24, 25, 28, 29, 30}) || (m >= 5 && m <= 10) || (m >= 40 && m <= 53))
        f = {true, true, true, znet};
    else if (m == 100) f = {true, false, false, false};
    if (series == QLatin1String("HVT")) f = {};
    return f;
}

ImpedanceControls ImpedanceFor(const QString& modelName, const QString& firmwareRev, bool adv, bool ticked)
{
    ImpedanceControls c;
    const QString prefix = modelName.left(2);
    const QString fw = firmwareRev.trimmed();
    c.visible = adv && prefix == QLatin1String("ZT") &&
                (fw == QLatin1String("5.20-2") || fw == QLatin1String("5.21-2"));
    if (prefix != QLatin1String("KQ")) return c;
    if (fw.contains(QLatin1String("-2"))) {
        static const QStringList names{"KQ45-3", "KQ45-1", "KQ45-3Ze", "KQ90-3", "KQ90-3Ze"};
        c.visible = names.contains(modelName);
        c.touchControls = c.visible;
        c.resistive = ticked;
        c.inductive = false;
    } else {
        static const QStringList names{"KQ15-1Ze", "KQ15-1", "KQ30-1", "KQ30-3", "KQ30-1Ze",
                                       "KQ30-3Ze", "KQ45-1", "KQ45-3", "KQ45-3Ze"};
        c.visible = names.contains(modelName);
        c.touchControls = c.visible;
        c.resistive = ticked;
        c.inductive = ticked;
    }
    return c;
}

} // namespace fp
