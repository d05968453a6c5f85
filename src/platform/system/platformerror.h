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

// The cancel error of a dialog the program did not open (platform/events/modalguard.h: it would have stood on a
// run's wait): the operator has been told why, and chose nothing. A caller ends as on a Cancel, and shows
// nothing of it even where it shows the text of an operator's own Cancel.
class DialogRefusedError : public PlatformError {
public:
    DialogRefusedError() : PlatformError(32755, QStringLiteral("Cancel was selected.")) {}
};

// Whether `e` is a refused dialog's cancel (DialogRefusedError).
inline bool IsDialogRefused(const std::exception& e) { return dynamic_cast<const DialogRefusedError*>(&e) != nullptr; }
