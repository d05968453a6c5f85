#include "app/setupfile.h"

#include "app/frontpanel_support.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "platform/system/inputfile.h"
#include "platform/system/safefile.h"

#include <QFile>
#include <QLocale>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// A single with at most seven significant digits, "." as decimal separator.
QString SingleText(float v)
{
    if (v == 0) v = 0;   // no "-0"
    return QString::number(double(v), 'g', 7);
}

QString IntText(int16_t v) { return QString::number(v); }

// The fields of a file in order; a comma and a line end both end a field, blank lines are skipped.
QStringList SplitFields(const QByteArray& text)
{
    QString s = QString::fromLatin1(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList fields;
    const QStringList lines = s.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        for (const QString& f : line.split(QLatin1Char(','))) fields << f.trimmed();
    }
    return fields;
}

const char* const kFieldNames[kSetupFileFields] = {
    "model code", "frequency", "voltage range", "output mode", "ALC state", "phase mode",
    "current protection", "output relay", "protection delay", "voltage sense", "flicker impedance",
    "phase A voltage", "phase A current limit", "phase A phase angle", "phase A waveform", "phase A clip level",
    "phase B voltage", "phase B current limit", "phase B phase angle", "phase B waveform", "phase B clip level",
    "phase C voltage", "phase C current limit", "phase C phase angle", "phase C waveform", "phase C clip level",
};

QString FieldError(int index, const QString& text, const QString& what)
{
    return QStringLiteral("value %1 (%2) \"%3\" %4").arg(index + 1).arg(QLatin1String(kFieldNames[index]), text, what);
}

bool ToNumber(const QStringList& f, int i, double* v, QString* error)
{
    bool ok = false;
    const double d = QLocale::c().toDouble(f[i], &ok);
    if (!ok || !std::isfinite(d)) {
        *error = FieldError(i, f[i], QStringLiteral("is not a number"));
        return false;
    }
    *v = d;
    return true;
}

bool ToSingleField(const QStringList& f, int i, float* out, QString* error)
{
    double d = 0;
    if (!ToNumber(f, i, &d, error)) return false;
    if (std::fabs(d) > double(std::numeric_limits<float>::max())) {
        *error = FieldError(i, f[i], QStringLiteral("is too large"));
        return false;
    }
    *out = float(d);
    return true;
}

// A 16-bit integer field within lo..hi (a value with decimals is rounded, halves to even).
bool ToIntField(const QStringList& f, int i, int lo, int hi, int16_t* out, QString* error)
{
    double d = 0;
    if (!ToNumber(f, i, &d, error)) return false;
    const double r = std::nearbyint(d);
    if (r < lo || r > hi) {
        *error = FieldError(i, f[i], QStringLiteral("is out of range (%1 to %2)").arg(lo).arg(hi));
        return false;
    }
    *out = int16_t(r);
    return true;
}

constexpr int kI16Min = std::numeric_limits<int16_t>::min();
constexpr int kI16Max = std::numeric_limits<int16_t>::max();

} // namespace

QByteArray FormatSetupFile(const SetupFileData& d)
{
    const QString crlf = QStringLiteral("\r\n");
    const QChar c = QLatin1Char(',');
    QString s = IntText(d.ModelIndex) + crlf;
    s += SingleText(d.Freq) + c + IntText(d.VoltRange) + c + IntText(d.OutputMode) + c + IntText(d.AlcState) + c +
         IntText(d.PhaseMode) + c + IntText(d.CurrProt) + c + IntText(d.OutputOn) + c + SingleText(d.CurrProtDelay) +
         c + IntText(d.SenseExt) + c + IntText(d.ZnetEngaged) + crlf;
    for (const SetupPhaseData& p : d.Phase) {
        s += SingleText(p.Voltage) + c + SingleText(p.CurrLimit) + c + SingleText(p.PhaseAngle) + c +
             IntText(p.Waveform) + c + IntText(p.ClipIndex) + crlf;
    }
    return s.toLatin1();
}

