// The refusal column of the IEC test windows (4-11, 4-13, 4-14, 4-17, 4-27, 4-28, 4-29): each run once
// with the source refusing the command that sets the test's level and once with it refusing the command
// that starts the test. The run must show the source's text, send nothing after it but its own end
// sequence, and show no PASS, verdict question or "completed".
#include "faultsweep.h"
#include "sweepparts.h"

#include "compliance/iec413/state.h"

namespace {

// The source's text as the runs name it.
QString RefusalNamed() { return QString::number(kRefusalCode) + QStringLiteral(",\"") + QLatin1String(kRefusalText) + u'"'; }

struct IecRefusalRow {
    const char* kind;        // "Level" or "Start"
    const char* refuseAt;    // a part of the refused line
    bool wholeLine;
    int repeat;              // lines refused (-1: every one)
    // The first text that names the refusal: from it on only the end sequence goes out.
    const char* firstNamed;
    // What else the operator must have been shown (besides the source's text).
    QStringList shown;
    // Commands the end sequence sends besides the run's restore (beginnings, any case).
    QStringList endSequence;
};

SweepRefusalCase IecRefusal(SweepOperation op, const IecRefusalRow& row)
{
    SweepRefusal r;
    r.name = QLatin1String(row.kind);
    r.refuseAt = QLatin1String(row.refuseAt);
    r.wholeLine = row.wholeLine;
    r.repeat = row.repeat;
    r.shown = QStringList{QLatin1String(row.firstNamed), RefusalNamed()} + row.shown;
    // The status the run leaves names the refusal as well (where the run reports its status).
    if (op.status) r.status = {QLatin1String(kRefusalText)};
    r.endsRun = true;
    op.restore += row.endSequence;
    return {op, r};
}

std::vector<SweepRefusalCase> IecRefusals()
{
    const QString named = QStringLiteral("Test aborted: the source reported ") + RefusalNamed();
    const QByteArray namedText = named.toLatin1();
    const char* const endNamed = namedText.constData();
    const QStringList reads = ErrorQueueReads();
    // The fluctuation and variation windows' end step reads the errors of its return to fixed mode.
    const QStringList flucEnd = QStringList{QStringLiteral("abort")} + reads;
    std::vector<SweepRefusalCase> cases;
    const auto add = [&cases](SweepOperation (*make)(), std::initializer_list<IecRefusalRow> rows) {
        for (const IecRefusalRow& row : rows) cases.push_back(IecRefusal(make(), row));
    };
    // The dip's level, and its start.
    add(&Iec411RunOperation, {{"Level", "dips:VOLT 40", false, -1, endNamed, {QStringLiteral("programming step 1")}, {}},
                              {"Start", "IEC411:DIPS:RUN:SING", false, -1, endNamed, {QStringLiteral("starting step 1")}, {}}});
    // The fluctuation list's levels, and the list's start on every unit.
    add(&Iec414RunOperation, {{"Level", "list:volt ", false, -1, endNamed, {QStringLiteral("error at row 1")}, flucEnd},
                              {"Start", ":init;*opc 1", false, -1, endNamed, {QStringLiteral("error at row 1")}, flucEnd}});
    // The frequency list, and its start on the first unit.
    add(&Iec428RunOperation, {{"Level", ":list:freq ", false, -1, endNamed, {QStringLiteral("error at row 1")}, flucEnd},
                              {"Start", ":init;*opc 1", false, -1, endNamed, {QStringLiteral("error at row 1")}, flucEnd}});
    // The flat top's level and its start; the sweep's start, after the group start that selects again until
    // the source confirms.
    const auto flatTop = [] { return Iec413GroupOperation(QStringLiteral("Iec413FlatTop"), GroupFlatTop, Class1); };
    const auto sweep = [] { return Iec413GroupOperation(QStringLiteral("Iec413Sweep"), GroupSweep, Class2); };
    const QStringList aborted{QStringLiteral("Test aborted")};
    const char* const groupNamed = "the source reported -221";
    cases.push_back(IecRefusal(flatTop(), {"Level", "iec413:fcur:lev", false, -1, groupNamed, aborted, {}}));
    cases.push_back(IecRefusal(flatTop(), {"Start", "iec413:run group", true, -1, groupNamed, aborted, {}}));
    cases.push_back(IecRefusal(sweep(), {"Start", "iec413:run group", true, -1, groupNamed, aborted, {}}));
    // The overswing group's select, which the run sends again until the source names the group: a select the
    // source refused is named at once (the group is not blamed for it after its tries).
    cases.push_back(IecRefusal(Iec413GroupOperation(QStringLiteral("Iec413Overswing"), GroupOverswing, Class1),
                               {"Select", "iec413:group osw", true, -1, groupNamed, aborted, {}}));
    // The ripple's DC level, and the ripple waveform's start.
    add(&Iec417Operation, {{"Level", "volt:ac 24", false, -1, endNamed, {QStringLiteral("setting the DC level")}, {}},
                           {"Start", "func I417DCPR", false, -1, endNamed, {QStringLiteral("starting the ripple")}, {}}});
    // The unbalanced levels, and the list's start on every unit.
    const QString willAbort = QStringLiteral("Test sequence will be aborted.");
    add(&Iec427Operation, {{"Level", "list:volt ", false, -1, "Settings conflict", {willAbort, named}, {}},
                           {"Start", ":init;*opc 1", false, -1, "Settings conflict", {willAbort, named}, {}}});
    // The dip's list levels, and its start.
    add(&Iec429Operation, {{"Level", "list:volt ", false, -1, "Error reported by DC Source.", {named}, {}},
                           {"Start", "init:imm", true, -1, "Error reported by DC Source.", {named}, {}}});
    return cases;
}

// The refusal cases (the queue columns' own cases left out).
std::vector<SweepRefusalCase> IecRefusalsOnly()
{
    std::vector<SweepRefusalCase> cases;
    for (const SweepRefusalCase& c : IecRefusals())
        if (c.refusal.errorAfter.isEmpty()) cases.push_back(c);
    return cases;
}

} // namespace

std::vector<SweepRefusalCase> IecStopAfterRefusals()
{
    const QString named = QStringLiteral("Test aborted: the source reported ") + RefusalNamed();
    struct Row {
        SweepOperation (*make)();
        const char* kind;
        const char* refuseAt;
        const char* stopAt;     // the text after which the operator presses Stop, before the run reads
        QStringList shown;      // besides the source's text
    };
    const Row rows[] = {
        // The dip's start, stopped while it goes out to the source.
        {&Iec411RunOperation, "StartThenStop", "IEC411:DIPS:RUN:SING", "Executing repeat no 1", {named, QStringLiteral("starting step 1")}},
        // The unbalance list's levels, stopped while the first application is programmed.
        {&Iec427Operation, "LevelThenStop", "list:volt ", "Test # 1, Sequence run 1",
         {QStringLiteral("Test sequence will be aborted."), named}},
    };
    std::vector<SweepRefusalCase> cases;
    for (const Row& row : rows) {
        SweepRefusalCase c = IecRefusal(row.make(), {row.kind, row.refuseAt, false, -1, "Settings conflict", row.shown, {}});
        c.refusal.stopAt = QLatin1String(row.stopAt);
        // The status names the refusal, not the operator's abort (where the run reports its status).
        if (c.op.status) c.refusal.status = {named};
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(IecWindows, RefusalSweep, ::testing::ValuesIn(IecRefusalsOnly()), RefusalTestName);
KQZT_QUEUE_COLUMNS(IecWindows, IecRefusals);
