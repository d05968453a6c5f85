#pragma once
// The calibration data file (".cal"): a report people read and the program loads again. Latin-1 text
// (the degree sign one byte), CR LF line ends, TAB between label and values.
#include "calibration/calcoefficients.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The file's bytes for `set` saved under `path` at `when`.
QByteArray CalReportText(const CalCoefficientSet& set, const QString& path, const QDateTime& when);

// Writes the file atomically (a failed write leaves any earlier file whole). Returns false and the
// reason in `error` when it could not be written.
bool WriteCalReport(const CalCoefficientSet& set, const QString& path, QString* error = nullptr,
                    const QDateTime& when = QDateTime::currentDateTime());

// The pieces the printed report shares with the file: the installed option codes ("SCPI, MODE, -411"
// or "SCPI,MODE,-ADV"), the four configuration lines, and a coefficient row's label (output or
// measurement row n of the dialect's table).
QString CalInstalledOptions(bool newer);
QStringList CalConfigurationLines(bool newer);
QString CalRowLabel(CalDialect dialect, bool measurement, int n);
// The phase letters of both, and one coefficient's text: element `index` of array `array`.
inline const char* const kCalPhaseLetters[] = {"A", "B", "C"};
QString CalCell(const CalCoefficientSet& set, const char* array, int index);

// How a load ended.
enum class CalLoadResult { Loaded, Declined, Unreadable };

// Fills `set` from the file at `path`: a differing model or serial number is asked about first (No
// declines). The cells change only when the whole expected content was read; otherwise `set` stays as
// it was.
CalLoadResult LoadCalFile(CalCoefficientSet& set, const QString& path);
