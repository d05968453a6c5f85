#pragma once
// Reading the number a text begins with, as numbers in files and in the source's replies are written:
// a point is the only decimal separator, whatever the locale.
#include <QString>

// The value of the number at the start of `text`: blanks, tabs and line breaks are skipped wherever
// they stand ("1.0 12" reads as 1.012), then an optional sign, digits, at most one point with digits,
// and an optional exponent ("E" or "D", optional sign, digits). The scan stops at the first other
// character; a text that does not begin with a number gives 0, and so does a value out of range.
// When `hasDigits` is given it says whether the text began with at least one digit.
double LeadingNumber(const QString& text, bool* hasDigits = nullptr);

// True when the whole text (blanks skipped as above) is one number in point notation: "0.98", " 1.0 ",
// "-2e3"; false for "", "abc", "0,98", "1.5V".
bool IsPointNumber(const QString& text);
// The same; when true, `value` gets the number (as LeadingNumber reads it).
bool IsPointNumber(const QString& text, double* value);
// The whole text one number in point notation as IsPointNumber takes it, read also when it is beyond the
// range of a double: one too large gives an infinity of its sign ("1e400"), one too small a zero of its
// sign ("1e-400"). False for a text that is no number.
bool ReadPointNumber(const QString& text, double* value);
// The number at the start of `text` as LeadingNumber scans it, read as ReadPointNumber reads one beyond a
// double's range. False when the text does not begin with a number.
bool ReadLeadingNumber(const QString& text, double* value);

// The integer a text begins with, as INI integer keys are read: leading blanks skipped, an optional
// sign, decimal digits up to the first other character ("12.7" reads 12, "x" reads 0). Values beyond
// the 32-bit range saturate. `hasDigits` as above.
int LeadingInteger(const QString& text, bool* hasDigits = nullptr);
// True when the whole text is one integer as LeadingInteger reads it: blanks around it, an optional sign
// and digits, nothing else ("12", " -3 "; not "", "12.7", "1e3", "5;x").
bool IsIntegerText(const QString& text);
