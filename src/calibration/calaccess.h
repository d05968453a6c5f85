#pragma once
// Calibration access: the source's calibration lock and the commands that open it, commit new
// coefficients to non-volatile memory, lock it again and reset the source. Every calibration window
// builds its sequence from these; none asks the source whether calibration is locked: an unlock's
// success is judged by the error queue alone.
#include <QList>
#include <QString>

// The source's calibration access code (four digits), always sent between double quotes.
inline constexpr const char* kCalAccessCode = "5174";

// "cal:pass \"5174\"" (new command syntax) or "CAL:PASS \"5174\"" (old syntax).
QString CalUnlockCommand(bool oldSyntax = false);
// The lock: the unlock with the unquoted number 0.
inline constexpr const char* kCalLockCommand = "cal:pass 0";
// The commit to non-volatile memory: "cal:save" (new syntax) or "CAL:SAVE" (old syntax).
QString CalSaveCommand(bool oldSyntax = false);
// The reset that ends a stepping calibration: "*rst" (new syntax) or "*RST" (old syntax).
QString CalResetCommand(bool oldSyntax = false);
// The limit-access exchange of the report windows: opens the unit's limits for a coefficient write-back,
// "cal:lim:pass \"5174\"" (old syntax in upper case).
QString LimitAccessCommand(bool oldSyntax = false);

// What the report windows say when an unlock was refused.
inline constexpr const char* kCalUnlockFailed = "Failed to unlock power source calibration. Operation aborted.";

// The units whose coefficients a report window writes back: offset 0, and on a multi-unit system also
// 1 and 2 (split-phase or not).
QList<int> CalibrationUnits();

// Opens the calibration of the unit at address offset `unit` for a write-back: the limit-access
// exchange, 50 ms, the calibration unlock, 50 ms; both as plain sends. Reads no error queue.
void UnlockCalibration(int unit, bool oldSyntax = false);
// Unlocks every unit of CalibrationUnits(), waits `settleSeconds` (0: no wait) and reads the error queue
// once. Returns the errors the source reported ("" when the unlock was taken; always "" in simulation).
QString UnlockCalibrationUnits(bool oldSyntax, float settleSeconds);

// Opens the first unit's calibration as the output calibration window does at loading: the unlock as a
// plain send, then the error queue. Returns the errors ("" when the unlock was taken).
QString UnlockFirstUnit();

// Ends the output calibration window's session: when `changed`, asks (Yes/No, No the default) whether
// to save the new coefficients; on Yes sends "cal:save" and waits 300 ms while calibration is still
// open; then locks calibration ("cal:pass 0") whatever the answer. Returns whether "cal:save" was sent.
bool CommitAndLock(bool changed);
// The texts of the save question (two lines, CR LF).
QString SaveQuestionText();
