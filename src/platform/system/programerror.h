#pragma once
// The error the procedures raise inside and catch at their handler boundary: a number, a description
// and the source that raised it (the three things the program's error messages show). It is a
// PlatformError, so a handler that catches those catches these too.
#include "platform/system/platformerror.h"

#include <QString>

class ProgramError : public PlatformError {
public:
    ProgramError(int number, const QString& description, const QString& source = {})
        : PlatformError(number, description), mSource(source)
    {
    }
    int Number() const { return number(); }
    QString Description() const { return text(); }
    const QString& Source() const { return mSource; }

private:
    QString mSource;
};

// Error numbers the program raises itself.
enum ProgramErrorNumber : int {
    ErrDeviceUnavailable = 68,   // a serial port that is in use or absent
    ErrLanTimeout = 999,         // no (complete) data within the LAN time-out
    ErrReplyTooLong = 1000,      // a reply longer than any the source sends (a broken or hostile peer)
    ErrCancel = 32755,           // a cancelled file dialog
};
