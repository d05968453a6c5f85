#pragma once
// Sample arrays as the source sends them: a definite-length block ("#", a digit n, n digits of byte count,
// the data, a line feed) of IEEE 754 single-precision samples, most significant byte first: 4 raw bytes
// a sample, or 8 hexadecimal digits with `hex`.
#include <QByteArray>
#include <span>

// One sample's bytes.
QByteArray EncodeSample(float value, bool hex);
// The whole block; its count announces `declaredSamples` samples (the samples given when negative).
QByteArray EncodeSampleBlock(std::span<const float> samples, bool hex, qsizetype declaredSamples = -1);
