#pragma once
// Reads a file someone else wrote (an operator's setup, a table, a template) without trusting it: only a
// regular file is opened (a FIFO or a device would block the window, a folder reads as nothing), and
// only up to a size that fits its format, so a huge file cannot take the machine's memory.
#include <QByteArray>
#include <QString>
#include <optional>

// Why ReadInputFile refused a file.
enum class InputFileFault { None, Missing, NotRegular, TooLarge, Unreadable };

// The whole content of `path` when it is a regular file of at most `maxBytes` bytes; otherwise nothing,
// with the reason in `fault` and the system's words ("No such file or directory", "Permission denied")
// or ours ("Not a regular file", "File too large") in `why` (either may be null).
std::optional<QByteArray> ReadInputFile(const QString& path, qint64 maxBytes, InputFileFault* fault = nullptr,
                                        QString* why = nullptr);

// Whether `path` names a regular file (after links) of at most `maxBytes` bytes: the check for readers
// that open the file themselves.
bool IsReadableInputFile(const QString& path, qint64 maxBytes);

// A reader's refusal and the file it concerns, for the operator's box: `why`, a line break, and "File: "
// with the path as the system writes it.
QString WithFileName(const QString& why, const QString& path);

// Size bounds of the formats: generous for what the program writes, far below what would hurt.
inline constexpr qint64 kSmallTextFileMax = 1 << 20;     // setup, settings, user data, macro, list files
inline constexpr qint64 kDataFileMax = 16 << 20;         // grids, waveform and calibration data, reports read back
