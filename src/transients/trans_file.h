#pragma once
// Transient list files (".tls", and the default list ".dtl" beside the program): the window's whole
// content as lines of comma-delimited records ended by CR LF.
//
//   1      the comment, plain text, commas written as points
//   2      absolute flag (-1 "Absolute", 0 "Relative (%)"), "V_nom" text, "F_nom" text
//   3      "Time in Cycles" (1 or 0)
//   4      flag word: bit 0 "Use Steady State", bits 1..3 phases A..C
//   5..10  run mode (0 continuous, 1 run), run count, trigger source (0 immediate, 1 external, 2 GPIB GET),
//          step auto (-1/0), step once (-1/0), popup when done (1/0)
//   11..   one row each, seven quoted texts: the grid's columns 1..7, column 6 the waveform selection index
// Older files carry no lines 5..10: their line 5 is already a row (it holds a double quote).
//
// How the window uses the record: to save, fill a TransientListFile from its controls (rows from
// ReadTransientFileRows, trans_grid.h) and call SaveTransientList. To load, fill one from its controls
// in the same way, call LoadTransientList, and on success apply every field back (the rows with
// ApplyTransientFileRows); on failure the record is untouched, so nothing needs undoing, and the
// window shows TrappedErrorMessage(error).
#include "transients/trans_logic.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

struct TransientListFile {
    QString comment;                               // txtComment
    bool absolute = true;                          // optData(0) "Absolute", else optData(1) "Relative (%)"
    QString vnom = QStringLiteral("120.0");        // txtVnom as it stands
    QString fnom = QStringLiteral("60.0");         // txtFnom as it stands
    bool cycles = false;                           // chkCycles
    bool steady = false;                           // chkSteady
    std::array<bool, 3> phase{true, false, false}; // chkPhase(0..2)
    int runMode = 1;                               // optMode index: 0 "Conti&nuous", 1 "R&un"
    int runCount = 1;                              // txtMode, a whole number
    int trigSource = 0;                            // optTrigSource index: 0 immediate, 1 external, 2 GPIB GET
    bool stepOnce = false;                         // optOnce selected; else optAuto
    bool banner = false;                           // chkBanner "Show Popup when done"
    QList<TransientRowTexts> rows;                 // grid rows 1.. down to the first "Empty" row
};

// The file's bytes for the record (Latin-1, CR LF line ends).
QByteArray TransientListFileData(const TransientListFile& list);
// Writes the record to path atomically; false and the reason in `error` on failure (the old file stays).
bool SaveTransientList(const QString& path, const TransientListFile& list, QString* error = nullptr);

// Reads a file over the record, which holds the window's present state: what the file does not say (an
// empty comment, the phases under flag word -1, the run settings of a file without them) stays as it
// was. In single-phase mode phase A is always ticked. The whole file is read and checked before anything
// changes: on failure the record is untouched and `error` says why.
bool ParseTransientList(const QByteArray& data, TransientListFile& list, bool singlePhase, QString* error = nullptr);
bool LoadTransientList(const QString& path, TransientListFile& list, bool singlePhase, QString* error = nullptr);

// The messages the window shows for a failed read and a failed write.
QString TrappedErrorMessage(const QString& reason);
QString TrappedSaveErrorMessage(const QString& reason);
// The default list the window reads when it opens and writes on Close: the executable's name with ".dtl"
// in the program folder.
QString DefaultTransientListPath();
// Puts the default list elsewhere (tests); an empty path restores the program folder's.
void SetDefaultTransientListPath(const QString& path);
// A name typed without a point gets ".tls".
QString WithTransientListExtension(const QString& name);
