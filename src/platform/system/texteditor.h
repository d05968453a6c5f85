#pragma once
// Opens a file for editing in the desktop's text editor, whatever its name or content: the editor the
// desktop associates with plain text is started with the file as its argument. The file is never handed
// to the desktop's opener, which would run a script or start the program a launcher file names.
#include <QString>
#include <QStringList>

// The program and arguments of a desktop entry's "Exec" line that opens `path`: the field codes %f %F %u
// %U become the path (appended when the line has none), the others are dropped. Empty for an empty line.
QStringList EditorCommandLine(const QString& exec, const QString& path);

// Starts the text editor on `path`. False (and the reason in `error`) when no text editor was found or
// it could not be started.
bool OpenInTextEditor(const QString& path, QString* error = nullptr);
