#include "io/sampleblock.h"

#include "core/conversions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

std::optional<float> DecodeSingleBits(QByteArrayView bytes, bool hex)
{
    uint8_t b[4];
    if (hex) {
        if (bytes.size() < 8) return std::nullopt;
        for (int i = 0; i < 4; ++i) {
            const int hi = HexDigit(bytes[2 * i]), lo = HexDigit(bytes[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            b[i] = uint8_t(hi * 16 + lo);
        }
    } else {
        if (bytes.size() < 4) return std::nullopt;
        for (int i = 0; i < 4; ++i) b[i] = uint8_t(bytes[i]);
    }
    const uint32_t bits = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    if (((bits >> 23) & 0xFF) == 0xFF) return std::nullopt;   // infinity or not-a-number: never sent by the source
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<float> TryDecodeSingle(QByteArrayView bytes, bool hex)
{
    // A sample is a reading by the one rule's value check: SCPI's codes (9.91E37) are no samples.
    const std::optional<float> value = DecodeSingleBits(bytes, hex);
    if (!value || !IsReadingValue(double(*value))) return std::nullopt;
    return value;
}

qsizetype BlockReplyLength(int samples, int bytesPerSample)
{
    const qsizetype data = qsizetype(samples) * bytesPerSample;
    return data + 2 + QString::number(data).size();
}

DecodedBlock DecodeSampleBlock(QByteArrayView reply, bool hex, int first, int count)
{
    DecodedBlock out;
    if (reply.size() < 2 || reply[0] != '#' || reply[1] < '1' || reply[1] > '9') return out;
    const int digits = reply[1] - '0';
    const int k = hex ? 8 : 4;
    qsizetype declared = 0;
    bool ok = reply.size() >= 2 + digits;
    if (ok) {
        // The count is digits only: a header that gives anything else (a sign, a blank) is no block header.
        const QByteArray countText = reply.sliced(2, digits).toByteArray();
        ok = std::all_of(countText.begin(), countText.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (ok) declared = countText.toLongLong(&ok);
    }
    if (!ok) return out;
    const qsizetype start = 2 + digits;
    // What the block holds: its count, as far as the bytes came.
    const qsizetype held = std::min<qsizetype>(declared, reply.size() - start) / k;
    out.available = std::max<qsizetype>(0, held - first);
    if (out.available < count) {
        out.status = BlockStatus::Short;
        return out;
    }
    out.samples.resize(size_t(count));
    qsizetype p = start + qsizetype(first) * k;
    for (int i = 0; i < count; ++i, p += k) {
        // A field that is no number is no sample: the block gives none (never a 0 in its place).
        const std::optional<float> v = TryDecodeSingle(reply.sliced(p, k), hex);
        if (!v) {
            out.status = BlockStatus::Unreadable;
            out.samples.clear();
            out.max = -32000;
            out.min = 32000;
            out.unreadable = i;
            out.unreadableBytes = reply.sliced(p, k).toByteArray();
            return out;
        }
        out.samples[size_t(i)] = *v;
        if (*v < out.min) out.min = *v;
        if (*v > out.max) out.max = *v;
    }
    out.status = BlockStatus::Whole;
    return out;
}

QString UnreadableSampleText(const DecodedBlock& block, int count)
{
    QString shown;
    for (const char c : block.unreadableBytes) {
        const auto u = uchar(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') shown += QLatin1Char(c);
        else shown += QStringLiteral("\\x") + QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
    }
    // A number that is no reading is named by its value and what it stands for.
    const bool hex = block.unreadableBytes.size() == 8;
    if (const std::optional<float> v = DecodeSingleBits(QByteArrayView(block.unreadableBytes), hex))
        return QStringLiteral("sample %1 of %2 is no reading (%3, %4)")
            .arg(block.unreadable + 1)
            .arg(count)
            .arg(QString::number(double(*v), 'g', 7), NoReadingMeaning(double(*v)));
    return QStringLiteral("sample %1 of %2 is no number (\"%3\")").arg(block.unreadable + 1).arg(count).arg(shown);
}
