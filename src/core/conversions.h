#pragma once
// Numbers between the source and the operator. Every number that goes into a command or a file is
// written by FormatNumber with a point; texts typed by the operator are read by ToSingle / ToDouble /
// TryParseSingle, one rule in every locale, which never fail (0, or false). Numbers shown to the operator
// use the locale's decimal character (FormatDisplay, ToLocaleDecimal).
#include "platform/system/leadingnumber.h"   // LeadingNumber: the point-decimal read of files and replies

#include <QString>
#include <concepts>
#include <optional>
#include <cstdint>
#include <span>

// The masks in use. A mask holds "0" (a digit always shown), "#" (a digit shown only when
// significant) and at most one "."; no grouping, sign, exponent or literal text. "##0.0" is the most
// common; phase numbers use "0", waveform points "0.0###", correction factors "#0.0000", list dwell
// times "#0.00000".
inline constexpr const char* kNumberMasks[] = {
    "0", "#0", "##0", "###0",
    "##0.0", "#0.0", "###0.0", "0.0",
    "##0.00", "###0.00", "#0.00", "0.00",
    "##0.000", "###0.000", "#0.000", "0.000",
    "##0.0#", "###0.0#", "##0.0##", "###0.0##", "0.0###",
    "#0.0000", "###0.0000", "####0.0000", "#0.00000",
};
// Whether `mask` is made only of "0", "#" and at most one ".".
bool IsNumberMask(const QString& mask);

// How the screen shows a value that is no number (not finite), as it shows a reading not taken.
inline constexpr const char* kNoNumberShown = "n/a";

// `value` formatted with `mask`, always with "." as the decimal separator: rounded to the mask's
// decimals with halves away from zero, trailing optional ("#") decimals dropped, every integer digit
// shown, "-" before a negative value (not before a value that rounds to zero). A float is rounded by
// its own shortest decimal form (0.15f gives "0.2" with "0.0"), a double by its 15 significant digits.
// A value that is not finite has no text: the empty text (a record's empty field), never a 0. A command
// or a file value is never built from one: its caller refuses it, naming the value.
QString FormatNumber(double value, const QString& mask);
QString FormatNumber(float value, const QString& mask);
template <std::integral T> QString FormatNumber(T value, const QString& mask)
{
    return FormatNumber(double(value), mask);
}
// The same with the locale's decimal character, for numbers shown to the operator; a value that is not
// finite shows kNoNumberShown.
QString FormatDisplay(double value, const QString& mask);
QString FormatDisplay(float value, const QString& mask);
template <std::integral T> QString FormatDisplay(T value, const QString& mask)
{
    return FormatDisplay(double(value), mask);
}

// Numbers the operator typed, in every locale (ReadEntryNumber, platform/widgets/entrynumber.h): the locale's
// decimal mark, or the other mark ("." under a comma locale, "," under a point locale) standing alone
// and not followed by exactly three digits and nothing more; never a grouping mark ("1.000,5", "5,0.5",
// "1.000" under a comma locale and "1,000" under a point locale are no numbers). Blanks around the
// number, an optional sign and an optional exponent. Anything else, an empty text, or a value out of the
// type's range is a failure: 0 (and false).
float ToSingle(const QString& text);
double ToDouble(const QString& text);
bool TryParseSingle(const QString& text, float& value);
bool TryParseDouble(const QString& text, double& value);

