#include "link/modeltable.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/idn.h"
#include "link/predicates.h"

#include <exception>

namespace {

constexpr int8_t K = ModelRow::kKeep;

// code, name, Pellix name, Quenta name, base name, Pellix base name, Imax, phase mode, phase angle,
// VacOptMax, OptMode, OptAdv, hide optRange(2), clear Opt411/Opt413, regenerative menus
constexpr ModelRow kModelRows[] = {
    {0, "KQ30-3Ze", "KLD5590-30-3Ze", "YP30M", "KQ30", "KLD5590-30", 255, 1, 120, 400, 1, K, false, false, false},
    {1, "KQ45-1", "KLD5590-45-1", "YP45S", "KQ45", "KLD5590-45", 375, 0, 120, 400, 0, K, true, false, false},
    {2, "KQ45-3", "KLD5590-45-3", "YP45T", "KQ45", "KLD5590-45", 125, 1, 120, 400, 0, 0, true, false, false},
    {3, "KQ90-3", "KLD5590-90-3", "YP45T", "KQ90", "KLD5590-90", 250, 1, 120, 400, 0, 0, true, false, false},
    {4, "KQ135-3", "KLD5590-135-3", "YP45T", "KQ135", "KLD5590-135", 375, 1, 120, 400, 0, 0, true, false, false},
    {5, "KQ45-3Ze", "KLD5590-45-3Ze", "YP45M", "KQ45", "KLD5590-45", 375, 1, 120, 400, 1, K, false, false, false},
    {6, "KQ90-3Ze", "KLD5590-90-3Ze", "YP90T", "KQ90", "KLD5590-90", 250, 1, 120, 400, 0, K, false, false, false},
    {7, "KQ135-3Ze", "KLD5590-135-3Ze", "YP135T", "KQ135", "KLD5590-135", 375, 1, 120, 400, 0, K, false, false, false},
    {8, "KQ180-3Ze", "KLD5590-180-3Ze", nullptr, "KQ180", "KLD5590-180", 500, 1, 120, 400, 0, K, false, false, false},
    {9, "KQ225-3Ze", "KLD5590-225-3Ze", nullptr, "KQ225", "KLD5590-225", 625, 1, 120, 400, 0, K, false, false, false},
    {10, "KQ270-3Ze", "KLD5590-270-3Ze", nullptr, "KQ270", "KLD5590-270", 750, 1, 120, 400, 0, K, false, false, false},
    {11, "KQ15-1", "KLD5590-15-1", "YP15S", "KQ15", "KLD5590-15", 125, 0, 0, 400, 0, 0, true, true, false},
    {12, "KQ15-1Ze", "KLD5590-15-1Ze", "YP15S", "KQ15", "KLD5590-15", 125, 0, 0, 400, 0, K, true, true, true},
    {13, "KQ60-3", "KLD5590-60-3", "YP60T", "KQ60", "KLD5590-60", 170, 1, 120, 400, 0, 0, false, false, false},
    {14, "KQ60-3Ze", "KLD5590-60-3Ze", "YP60T", "KQ60", "KLD5590-60", 170, 1, 120, 400, 0, K, false, false, false},
    {15, "KQ30-1", "KLD5590-30-1", "YP30S", "KQ30", "KLD5590-30", 255, 0, 0, 0, 0, 0, false, false, false},
    {16, "KQ30-3", "KLD5590-30-3", "YP30T", "KQ30", "KLD5590-30", 83.3f, 1, 120, 0, 0, 0, false, false, false},
    {17, "KQ30-1Ze", "KLD5590-30-1Ze", "YP30S", "KQ30", "KLD5590-30", 255, 0, 0, 0, 0, 0, false, false, false},
    {19, "ZT90-3Ze", nullptr, nullptr, "ZT90", nullptr, 250, 1, 120, 400, 0, K, false, false, false},
    {20, "ZT180-3Ze", "KLD5590-180-3Ze", nullptr, "ZT180", "KLD5590-180", 500, 1, 120, 400, 0, K, false, false, false},
    {21, "ZT270-3Ze", "KLD5590-270-3Ze", nullptr, "ZT270", "KLD5590-270", 750, 1, 120, 400, 0, K, false, false, false},
    {22, "ZT360-3Ze", "KLD5590-360-3Ze", nullptr, "ZT360", "KLD5590-360", 1000, 1, 120, 400, 0, K, false, false, false},
    {23, "KQ30-1Ze", "KLD5590-15-1", "YP15S", "KQ30", "KLD5590-15", 250, 0, 0, 400, 0, K, true, true, false},
    {24, "ZT450-3Ze", "KLD5590-450-3Ze", nullptr, "ZT450", "KLD5590-450", 1250, 1, 120, 400, 0, K, false, false, false},
    {25, "ZT540-3Ze", "KLD5590-540-3Ze", nullptr, "ZT540", "KLD5590-540", 1500, 1, 120, 400, 0, K, false, false, false},
    {26, "KQ27-1", "KLD5590-27-1", "YP27S", "KQ27", "KLD5590-27", 229.2f, 0, 0, 0, 0, 0, false, false, false},
    {27, "KQ27-3", "KLD5590-27-3", "YP30T", "KQ27", "KLD5590-27", 229.2f, 1, 120, 0, 0, 0, false, false, false},
    {28, "KQ27-3Ze", "KLD5590-27-3Ze", "YP30M", "KQ27", "KLD5590-27", 229.2f, 1, 120, 400, 1, K, false, false, false},
    {29, "ZT810-3Ze", "KLD5590-810-3Ze", nullptr, "ZT810", "KLD5590-810", 2250, 1, 120, 400, 0, K, false, false, false},
    {30, "ZT1080-3Ze", "KLD5590-1080-3Ze", nullptr, "ZT1080", "KLD5590-1080", 3000, 1, 120, 400, 0, K, false, false, false},
    {31, "HVT30-1", nullptr, nullptr, "HVT30", nullptr, 250, 0, 0, 0, 0, 0, false, false, false},
    {32, "HVT30-3", nullptr, nullptr, "HVT30", nullptr, 83.3f, 1, 120, 0, 0, 0, false, false, false},
    {33, "HVT45-1", nullptr, nullptr, "HVT45", nullptr, 375, 0, 120, 400, 0, K, true, false, false},
    {34, "HVT45-3", nullptr, nullptr, "HVT45", nullptr, 125, 1, 120, 400, 0, 0, true, false, false},
    {35, "HVT75-3", nullptr, nullptr, "HVT75", nullptr, 208.3f, 1, 120, 400, 0, K, false, false, false},
    {36, "HVT90-3", nullptr, nullptr, "HVT90", nullptr, 250, 1, 120, 400, 0, K, false, false, false},
    {37, "HVT150-3", nullptr, nullptr, "HVT150", nullptr, 416.7f, 1, 120, 400, 0, K, false, false, false},
    {38, "HVT180-3", nullptr, nullptr, "HVT180", nullptr, 500, 1, 120, 400, 0, K, false, false, false},
    {40, "KQ30-2Ze", "KLD5590-30-2Ze", "YP30M", "KQ30", "KLD5590-30", 375, 1, 120, 400, 1, K, false, false, false},
    {41, "KQ60-2Ze", "KLD5590-60-2Ze", "YP60T", "KQ60", "KLD5590-60", 250, 1, 120, 400, K, K, false, false, false},
    {42, "KQ90-2Ze", "KLD5590-90-2Ze", "YP90T", "KQ90", "KLD5590-90", 375, 1, 120, 400, 0, K, false, false, false},
    {43, "KQ120-2Ze", "KLD5590-120-2Ze", nullptr, "KQ120", "KLD5590-120", 500, 1, 120, 400, 0, K, false, false, false},
    {44, "KQ150-2Ze", "KLD5590-150-2Ze", nullptr, "KQ150", "KLD5590-150", 625, 1, 120, 400, 0, K, false, false, false},
    {45, "KQ180-2Ze", "KLD5590-180-2Ze", nullptr, "KQ180", "KLD5590-180", 750, 1, 120, 400, 0, K, false, false, false},
    {46, "ZT60-2Ze", nullptr, nullptr, "ZT60", nullptr, 250, 1, 120, 400, 0, K, false, false, false},
    {47, "ZT120-2Ze", "KLD5590-120-2Ze", nullptr, "ZT120", "KLD5590-120", 500, 1, 120, 400, 0, K, false, false, false},
    {48, "ZT180-2Ze", "KLD5590-180-2Ze", nullptr, "ZT180", "KLD5590-180", 750, 1, 120, 400, 0, K, false, false, false},
    {49, "ZT240-2Ze", "KLD5590-240-2Ze", nullptr, "ZT240", "KLD5590-240", 1000, 1, 120, 400, 0, K, false, false, false},
    {50, "ZT300-2Ze", "KLD5590-300-2Ze", nullptr, "ZT300", "KLD5590-300", 1250, 1, 120, 400, 0, K, false, false, false},
    {51, "ZT360-2Ze", "KLD5590-360-2Ze", nullptr, "ZT360", "KLD5590-360", 1500, 1, 120, 400, 0, K, false, false, false},
    {52, "ZT720-3Ze", "KLD5590-720-3Ze", nullptr, "ZT720", "KLD5590-720", 2000, 1, 120, 400, 0, K, false, false, false},
    {53, "ZT1440-3Ze", "KLD5590-1440-3Ze", nullptr, "ZT1440", "KLD5590-1440", 4000, 1, 120, 400, 0, K, false, false, false},
    {54, "KQ45-1Ze", nullptr, nullptr, "KQ45", nullptr, 375, 0, 120, 400, 1, K, false, false, false},
};

void SetOption(int index, int8_t value)
{
    if (value != ModelRow::kKeep) gOption[index] = value;
}

QString NameFor(const ModelRow& row, ModelEdition edition)
{
    if (edition == ModelEdition::Pellix && row.pellixName) return QLatin1String(row.pellixName);
    if (edition == ModelEdition::Quenta && row.quentaName) return QLatin1String(row.quentaName);
    return QLatin1String(row.name);
}

QString BaseNameFor(const ModelRow& row, ModelEdition edition)
{
    if (edition == ModelEdition::Pellix && row.pellixBaseName) return QLatin1String(row.pellixBaseName);
    return QLatin1String(row.baseName);
}

void ApplyRow(const ModelRow& row, ModelEdition edition)
{
    gImax = row.imax;
    gModelName = NameFor(row, edition);
    gModelBaseName = BaseNameFor(row, edition);
    gPhaseMode = row.phaseMode;
    gImpRealMax = 200;
    gImpRealMin = 1;
    gImpReacMax = 200;
    gImpReacMin = 10;
    SetOption(OptMode, row.optMode);
    SetOption(OptAdv, row.optAdv);
    gModelPhaseAngle = row.phaseAngle;
    gVacOptMax = row.vacOptMax;
    if (row.hideOptRange) host().ShowRangeButton(RangeOptional, false);
    if (row.noIecOptions) {
        gOption[Opt411] = 0;
        gOption[Opt413] = 0;
    }
    if (row.regenMenus) host().SetReGenMenuItems(gFirmwareBuild, true);
}

QString SimulationSeries(const QString& idnModel)
{
    if (idnModel.contains(QLatin1String("HVT"))) return QStringLiteral("HVT");
    if (idnModel.contains(QLatin1String("ZT"))) return QStringLiteral("ZT");
    if (idnModel.contains(QLatin1String("KLD"))) return QStringLiteral("Kel3361");
    return QStringLiteral("KQ");
}

} // namespace

