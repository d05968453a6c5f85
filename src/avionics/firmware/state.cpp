/*
 * Keeps one report record, one completed-test list and one note map for each firmware panel, so
 * they outlast a window. The accessors return references, so a caller's changes stay here, and a
 * kind other than Do160 gets the MIL-STD-704 set. The reset empties them in place.
 */
#include "avionics/firmware/state.h"

namespace {
TestReportData gDo160Record, gMil704Record;
QList<int> gDo160Completed, gMil704Completed;
QMap<int, QList<FirmwareSourceNote>> gDo160Notes, gMil704Notes;
} // namespace

TestReportData& FirmwareReportRecord(FirmwareKind kind) { return kind == FirmwareKind::Do160 ? gDo160Record : gMil704Record; }

QList<int>& FirmwareCompletedTests(FirmwareKind kind) { return kind == FirmwareKind::Do160 ? gDo160Completed : gMil704Completed; }

QMap<int, QList<FirmwareSourceNote>>& FirmwareSourceNotes(FirmwareKind kind) { return kind == FirmwareKind::Do160 ? gDo160Notes : gMil704Notes; }

void ResetAvionicsFirmwareState()
{
    gDo160Notes.clear();
    gMil704Notes.clear();
    gDo160Completed.clear();
    gMil704Completed.clear();
    gDo160Record = TestReportData{};
    gMil704Record = TestReportData{};
}
