#pragma once
// The error every procedure raises inside and catches at its handler boundary: a number, a description
// and the source that raised it (the three things the program's error messages show).
#include <QString>
#include <stdexcept>

class ProgramError : public std::runtime_error {
public:
    ProgramError(int number, const QString& description, const QString& source = {})
        : std::runtime_error(description.toStdString()), mNumber(number), mDescription(description),
          mSource(source)
    {
    }
    int Number() const { return mNumber; }
    const QString& Description() const { return mDescription; }
    const QString& Source() const { return mSource; }

private:
    int mNumber;
    QString mDescription;
    QString mSource;
};

// Error numbers the program raises itself.
enum ProgramErrorNumber : int {
    ErrDeviceUnavailable = 68,   // a serial port that is in use or absent
    ErrLanTimeout = 999,         // no (complete) data within the LAN time-out
    ErrCancel = 32755,           // a cancelled file dialog
};