bool ParseSetupFileModel(const QByteArray& text, int* model, QString* error)
{
    const QStringList f = SplitFields(text);
    if (f.isEmpty()) {
        *error = QStringLiteral("the file is empty");
        return false;
    }
    if (f[0].isEmpty()) {
        *error = FieldError(0, f[0], QStringLiteral("is empty"));
        return false;
    }
    int16_t m = 0;
    if (!ToIntField(f, 0, kI16Min, kI16Max, &m, error)) return false;
    *model = m;
    return true;
}

bool ParseSetupFile(const QByteArray& text, SetupFileData* out, QString* error)
{
    const QStringList f = SplitFields(text);
    if (f.size() < kSetupFileFields) {
        *error = QStringLiteral("the file ends after %1 of its %2 values").arg(f.size()).arg(kSetupFileFields);
        return false;
    }
    if (f.size() > kSetupFileFields) {
        *error = QStringLiteral("the file holds %1 values instead of %2").arg(f.size()).arg(kSetupFileFields);
        return false;
    }
    for (int i = 0; i < kSetupFileFields; ++i) {
        if (f[i].isEmpty()) {
            *error = FieldError(i, f[i], QStringLiteral("is empty"));
            return false;
        }
    }
    SetupFileData d;
    int i = 0;
    bool ok = ToIntField(f, i++, kI16Min, kI16Max, &d.ModelIndex, error) && ToSingleField(f, i++, &d.Freq, error) &&
              ToIntField(f, i++, RangeLow, RangeOptional, &d.VoltRange, error) &&
              ToIntField(f, i++, ModeAc, ModeAcDc, &d.OutputMode, error) &&
              ToIntField(f, i++, AlcOff, AlcRegulate, &d.AlcState, error) &&
              ToIntField(f, i++, PhaseSingle, PhaseThree, &d.PhaseMode, error) &&
              ToIntField(f, i++, kI16Min, kI16Max, &d.CurrProt, error) &&
              ToIntField(f, i++, kI16Min, kI16Max, &d.OutputOn, error) &&
              ToSingleField(f, i++, &d.CurrProtDelay, error) &&
              ToIntField(f, i++, kI16Min, kI16Max, &d.SenseExt, error) &&
              ToIntField(f, i++, kI16Min, kI16Max, &d.ZnetEngaged, error);
    for (SetupPhaseData& p : d.Phase) {
        ok = ok && ToSingleField(f, i++, &p.Voltage, error) && ToSingleField(f, i++, &p.CurrLimit, error) &&
             ToSingleField(f, i++, &p.PhaseAngle, error) &&
             ToIntField(f, i++, 0, kWaveRegisters - 1, &p.Waveform, error) &&
             ToIntField(f, i++, 0, kI16Max, &p.ClipIndex, error);
    }
    if (!ok) return false;
    *out = d;
    return true;
}

bool SetupFileModelAccepted(int fileModel, int presentModel)
{
    return fileModel == presentModel || (fileModel == 4 && (presentModel == 5 || presentModel == 40));
}

SetupFileData CaptureSetup()
{
    SetupFileData d;
    d.ModelIndex = int16_t(gModelIndex);
    d.Freq = gFreq;
    d.VoltRange = int16_t(gVoltRange);
    d.OutputMode = int16_t(gOutputMode);
    d.AlcState = int16_t(gAlcState);
    d.PhaseMode = int16_t(gPhaseMode);
    d.CurrProt = int16_t(gCurrProt);
    d.OutputOn = int16_t(gOutputOn);
    d.CurrProtDelay = gCurrProtDelay;
    d.SenseExt = int16_t(gSenseExt);
    d.ZnetEngaged = int16_t(gZnetEngaged);
    for (int p = 0; p < 3; ++p) {
        const PhaseSetting& s = gPhase[p];
        d.Phase[p].Voltage = gOutputMode == ModeDc ? s.DcOffset : s.Voltage;
        d.Phase[p].CurrLimit = s.CurrLimit;
        d.Phase[p].PhaseAngle = s.PhaseAngle;
        d.Phase[p].Waveform = int16_t(s.Waveform);
        d.Phase[p].ClipIndex = int16_t(s.ClipIndex);
    }
    return d;
}