// A number in a reply of the source: the one rule that decides whether a reply, or one field of a
// comma-separated reply, is a reading. Every reply read as a measured value, a setting read back, a model
// limit or a list value goes through it; the leading-number reads (LeadingNumber) are for files and typed
// entries alone. SCPI writes a point whatever the operator's locale, so replies are never read by the
// locale's rules (a German locale would read "230.5" as 2305). Two halves:
//  - the text check (IsReplyNumberText): one number as SCPI's numeric responses write it, an optional
//    sign, digits with an optional point and fraction, an optional exponent ("E", optional sign, digits),
//    with blanks and the line end around it and nothing else: no blank inside ("5 5"), nothing after
//    ("12abc", "1.#INF"), no other notation ("0x1A", "NAN", "INF");
//  - the value check (IsReadingValue): finite, and below SCPI's codes for a value the source does not
//    have, 9.91E37 ("not a number"), 9.9E37 and -9.9E37 (the infinities); no reading comes near them, so a
//    value of that magnitude or beyond is none. Every type a reading is stored in holds that range (a
//    single up to 3.4E38); a whole number stored in an int has its own bound (ReplyWholeReading). The
//    waveform block decoders call it for each sample.
// A value too small for a single is a reading of 0 ("1e-308").
inline constexpr double kNoReadingMagnitude = 9.9e37;
bool IsReadingValue(double value);
// Whether `text` is one number as a reply writes it; when true, `value` (may be null) gets it, an infinity
// of its sign when beyond a double's range ("1e400": no reading by the value check).
bool IsReplyNumberText(QStringView text, double* value = nullptr);
// The reading a reply (or one field of it) is: the text check and the value check; nothing otherwise.
std::optional<double> ReplyReading(QStringView reply);
// The same as a single: false (and 0) for a reply that is no reading.
bool TryReplySingle(const QString& reply, float& value);
// The same, 0 for a reply that is no reading.
float ReplySingle(const QString& reply);
// The reading of field `index` (from 0) of a comma-separated reply ("16,1000": field 1 is 1000); nothing
// when the reply has no such field or that field is no reading.
std::optional<double> ReplyFieldReading(QStringView reply, qsizetype index);
// The reading a reply's field begins with, for a field whose rule reads its leading number: the number at its
// start as LeadingNumber scans it, a unit or text after it aside ("150V", "150 V": 150), and the value check;
// nothing when it begins with no digit ("abc", "V") or that number is no reading (a SCPI code: "9.91E37V").
std::optional<double> ReplyLeadingReading(QStringView reply);
// A reading that is a whole number of an int setting (a count, an index, a state): rounded half to even,
// nothing when it is no reading or beyond an int.
std::optional<int> ReplyWholeReading(QStringView reply);
// What a value that is no reading stands for: "not a number" (9.91E37, or NaN), "infinity" (9.9E37), "minus
// infinity" (-9.9E37), "beyond the range of a reading" (any other); empty for a reading.
QString NoReadingMeaning(double value);
// The same for a reply: the meaning of the number it is when that is no reading; empty for a reply that is
// a reading or no number at all.
QString ReplyNoReadingMeaning(const QString& reply);
// A reply as a note quotes it: blanks around it taken off, cut to kReplyQuoteLength characters ("..."
// added), so no note grows with a reply's length; a control character drawn as an escape ("\0" for a NUL,
// "\r", "\n", "\t", else "\xNN", each at most four characters), in the text and in any name read from it alike.
inline constexpr qsizetype kReplyQuoteLength = 40;
QString QuotedReply(const QString& reply);

// The locale's decimal symbol (one character; "." when the locale gives none).
QString GetLocaleDecimal();
// The character code of the decimal character of formatted numbers in the present locale (46 = ".");
// the start-up stores it in gDecimalChar.
int16_t DetectDecimalChar();
// Every "." of `text` replaced by the locale's decimal symbol (unchanged when that is ".").
QString ToLocaleDecimal(const QString& text);
// Every "," replaced by ".".
QString CommaToPoint(const QString& text);

// Locale information items (the values of the classic locale query).
constexpr int32_t LOCALE_USER_DEFAULT = 0x0400;
constexpr int32_t LOCALE_SCOUNTRY = 0x0006;
constexpr int32_t LOCALE_SDECIMAL = 0x000E;
constexpr int32_t LOCALE_STHOUSAND = 0x000F;
constexpr int32_t LOCALE_SENGCOUNTRY = 0x1002;
// The locale information item as text: the country name (SCOUNTRY, SENGCOUNTRY), the decimal or
// grouping symbol. Only the user default locale is known; anything else gives the empty text.
QString GetLocaleText(int32_t locale, int32_t type);

// The file name of a path: the part after the last "/" or "\" (the empty text when the path ends
// with one, the whole text when it has none).
QString FileNameOfPath(const QString& path);

// `text` between double quotes, each double quote inside it doubled: a quoted SCPI string, and a quoted
// field a CSV reader takes whole.
QString DoubleQuotedText(const QString& text);

// Whether texts would need a double-byte code page. Texts are Unicode and binary replies are bytes
// here, so no transfer depends on a code page: always false.
bool IsDoubleByteSystem();

// Root-mean-square value of values[0..n], each multiplied by `scale` (sums in double precision).
// n below 0, or beyond the array, is limited to the array (an empty range gives 0).
float RmsOfArray(float scale, int n, std::span<const float> values);
