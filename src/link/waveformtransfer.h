#pragma once
// Waveform data between the program and its instruments: the name rule of user waveforms, the
// decoding of one four-byte sample of an array reply, and the resampling of an oscilloscope trace.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>
#include <span>

#include "link/types.h"

// True when the first character of `name` is "A" to "Z"; otherwise a warning box says the transfer
// of `name` is cancelled, and the result is false (an empty name included).
bool CheckWaveName(const QString& name);

// One IEEE 754 single-precision sample, most significant byte first: four raw bytes, or (hex) eight
// hexadecimal digits in either case. 0 for a text too short, a non-hexadecimal digit, or an
// infinity / not-a-number pattern.
float DecodeSingle(QByteArrayView bytes, bool hex);
float DecodeSingle(const QString& text, bool hex);

// The byte samples of an oscilloscope's "WAVE:DATA? " reply: 2000 one-byte samples after a 10-byte
// preamble, resampled to 1024 points (1.0 = full scale) in 16 blocks of 125 samples, each sample
// continued along the slope from its predecessor (the one before the first is mid-scale). `progress`
// (when given) is called after each block with 6 x (block + 1) percent. nullopt when the reply holds
// fewer than 2010 bytes.
std::optional<std::array<float, kArbPoints>> ResampleScopeTrace(QByteArrayView reply,
                                                                 void (*progress)(int percent) = nullptr);