const ModelRow* FindModelRow(int code)
{
    for (const ModelRow& row : kModelRows)
        if (row.code == code) return &row;
    return nullptr;
}

ModelEdition CurrentModelEdition()
{
    QString trimmed = gManufacturer;
    while (trimmed.endsWith(QLatin1Char(' '))) trimmed.chop(1);
    if (trimmed == QLatin1String("Haldor") || trimmed == QLatin1String("Pellix")) return ModelEdition::Pellix;
    if (gManufacturer == QLatin1String("Quenta")) return ModelEdition::Quenta;
    return ModelEdition::Maker;
}

void SetModelParameters(int modelCode)
{
    try {
        const ModelEdition edition = CurrentModelEdition();
        const bool simulation = !SourceConnected();

        if (simulation) gOption.fill(1);
        gOption[OptClk] = 0;
        gOption[OptMb] = 0;
        gOption[Opt704F] = 0;

        gNvmMaxRegister = UsesNewSyntax() ? 15 : 7;

        gFreqMin = 16;
        gVacLowMax = 150;
        gVacHighMax = 300;
        gVacOptMax = 400;
        gRangeLow = 150;
        gRangeHigh = 300;
        gRangeOpt = 400;
        gVdcLowMax = 200;
        gVdcNegLowMax = 200;
        gVdcHighMax = 400;
        gVdcNegHighMax = 400;
        gModelPhaseAngle = 120;

        if (const ModelRow* row = FindModelRow(modelCode)) {
            ApplyRow(*row, edition);
        } else if (modelCode == ModelGeneric) {
            gModelName = gIdnModel;
        }

        if (simulation) {
            gIdnModel = gModelName;
            gSeries = SimulationSeries(gIdnModel);
        }
        gFreqMax = gSeries == QLatin1String("HVT") ? 819 : 905;

        host().ShowModeButton(ModeAcDc, gOption[OptAdv] == 1);

        gOption[OptWhm] = 1;
        gOption[OptLf] = 0;
        gOption[OptSpare16] = 0;
        gOption[OptLan] = 0;

        gVaRating = static_cast<double>(gVacLowMax) * static_cast<double>(gImax) * 0.8;
        if (gFirmwareRevNum == 0) gFirmwareRevNum = 4.4f;

        gPonFreq = 60;
        gPonVolt = {0, 0, 0};
        gPonCurr = {125, 125, 125};
        gPonRange = 0;
        gPonPhaseMode = 0;
        gPonVoltMode = 0;
        gPonCurrProt = 0;
        gPonSense = 0;
        gPonAngle = {0, 240, 120};
        gPonWaveGroup = 0;

        gFreq = gPonFreq;
        if (simulation) gVoltRange = RangeLow;
        gOutputMode = ModeAc;
        gOutputOn = 0;
        gCurrProtDelay = 0.1f;
        gCurrProt = gPonCurrProt;
        gSenseExt = gPonSense;
        gZnetEngaged = 0;
        gMeasCoupling = 0;
        gRiLevel = 0;
        gRiMode = 0;

        static constexpr float kAngles[3] = {0, 240, 120};
        for (int i = 0; i < 3; ++i) {
            PhaseSetting& ph = gPhase[i];
            ph.Voltage = gPonVolt[i];
            ph.CurrLimit = gPonCurr[i];
            ph.Waveform = 0;
            ph.ClipIndex = 0;
            ph.ImpReal = gImpRealMin;
            ph.ImpReac = gImpReacMin;
            ph.ImpOn = 0;
            ph.PhaseAngle = kAngles[i];
        }

        for (int r = 0; r < 8; ++r) gLogSettings[0].Readout[r] = 1;
        for (LogSettings& log : gLogSettings) {
            log.Phase = {1, 0, 0};
            log.AsciiStamp = 1;
            log.Comment = gManufacturer + QStringLiteral(" Corporation. ") + gAppTitle;
        }
    } catch (const std::exception& e) {
        host().SetStatusText(1, QStringLiteral("SetModelParameters: ") + QString::fromUtf8(e.what()));
    }
}
