#pragma once
// The failure the platform controls raise (printer, document writer): a number the callers can test, as
// the windows' error handlers do (32755 a cancelled dialog), and the text they show.
#include <QString>
#include <stdexcept>

// Error numbers the callers look at.
constexpr int kPrinterError = 482;        // no printer, or the printer failed
constexpr int kBookmarkMissingError = 5101; // the document has no bookmark of that name
constexpr int kDocumentError = 5151;       // a document could not be opened, read or written

class PlatformError : public std::runtime_error {
public:
    PlatformError(int number, const QString& text) : std::runtime_error(text.toStdString()), mNumber(number), mText(text) {}
    int number() const { return mNumber; }
    QString text() const { return mText; }
private:
    int mNumber;
    QString mText;
};
