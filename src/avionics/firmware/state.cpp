#include "avionics/firmware/state.h"

namespace {
TestReportData gDo160Record, gMil704Record;
}

TestReportData& FirmwareReportRecord(FirmwareKind kind) { return kind == FirmwareKind::Do160 ? gDo160Record : gMil704Record; }

void ResetAvionicsFirmwareState()
{
    gDo160Record = TestReportData{};
    gMil704Record = TestReportData{};
}
