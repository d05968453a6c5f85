// The waveform capture: the sampling interval and trigger offset of a capture, and the sample arrays
// of the record ("FETC:ARR:VOLT?", "FETC:ARR:CURR?") as definite-length blocks, binary (4 bytes a sample,
// most significant first) or ASCII (8 hexadecimal digits a sample) by the array mode ("MEAS:ARR:MODE").
// A query with "<offset>,<size>" answers those blocks of 256 samples; without, the whole record.
// Also the two distortion readouts of the waveform window.
//
// The record is a known ramp: voltage sample i of phase p (1..3) is 1000 x p + i, current sample i is
// (1000 x p + i) / 4.
//
// Values the tests set (FakeSource::SetValue):
//   "sweTint"     the interval "SENS:SWE:TINT?" answers (default: the one programmed, else "10.4");
//                 "<none>": no answer
//   "fetchShort"  a block of only this many samples (its count says so); "fetchShort<p>" the same for
//                 phase p (1..3) alone
//   "fetchCut"    a block whose count announces the samples asked for, of which only this many come
//   "fetchText<p>"  for phase p (1..3), this text in place of the block (a reply that is no block)
//   "voltThd", "currThd"   "FETC:VOLT:HARM:THD?", "FETC:CURR:HARM:THD?" ("1.20", "3.40")
#include "fakesource/fakesource.h"
#include "fakesource/handlers.h"
#include "fakesource/sampleblock.h"

#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

float RampSample(bool current, int phase, int i)
{
    const float v = float(1000 * phase + i);
    return current ? v / 4.0f : v;
}

void FetchArray(FakeSource& src, const ScpiCommand& c, bool current)
{
    if (const QString text = src.Value(QStringLiteral("fetchText") + QString::number(src.SelectedPhase())); !text.isEmpty()) {
        src.Reply(text);
        return;
    }
    const bool ascii = src.Value(QStringLiteral("ARRAY")).trimmed().toUpper().startsWith(QLatin1String("ASC"));
    int first = 0, blocks = 16;
    if (c.args.size() >= 2) {
        first = c.Arg(0).toInt();
        blocks = c.Arg(1).toInt();
    }
    int count = qBound(0, blocks, 16 - qBound(0, first, 16)) * 256;
    QString shortText = src.Value(QStringLiteral("fetchShort") + QString::number(src.SelectedPhase()));
    if (shortText.isEmpty()) shortText = src.Value(QStringLiteral("fetchShort"));
    if (!shortText.isEmpty()) count = qMin(count, shortText.toInt());
    int sent = count;
    const QString cutText = src.Value(QStringLiteral("fetchCut"));
    if (!cutText.isEmpty()) sent = qMin(count, cutText.toInt());
    std::vector<float> samples(size_t(qMax(0, sent)));
    for (int i = 0; i < sent; ++i) samples[size_t(i)] = RampSample(current, src.SelectedPhase(), first * 256 + i);
    src.Reply(EncodeSampleBlock(samples, ascii, count));
}

} // namespace

void RegisterCaptureHandlers(FakeSource& s)
{
    s.Register(QStringLiteral("SENSe:SWEep:TINTerval"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("SWE:TINT"), c.argText);
    });
    s.Register(QStringLiteral("SENSe:SWEep:TINTerval?"), [](FakeSource& src, const ScpiCommand&) {
        QString v = src.Value(QStringLiteral("sweTint"));
        if (v.isEmpty()) v = src.Value(QStringLiteral("SWE:TINT"), QStringLiteral("10.4"));
        if (v != QLatin1String("<none>")) src.Reply(v);
    });
    s.Register(QStringLiteral("SENSe:SWEep:OFFSet"), [](FakeSource& src, const ScpiCommand& c) {
        src.SetValue(QStringLiteral("SWE:OFFS"), c.argText);
    });
    s.Register(QStringLiteral("SENSe:SWEep:OFFSet?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("SWE:OFFS"), QStringLiteral("0")));
    });
    s.Register(QStringLiteral("FETCh:ARRay:VOLTage?"), [](FakeSource& src, const ScpiCommand& c) { FetchArray(src, c, false); });
    s.Register(QStringLiteral("FETCh:ARRay:CURRent?"), [](FakeSource& src, const ScpiCommand& c) { FetchArray(src, c, true); });
    s.Register(QStringLiteral("FETCh:VOLTage:HARMonic:THD?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("voltThd"), QStringLiteral("1.20")));
    });
    s.Register(QStringLiteral("FETCh:CURRent:HARMonic:THD?"), [](FakeSource& src, const ScpiCommand&) {
        src.Reply(src.Value(QStringLiteral("currThd"), QStringLiteral("3.40")));
    });
}

QByteArray EncodeSample(float value, bool hex)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (hex) return QByteArray::number(bits, 16).rightJustified(8, '0').toUpper();
    QByteArray raw(4, '\0');
    qToBigEndian(bits, raw.data());
    return raw;
}

QByteArray EncodeSampleBlock(std::span<const float> samples, bool hex, qsizetype declaredSamples)
{
    QByteArray data;
    for (float v : samples) data += EncodeSample(v, hex);
    const qsizetype count = (declaredSamples < 0 ? qsizetype(samples.size()) : declaredSamples) * (hex ? 8 : 4);
    const QByteArray length = QByteArray::number(count);
    return QByteArray("#") + QByteArray::number(length.size()) + length + data + '\n';
}