void CommitSetup(const SetupFileData& d)
{
    gFreq = d.Freq;
    gVoltRange = d.VoltRange;
    gOutputMode = d.OutputMode;
    gAlcState = d.AlcState;
    gPhaseMode = d.PhaseMode;
    gCurrProt = d.CurrProt;
    gOutputOn = d.OutputOn;
    gCurrProtDelay = d.CurrProtDelay;
    gSenseExt = d.SenseExt;
    gZnetEngaged = d.ZnetEngaged;
    for (int p = 0; p < 3; ++p) {
        PhaseSetting& s = gPhase[p];
        s.Voltage = d.Phase[p].Voltage;
        if (d.OutputMode == ModeDc) s.DcOffset = d.Phase[p].Voltage;
        s.CurrLimit = d.Phase[p].CurrLimit;
        s.PhaseAngle = d.Phase[p].PhaseAngle;
        s.Waveform = d.Phase[p].Waveform;
        s.ClipIndex = d.Phase[p].ClipIndex;
    }
}

bool WriteSetupFile(const QString& path, QString* error)
{
    return WriteFileAtomically(path, FormatSetupFile(CaptureSetup()), error);
}

SetupLoadResult ReadSetupFileIntoState(const QString& path, QString* error)
{
    // A setup file is a few hundred bytes; anything much larger is not one.
    constexpr qint64 kMaxBytes = 64 * 1024;
    InputFileFault fault = InputFileFault::None;
    QString why;
    const auto read = ReadInputFile(path, kMaxBytes, &fault, &why);
    if (!read) {
        *error = fault == InputFileFault::TooLarge ? QStringLiteral("\"%1\" is not a setup file (too large)").arg(path)
                                                   : QStringLiteral("cannot open \"%1\": %2").arg(path, why);
        return SetupLoadResult::Failed;
    }
    const QByteArray& text = *read;
    int model = 0;
    if (!ParseSetupFileModel(text, &model, error)) return SetupLoadResult::Failed;
    if (!SetupFileModelAccepted(model, gModelIndex)) return SetupLoadResult::WrongModel;
    SetupFileData data;
    if (!ParseSetupFile(text, &data, error)) return SetupLoadResult::Failed;
    CommitSetup(data);
    return SetupLoadResult::Loaded;
}

