#pragma once
// The standard data log file: two header lines (the opening time with the comment, the column names),
// then one record line per measurement pass. UTF-8, lines ended by CR LF, each line flushed as written.
// The measurement window and the transient editor open it the same way.
#include "core/types.h"
#include "link/reading.h"

#include <QChar>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <array>

// Which phases and readouts a pass takes: the boxes that are ticked and enabled. Readouts 0..8 are the
// per-phase values, 9..11 the line-to-line voltages Vac, Vab, Vbc.
struct MeasSelection {
    std::array<bool, 3> phase{};
    std::array<bool, 12> readout{};
};

// A reading not taken shows kReadingNotTaken (link/reading.h); its field in a log record is left empty.

// The column names of the readouts, in readout order (each followed by the phase letter and "]").
inline constexpr const char* kLogReadoutNames[9] = {
    "Vrms (V) [Ph", "Irms (A) [Ph", "PHS (\u00b0) [Ph", "PWR (KW) [Ph", "APP PWR (KVA) [Ph",
    "PF [Ph",       "Ipk (A) [Ph",  "CF [Ph",           "DCofs [Ph",
};

// Line 1: "#yyyy-mm-dd hh:mm:ss#" and the comment between double quotes (a quote inside it doubled),
// joined by a comma.
QString LogHeaderLine1(const QDateTime& opened, const QString& comment);
// Line 2: the column names, each between double quotes, joined by `separator`. `phaseAngleName`, when
// given, names the phase-angle columns in place of kLogReadoutNames[2] (the transient editor's log).
QString LogHeaderLine2(const MeasSelection& selection, int asciiStamp, bool lineVoltage, QChar separator,
                       const QString& phaseAngleName = {});
// Days since 30 December 1899 with the time of day as the fraction.
double SerialDayNumber(const QDateTime& when);
// A record's time stamp: "mm-dd-yyyy", the separator and "hh:mm:ss" when `asciiStamp` is not 0, else the
// serial day number with five decimals (point notation).
QString LogTimeStamp(const QDateTime& when, int asciiStamp, QChar separator);
// The separator of the log files (the character whose code gLogSeparator holds).
QChar LogSeparator();

class DataLogFile {
public:
    DataLogFile() = default;
    ~DataLogFile() { Close(); }
    DataLogFile(const DataLogFile&) = delete;
    DataLogFile& operator=(const DataLogFile&) = delete;

    // Opens `settings.FileName`: for append when AppendMode is not 0 (nothing written), else emptied and
    // given the two header lines. False with a message naming the file when it cannot be opened or the
    // header cannot be written.
    bool Open(const LogSettings& settings, const MeasSelection& selection, bool lineVoltage,
              const QDateTime& now, QString* error, const QString& phaseAngleName = {});
    // The same with a column-name line of the caller's (the harmonic log).
    bool Open(const LogSettings& settings, const QString& headerLine2, const QDateTime& now, QString* error);
    // Writes one line and flushes it. False with a message when the line could not be written.
    bool WriteLine(const QString& line, QString* error);
    void Close();
    bool IsOpen() const { return mFile.isOpen(); }
    QString FileName() const { return mFile.fileName(); }
    // The system's text for the last failure of the file.
    QString ErrorString() const { return mFile.errorString(); }

private:
    QFile mFile;
};

// The message of a log file that cannot be opened.
QString LogOpenFailedText(const QString& fileName);
// The message of a log file that could not be written, a sentence naming the system's cause ("Error writing
// to data log file "<file>": No space left on device.").
QString LogWriteFailedText(const QString& fileName, const QString& cause);
