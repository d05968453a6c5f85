#pragma once
// What the fuzz targets share: the libFuzzer entry point's signature, the input as Qt types, a file
// holding the input for parsers that read a path, and a quiet Qt application for parsers that need one.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {
inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}
// Latin-1, as the source's replies are read.
inline QString Latin1(const uint8_t* data, size_t size) { return QString::fromLatin1(Bytes(data, size)); }
// A file (the same one each call, in a private folder) holding `bytes`; its path.
QString WriteInputFile(const QByteArray& bytes, const QString& suffix);
// A Qt application (offscreen, messages silenced, message boxes answered) created on first use; each call
// forgets the message boxes shown since the last.
void EnsureApplication();
} // namespace fuzz
