#pragma once
// Prefix conversion of a reply text to a number: the number at the start of the text, with a point as
// decimal separator whatever the locale, read as far as it goes; 0 when the text does not start with one.
#include <QString>

// Leading blanks (and tabs, line feeds, carriage returns) are skipped; then an optional sign, digits, an
// optional "." with digits and an optional exponent ("E" or "D", optional sign, digits) are read.
double LeadingNumber(const QString& text);

// As LeadingNumber, but blanks, tabs and line feeds are ignored wherever they stand ("1 2.5" gives 12.5),
// the way firmware revision texts are read.
double LeadingNumberIgnoringBlanks(const QString& text);

// Nearest integer, halves to the even one (the conversion of a number to a 16-bit integer).
int RoundHalfEven(double value);
