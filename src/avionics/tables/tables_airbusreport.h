#pragma once
// The document reports of the Airbus test tables (AMD24, ABD0100.1.8, A350): the engine's report driven
// by one table per standard. A standard writes its AirbusReport (title, names and, per power group, the
// measurement sections, their reload, the harmonic tables, the phases and the step-table look-ups) and
// takes its TableReportProfile from AirbusReportProfile<itsTable>().
#include "avionics/tables/tables_report.h"

#include <span>

// What the report writes for one power group.
struct AirbusGroupReport {
    // The measurement sections in writing order: bookmark number and test-frequency list index.
    std::span<const MeasurementSlot> sections;
    bool reload = false;            // each section is read back from its measurement data file
    int harmonicFirstColumn = 0;    // first harmonic-table column written (2 or 1); 0: no harmonic tables
    bool phasesByMode = false;      // phases A to C in three-phase mode; false: phase A only
    bool stepPhaseColumns = false;  // the step table looks up its "PhsB" and "PhsC" columns
};

struct AirbusReport {
    const char* title;        // the record's Title
    const char* filePrefix;   // template "<prefix><code>_Template.docx", report "<prefix><code>-nnnnnn.docx"
    const char* writerName;   // the writer's name in its error box
    const char* groupStage;   // status before the test table, followed by the group's code
    std::span<const AirbusGroupReport> groups;   // by power-group index
    int stepOffsetOtherGroups;                   // see TableReportProfile
    QString (*groupText)(const TableProfile& profile, const ReportSnapshot& s);   // "Bk504"
    const char* writerModule = nullptr;          // the module its error box names (null: the window's)
    // The automatic name's prefix of a group, where it is not the template's (null: filePrefix + code + "-").
    QString (*namePrefix)(int group, int revision) = nullptr;
};

// The measurement bookmark of a section: "Bk" + number + "m" + item code.
QString AirbusBlockBookmark(int slot, const QString& code);

// The group's row of a report table; null for an index outside it.
template <const AirbusReport& R>
const AirbusGroupReport* AirbusGroup(int group)
{
    return group >= 0 && size_t(group) < R.groups.size() ? &R.groups[size_t(group)] : nullptr;
}

// The engine's report profile of a standard's table.
template <const AirbusReport& R>
const TableReportProfile& AirbusReportProfile()
{
    static const TableReportProfile profile = [] {
        TableReportProfile p{
            R.title,
            R.filePrefix,
            R.writerName,
            R.groupStage,
            [](int g) {
                const AirbusGroupReport* r = AirbusGroup<R>(g);
                return r ? QList<MeasurementSlot>(r->sections.begin(), r->sections.end()) : QList<MeasurementSlot>{};
            },
            [](int g) { return AirbusGroup<R>(g) && AirbusGroup<R>(g)->reload; },
            &AirbusBlockBookmark,
            [](int g) { return AirbusGroup<R>(g) && AirbusGroup<R>(g)->phasesByMode; },
            [](int g) { return AirbusGroup<R>(g) ? AirbusGroup<R>(g)->harmonicFirstColumn : 0; },
            R.groupText,
        };
        p.stepPhaseColumns = [](int g) { return AirbusGroup<R>(g) && AirbusGroup<R>(g)->stepPhaseColumns; };
        p.stepOffsetOtherGroups = R.stepOffsetOtherGroups;
        p.writerModule = R.writerModule;
        p.namePrefix = R.namePrefix;
        return p;
    }();
    return profile;
}
