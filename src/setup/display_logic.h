#pragma once
// The front-panel display text: the SCPI string quoting of the lines sent and read back, the commands
// of the display window, and the display-text file (one display line per text line).
#include "io/queryanswer.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

inline constexpr int kDisplayLines = 8;
inline constexpr int kDisplayLineLength = 40;
using DisplayText = std::array<QString, kDisplayLines>;

// `text` as a SCPI string: in double quotes, every double quote inside doubled.
QString QuoteScpiString(const QString& text);
// A reply holding a SCPI string: its enclosing double quotes removed and the doubled ones inside made
// single again. A reply without enclosing quotes comes back as it is.
QString UnquoteScpiString(const QString& reply);

// `line` padded on the right with blanks to exactly 40 characters (a longer line is cut to 40).
QString PadDisplayLine(const QString& line);
// The command that writes display line `row` (1..8) with `line`: its position, then the line padded to
// 40 characters as a SCPI string.
QString DisplayLineCommand(int row, const QString& line);
// The position command that precedes the read-back of line `row` (1..8).
QString DisplayLocateCommand(int row);
// The text a read-back of a display line puts in its box: the reply (the source's text, as it came) unquoted
// and cut to 40 characters; nothing when the reply is empty or none came (the box keeps its text).
std::optional<QString> DisplayLineFromReply(const QString& reply);

// The display state command for option button `index` (0 off, 1 on), and the button a reply to
// "disp:wind:stat?" selects.
QString DisplayStateCommand(int index);
int DisplayStateFromReply(const StateReply& reply);
// The display mode command for option button `index` (0 normal, 1 user text, 2 measurement), and the
// button a reply to "disp:mode?" selects.
QString DisplayModeCommand(int index);
int DisplayModeFromReply(const StateReply& reply);

// The path a file dialog's answer names: ".txt" appended when the file name holds no ".".
QString WithTextExtension(const QString& path);

// Reads a display-text file into `boxes`: each non-empty line, cut to 40 characters, fills the next box
// from the first; empty lines take no box; lines after the eighth non-empty one are ignored; boxes after
// the last one filled keep their text. UTF-8 (a file that is not valid UTF-8 is read in Latin-1); lines
// end with LF or CR LF. Returns false (with `error`) when the file cannot be read; `boxes` is then left
// as it was.
bool ReadDisplayFile(const QString& path, DisplayText& boxes, QString* error = nullptr);
// The file's bytes for `boxes`: each non-empty box as one UTF-8 line ended by CR LF; empty boxes are
// left out.
QByteArray DisplayFileBytes(const DisplayText& boxes);
// Writes the file atomically (a failure leaves an existing file as it was). Returns false with `error`.
bool WriteDisplayFile(const QString& path, const DisplayText& boxes, QString* error = nullptr);