namespace {

// Runs one step of a setup; a failure is reported and the setup goes on.
template <typename F> void Step(SetupExchange& link, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        link.ReportError(QStringLiteral("ApplySetup: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

void ApplySetupState(SetupExchange& link)
{
    const QString kV = QStringLiteral("##0.0");
    if (!SourceConnected()) return;

    Step(link, [&] {
        const char* mode = gOutputMode == ModeAc ? "ac" : gOutputMode == ModeDc ? "dc" : "acdc";
        link.SendNoCheck(0, QStringLiteral("source:mode ") + QLatin1String(mode));
    });
    Step(link, [&] {
        if (gOutputMode != ModeDc) link.SendNoCheck(0, QStringLiteral("freq ") + FormatNumber(gFreq, QStringLiteral("###0.0")));
    });
    Step(link, [&] {
        if (gZnetOption)
            link.SendNoCheck(0, gZnetEngaged == 1 ? QStringLiteral("outp:znet eng") : QStringLiteral("outp:znet byp"));
    });
    RelayReply relay;
    Step(link, [&] { relay = link.Query(0, QStringLiteral("outp?"), 2).Relay(); });
    const bool relayClosed = relay.Closed();
    Step(link, [&] {
        // Each range sends its own maximum; a model without an optional range maximum keeps the high one.
        float max = gVacLowMax;
        if (gVoltRange == RangeHigh) max = gVacHighMax;
        else if (gVoltRange == RangeOptional) max = gVacOptMax > 0 ? gVacOptMax : gVacHighMax;
        if (relayClosed) link.SendNoCheck(0, QStringLiteral("OUTP OFF"));
        link.SendNoCheck(0, QStringLiteral("volt:rang ") + FormatNumber(max, kV));
    });
    Step(link, [&] {
        link.SetBusyPointer(true);
        const bool done =
            PollUntilComplete([&] { return link.OperationComplete(); }, kApplySetupOpcTimeoutSeconds * 1000);
        link.SetBusyPointer(false);
        if (!done) link.ReportError(QString::fromLatin1(kOpcTimedOutText));
    });
    Step(link, [&] {
        if (relayClosed) link.SendNoCheck(0, QStringLiteral("OUTP ON"));
    });
    Step(link, [&] {
        if (gAlcState == AlcOff) link.SendNoCheck(0, QStringLiteral("volt:alc off"));
        else if (gAlcState == AlcOn) link.SendNoCheck(0, QStringLiteral("volt:alc on"));
        else if (gAlcState == AlcRegulate) link.SendNoCheck(0, QStringLiteral("volt:alc reg"));
    });
    Step(link, [&] {
        const bool modeOption = gOption[OptMode] == 1;
        if (gPhaseMode == PhaseSingle) {
            if (modeOption) link.SendNoCheck(0, QStringLiteral("syst:conf:nout onep"));
        } else {
            if (modeOption) link.SendNoCheck(0, QStringLiteral("syst:conf:nout thr"));
            link.SendNoCheck(0, QStringLiteral("inst:coup none"));
        }
    });
    const int last = gPhaseMode == PhaseSingle ? 0 : 2;
    const int stride = IsSplitPhase(gModelIndex) ? 2 : 1;
    for (int p = 0; p <= last; p += stride) {
        const QString prefix =
            gPhaseMode == PhaseThree ? QStringLiteral("inst:nsel %1;:").arg(p + 1) : QString();
        const PhaseSetting& ph = gPhase[p];
        Step(link, [&] {
            if (gOutputMode == ModeAc)
                link.SendNoCheck(0, prefix + QStringLiteral("volt:ac ") + FormatNumber(ph.Voltage, kV));
            else if (gOutputMode == ModeDc)
                link.SendNoCheck(0, prefix + QStringLiteral("volt:dc ") + FormatNumber(ph.Voltage, kV));
            else
                link.SendNoCheck(0, prefix + QStringLiteral("volt:ac ") + FormatNumber(ph.Voltage, kV) +
                                        QStringLiteral(";:volt:dc ") + FormatNumber(ph.DcOffset, kV));
        });
        Step(link, [&] { link.SendNoCheck(0, prefix + QStringLiteral("curr ") + FormatNumber(ph.CurrLimit, kV)); });
        Step(link, [&] { link.SendNoCheck(0, prefix + QStringLiteral("phas ") + FormatNumber(ph.PhaseAngle, kV)); });
    }
    Step(link, [&] {
        link.SendNoCheck(0, gCurrProt != 0 ? QStringLiteral("curr:prot:stat on") : QStringLiteral("curr:prot:stat off"));
    });
    Step(link, [&] { link.SendNoCheck(0, QStringLiteral("curr:prot:del ") + FormatNumber(gCurrProtDelay, QStringLiteral("0.00"))); });
    Step(link, [&] { link.SendNoCheck(0, QStringLiteral("outp 0")); });
    Step(link, [&] {
        link.SendNoCheck(0, gSenseExt != 0 ? QStringLiteral("volt:sens ext") : QStringLiteral("volt:sens int"));
    });
    Step(link, [&] { link.WaitSeconds(0.5); });
    Step(link, [&] {
        const QString errors = link.SourceErrors();
        if (!errors.isEmpty()) link.ShowSourceErrors(errors);
    });
    Step(link, [&] {
        const QString relayCmd = gOutputOn != 0 ? QStringLiteral("outp on") : QStringLiteral("outp off");
        if (gOutputOn != 0) link.SendNoCheck(0, QStringLiteral("inst:coup all"));
        const int units = (gModelIndex == 17 || gModelIndex == 18) ? 3 : 1;
        for (int u = 0; u < units; ++u) link.SendNoCheck(u, relayCmd);
    });
}
