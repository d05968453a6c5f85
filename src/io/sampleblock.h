#pragma once
// The samples of a definite-length block reply (a waveform fetch), read in the link: one sample by the one
// rule of a reading, a block by its header. No caller above the link sees a block's bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

// One IEEE 754 single-precision number, most significant byte first: four raw bytes, or (hex) eight
// hexadecimal digits in either case. nullopt for a text too short, a non-hexadecimal digit, or an
// infinity / not-a-number pattern (the source never sends one).
std::optional<float> DecodeSingleBits(QByteArrayView bytes, bool hex);
// The same as a sample: also nullopt for a number that is no reading (IsReadingValue: SCPI's 9.91E37 "not
// a number", its infinities and anything of their magnitude).
std::optional<float> TryDecodeSingle(QByteArrayView bytes, bool hex);

// Bytes of a whole reply: header ("#" digit count) and data for `samples` samples of `bytesPerSample`.
qsizetype BlockReplyLength(int samples, int bytesPerSample);

enum class BlockStatus { NotBlock, Short, Unreadable, Whole };
struct DecodedBlock {
    BlockStatus status = BlockStatus::NotBlock;
    std::vector<float> samples;   // `count` samples when whole
    float max = -32000, min = 32000;
    qsizetype available = 0;      // samples the block holds from the first one asked for
    int unreadable = -1;          // Unreadable: the first sample asked for that is no number (0 the first)
    QByteArray unreadableBytes;   // and its bytes
};
// Decodes `count` samples from sample `first` on out of a definite-length block reply: "#", a digit n, n
// digits giving the byte count, then samples of 4 bytes (or 8 hexadecimal digits with `hex`). The block
// is read by its header: a block holding fewer samples than asked (by its count or by the bytes that
// came) is Short; one in which a sample asked for is no number as TryDecodeSingle reads it (a byte that
// is no hexadecimal digit, an infinity or not-a-number) is Unreadable and gives no samples.
DecodedBlock DecodeSampleBlock(QByteArrayView reply, bool hex, int first, int count);
// What an Unreadable block is told by: "sample 3 of 2048 is no number (\"3F8000G0\")", the bytes that are
// no printable character written "\xNN".
QString UnreadableSampleText(const DecodedBlock& block, int count);
