// The transient run of the transient window.
#include "faultsweep.h"

#include "link/globals.h"
#include "platform/msgbox.h"
#include "transients/rawlist_exchange.h"
#include "transients/rawlistdata.h"
#include "transients/trans_run.h"
#include "transients/transfixture.h"

SweepOperation TransientRunOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("TransientRun");
    op.prepare = [](FakeLink& link) {
        SetTransientSourceLimits();
        gSeries = QStringLiteral("KQ");
        gOutputOn = 1;
        link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    };
    op.run = [](FakeLink&, SweepReport& report) {
        TransientRunner::Hooks h;
        h.status = [&report](const QString& t) { report.Say(t); };
        h.message = [&report](const QString& t, int) {
            report.Say(t);
            return int(vbOK);
        };
        TransientRunner runner(h);
        TransientTable table;
        table.setRow(1, QStringLiteral("V Step"), QStringLiteral("0.5"), QStringLiteral("100"));
        table.setRow(2, QStringLiteral("V Drop"), QStringLiteral("0.1"));
        TransientRunSettings settings;
        settings.popup = true;
        runner.Run(table, TransientContextFromProgramState(), settings);
    };
    // The return to fixed modes, the list end mode and the trigger output's normal mode.
    op.restore = {QStringLiteral("FREQ:MODE FIX"), QStringLiteral("LIST:MODE"), QStringLiteral("OUTP:TTLT:STAT OFF"),
                  QStringLiteral("OUTP:TTLT:MODE FSTR")};
    op.success = {QStringLiteral("Transient execution completed")};
    op.boundMs = 30000;
    return op;
}

SweepOperation RawListRunOperation()
{
    SweepOperation op;
    op.name = QStringLiteral("RawListRun");
    op.prepare = [](FakeLink& link) {
        gOutputOn = 1;
        link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    };
    op.run = [](FakeLink&, SweepReport& report) {
        RawListRunner::Hooks h;
        h.status = [&report](const QString& t) { report.Say(t); };
        h.warning = [&report](const QString& t) { report.Say(t); };
        RawListRunner runner(h);
        RawListSettings s;
        s.select = {true, true, false, false};
        RawListContext ctx;
        ctx.advanced = true;
        ctx.series = QStringLiteral("KQ");
        runner.Run(TwoPointLists(false), s, ctx, false);
    };
    // The stop sequence and the trigger output's normal mode.
    op.restore = {QStringLiteral("abort"), QStringLiteral("OUTP:TTLT:STAT OFF"), QStringLiteral("OUTP:TTLT:MODE FSTR")};
    op.success = {QStringLiteral("Transient execution completed")};
    op.boundMs = 30000;
    return op;
}
