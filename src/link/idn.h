#pragma once
// Interpretation of the "*IDN?" reply: the identity of the connected source and its model code.
// Text logic only; no I/O.
#include <QString>
#include <cstdint>

// Model codes beyond the model-name table.
constexpr int16_t ModelUnknown = -1;   // no model matched, or no reply
constexpr int16_t ModelGeneric = 100;  // a source of the maker that the table does not list

// One name of the model-name table: an upper-case model name and its code.
struct ModelNameEntry {
    const char* name;
    int16_t code;
};

// The model-name table in the order the names are tried. Returns the number of entries.
int ModelNameTableSize();
const ModelNameEntry& ModelNameTableEntry(int index);
// The code of an upper-case model name, or ModelUnknown when the table does not list it.
int16_t LookUpModelName(const QString& upperName);

// Serial number of the reply without blanks (empty with fewer than two commas); sets gFirmwareRev and
// gFirmwareRevNum when the reply has at least two commas.
QString ParseIdnSerialAndRev(const QString& reply);
// Field 1 with every blank removed (empty without a comma). A reply in which no comma follows field 1
// is a trapped error: "Trapped Error " box, gFirmwareRevNum = 0, empty result.
QString ParseIdnModel(const QString& reply);
// Field 1 / field 3 unchanged; empty when the reply has no such field.
QString IdnField1(const QString& reply);
QString IdnField3(const QString& reply);
// Number of "," in the text plus one.
int16_t CountFields(const QString& text);

// Sets the identity globals (gSerialNumber, gFirmwareRev, gFirmwareRevNum, gIdnModel, gSeries,
// gFirmwareBuild) from the reply and returns the model code (a table code, ModelGeneric, or ModelUnknown).
// `modelField` receives the blank-free model field for the caller's messages.
int16_t InterpretIdnReply(const QString& reply, QString& modelField);

// The series family of a model text: "HVT", "ZT" or "KQ" (case-sensitive substring tests).
QString SeriesOfIdnModel(const QString& idnModel);
