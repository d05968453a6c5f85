#pragma once
// Writes an operator's file so that a crash or a full disk never leaves a half-written file in place
// of a good one: the data goes to a temporary beside the target, which replaces the target only when
// everything was written.
#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// Returns true on success; on failure the old file is untouched and `error` (when given) says why.
// A symbolic link at `path` is followed (the file it names is replaced) unless `replaceLink`: then the
// link itself is replaced, as suits a scratch file of the program's own in a folder others may write.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                         bool replaceLink = false);

// The same for data written as it is made: `write` writes the file's bytes into the device it is given and
// answers false when it could not. On failure `error` says why (the device's own error where it has one).
bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice& out)>& write, QString* error = nullptr,
                         bool replaceLink = false);
