#pragma once
// The program's small file services: the program folder, file and folder checks, the summary
// configuration file of the installed test library, and the high-frequency output correction factors
// "HFVolt_CalFactors.ini".
#include "platform/system/programfolder.h"

#include <QString>

// True when `path` names at least one plain file (a name with "*" or "?" matches as a pattern);
// folders, hidden files and any failure give false.
bool FileExists(const QString& path);
// Creates the folder when it does not exist (one level: the parent must exist). False on failure.
bool EnsureFolder(const QString& path);

// Reads "File_HashCode" of section "General" of the summary configuration file into gTestLibraryId
// and sets gTestLibraryDate.
void ReadSummaryFileInfo(const QString& path);

// The correction-factor file beside the program.
QString HFVoltCalFactorsPath();
// Reads gHFVoltCorr for phases 1 to 3 (sections "Voltage1".."Voltage3", keys "VF500".."VF800"; the
// spelling "1Voltage" / "500VF" is read too). A missing key reads as 1.0; a key that is present but
// empty or not a number also reads as 1.0, and the status bar says which keys were replaced.
void ReadHFVoltCalFactors(const QString& path = HFVoltCalFactorsPath());
// Writes gHFVoltCorr for phases 1 to 3 ("#0.0000", point decimal) and the calibration record;
// every other entry of the file stays. Returns false (with `error`) when the file cannot be written.
bool SaveHFVoltCalFactors(const QString& path = HFVoltCalFactorsPath(), QString* error = nullptr);
