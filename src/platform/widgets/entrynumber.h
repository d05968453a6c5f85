#pragma once
// Reading a number the operator typed into an entry box or a grid cell: one rule, in every locale.
// Files and the source's replies have rules of their own (platform/system/leadingnumber.h: a point, always).
#include <QChar>
#include <QString>

// Reads `text` as a number typed by the operator, with `decimal` as the entry's decimal mark (the
// locale's, or the one a grid shows). The other mark (a comma where `decimal` is a point, else a point)
// stands for it where the text holds no `decimal` and exactly one other mark, unless that mark is
// followed by exactly three digits and nothing more ("1.000" under a comma, "1,000" under a point: one,
// or a thousand written with a grouping mark?), which is refused. A grouping mark is never skipped: a
// text holding both marks, or two of either, is refused.
// Besides the mark: blanks around the number, an optional sign ("-", "+" or the locale's own), digits and
// an optional exponent ("e" or "E", an optional sign, digits). Anything else, a text without digits and
// a value beyond the double range are refused: false, and `value` 0.
bool ReadEntryNumber(const QString& text, QChar decimal, double& value);
// The same with the decimal mark of the locale in force.
bool ReadEntryNumber(const QString& text, double& value);

// Why the entry rule refuses `text` under `decimal`, as a sentence naming the text (empty when it reads):
// - a text with two marks: `"5,0.5" holds more than one "," or ".": type the number with one decimal mark
//   (",") and no grouping mark.`;
// - the ambiguous form: `"1.000" may be meant as 1,000 or as 1000: type it as one of these.`;
// - anything else: `"abc" is not a number.`
QString EntryNumberRefusal(const QString& text, QChar decimal);

// What an entry box or a grid cell says of an entry it refuses (it keeps its value).
inline constexpr const char* kEntryRefusedText = "User data entry out of range or invalid.\r\nNo change in settings made.";

// The decimal mark of the locale in force: the first character of its decimal symbol ("." when it
// gives none).
QChar LocaleDecimalMark();
