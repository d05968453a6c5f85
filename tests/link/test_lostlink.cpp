#include "io/lostlink.h"
#include "io/readpass.h"

#include <gtest/gtest.h>

namespace {
// The loss of the program's error read after `command`, as the exchange names it.
LinkLoss CheckAfter(LinkLoss loss, const char* command)
{
    loss.checked = QString::fromLatin1(command);
    return loss;
}
} // namespace

// The status of a window whose own query or command the program checked: a loss of the program's own query
// (its error read) names no query, only the program's check of the link; any other loss as LostLinkStatus.
TEST(LostLinkTexts, AWindowsStatusNeverNamesTheProgramsOwnQueryAsTheOperators)
{
    const QString way = QString::fromLatin1(kWayBackText);
    EXPECT_EQ(OperatorLostLinkStatus(LinkLoss::Silent(QStringLiteral("*esr?"))),
              QStringLiteral("Source lost: the source has not answered the program's check of the link. ") + way);
    EXPECT_EQ(OperatorLostLinkStatus(LinkLoss::Silent(QStringLiteral("SYST:ERR?"), QStringLiteral("Trapped error 132"))),
              QStringLiteral("Source lost: the source has not answered the program's check of the link. ") + way);
    EXPECT_EQ(OperatorLostLinkStatus(LinkLoss::Closed(QStringLiteral("*esr?"))),
              QStringLiteral("Source lost: the connection to the source was closed. ") + way);
    for (const LinkLoss& loss : {LinkLoss::Silent(QStringLiteral("volt?")), LinkLoss::Closed(QStringLiteral("freq?")),
                                 LinkLoss::OutOfStep(QStringLiteral("*esr?"), QStringLiteral("outp?")),
                                 LinkLoss::InUse(QStringLiteral("*esr?")), CheckAfter(LinkLoss::Silent(QStringLiteral("*esr?")), "outp on")})
        EXPECT_EQ(OperatorLostLinkStatus(loss), LostLinkStatus(loss));
    EXPECT_TRUE(IsProgramsOwnQuery(QStringLiteral(" *ESR? ")));
    EXPECT_TRUE(IsProgramsOwnQuery(QStringLiteral("*ESE?;*ESE 201;*ESE?;*ESE 5;*ESE?;*ESE 1;*ESE?")));
    EXPECT_FALSE(IsProgramsOwnQuery(QStringLiteral("*ese?")));
    EXPECT_FALSE(IsProgramsOwnQuery(QStringLiteral("meas:freq?")));
}

// Each way to lose the source in its three forms: the cause, the status that names the way back, and the
// report's result that begins as a stopped run's does.
TEST(LostLinkTexts, EachLossIsSaidItsOwnWayInEveryForm)
{
    const QString way = QString::fromLatin1(kWayBackText);
    const struct {
        LinkLoss loss;
        QString cause;
        bool sourceLost;
    } cases[] = {
        {LinkLoss::Silent(QStringLiteral("meas:freq? ")), QStringLiteral("no reply from the source to \"meas:freq?\""), true},
        {LinkLoss::Silent(QStringLiteral("*esr?"), QStringLiteral("Trapped error 132")),
         QStringLiteral("the source did not answer the program's check (Trapped error 132)"), true},
        {LinkLoss::Closed(QStringLiteral("trig:stat?")), QStringLiteral("the connection to the source was closed (\"trig:stat?\")"), true},
        {LinkLoss::OutOfStep(QStringLiteral("inst:nsel 1;:meas:volt:ac?"), QStringLiteral("meas:freq?")),
         QStringLiteral("\"inst:nsel 1;:meas:volt:ac?\" not sent: the source has not answered \"meas:freq?\""), true},
        // The way back's own check of the link (its marker) is named as what it is, never as a query.
        {LinkLoss::OutOfStep(QStringLiteral("fetc:curr:ac?"), QStringLiteral("*ESE?;*ESE 201;*ESE?;*ESE 5;*ESE?")),
         QStringLiteral("\"fetc:curr:ac?\" not sent: the source has not answered the program's check of the link"), true},
        {LinkLoss::OutOfStep(QStringLiteral("fetc:curr:ac?"), QStringLiteral("*ese? ;*ese 9 ;*ese? ;*ese 33 ;*ese? ;*ese 12 ;*ese? ")),
         QStringLiteral("\"fetc:curr:ac?\" not sent: the source has not answered the program's check of the link"), true},
        // The program's error read is no query of the operator's either: neither the one not sent nor the one
        // unanswered is named as such (no owed query named: only the program's own is unanswered).
        {LinkLoss::OutOfStep(QStringLiteral("inst:nsel 1;:meas:volt:ac?"), QStringLiteral("*esr?")),
         QStringLiteral("\"inst:nsel 1;:meas:volt:ac?\" not sent: the source has not answered the program's check of the link"), true},
        {LinkLoss::OutOfStep(QStringLiteral("meas:freq?"), QString()),
         QStringLiteral("\"meas:freq?\" not sent: the source has not answered the program's check of the link"), true},
        {LinkLoss::OutOfStep(QStringLiteral("*esr?"), QStringLiteral("outp?")), QStringLiteral("the source has not answered \"outp?\""), true},
        {LinkLoss::OutOfStep(QStringLiteral("SYST:ERR?"), QStringLiteral("SYST:ERR?")),
         QStringLiteral("the source has not answered the program's check of the link"), true},
        // An operator's own "*ESE?" is a query like any other.
        {LinkLoss::OutOfStep(QStringLiteral("volt?"), QStringLiteral("*ese?")),
         QStringLiteral("\"volt?\" not sent: the source has not answered \"*ese?\""), true},
        // The program's error read after a command is named by that command, never as a query.
        {CheckAfter(LinkLoss::Silent(QStringLiteral("*esr?")), "volt 999"),
         QStringLiteral("the source did not answer the program's check after \"volt 999\""), true},
        {CheckAfter(LinkLoss::Silent(QStringLiteral("SYST:ERR?"), QStringLiteral("Trapped error 132")), "outp on"),
         QStringLiteral("the source did not answer the program's check after \"outp on\" (Trapped error 132)"), true},
        {CheckAfter(LinkLoss::Closed(QStringLiteral("*esr?")), "outp on"),
         QStringLiteral("the connection to the source was closed (the program's check after \"outp on\")"), true},
        {LinkLoss::InUse(QStringLiteral("freq?")), QStringLiteral("\"freq?\" not sent: another exchange with the source was in progress"), false},
        // The program's error read refused under another window's run.
        {LinkLoss::Refused(QStringLiteral("*esr?"), QStringLiteral("The run in \"Sequencer\" is under way; do this after it ends or is stopped.")),
         QStringLiteral("the source's error queue was not read: the run in \"Sequencer\" is under way; do this after it ends or is stopped"),
         false},
        {LinkLoss::Unreadable(QStringLiteral("fetc:freq?"), QStringLiteral("\"x\" is not a number")),
         QStringLiteral("the reply to \"fetc:freq?\" is no reading (\"x\" is not a number)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause.toStdString());
        EXPECT_TRUE(c.loss.Lost());
        EXPECT_EQ(c.loss.SourceLost(), c.sourceLost);
        EXPECT_EQ(LostLinkCause(c.loss), c.cause);
        EXPECT_EQ(StartsWithLostLinkCause(c.cause), c.sourceLost);
        if (c.sourceLost) {
            EXPECT_EQ(LostLinkStatus(c.loss), QStringLiteral("Source lost: ") + c.cause + QStringLiteral(". ") + way);
            EXPECT_EQ(LostLinkResult(c.loss), QStringLiteral("NONE, Source lost: ") + c.cause);
        } else {
            EXPECT_FALSE(LostLinkStatus(c.loss).contains(way));
            EXPECT_TRUE(LostLinkResult(c.loss).startsWith(QStringLiteral("NONE, ")));
        }
    }
    // Nothing lost: no text at all.
    EXPECT_FALSE(LinkLoss{}.Lost());
    EXPECT_TRUE(LostLinkCause({}).isEmpty());
    EXPECT_TRUE(LostLinkStatus({}).isEmpty());
    EXPECT_TRUE(LostLinkResult({}).isEmpty());
    // A source's own entry is no lost source, nor is a quoted text without the words of one.
    EXPECT_FALSE(StartsWithLostLinkCause(u"-222,\"Data out of range\""));
    EXPECT_FALSE(StartsWithLostLinkCause(u"\"volt 300\" was refused"));
}

// Every loss of one of the program's own queries (its error read in both spellings, its check of the link), in
// every kind and every form of its text: none names that query as if it were the operator's.
TEST(LostLinkTexts, NoTextNamesTheProgramsOwnQuery)
{
    const QString marker = QStringLiteral("*ESE?;*ESE 201;*ESE?;*ESE 5;*ESE?");
    const QString own[] = {QStringLiteral("*esr?"), QStringLiteral("SYST:ERR?"), QStringLiteral(":syst:err?"), marker};
    const auto namesOwn = [](const QString& text) {
        return text.contains(QLatin1String("esr?"), Qt::CaseInsensitive) ||
               text.contains(QLatin1String("err?"), Qt::CaseInsensitive) ||
               text.contains(QLatin1String("*ese"), Qt::CaseInsensitive);
    };
    for (const QString& q : own) {
        const LinkLoss losses[] = {
            LinkLoss::Silent(q),
            LinkLoss::Silent(q, QStringLiteral("Trapped error 132")),
            LinkLoss::Closed(q),
            LinkLoss::OutOfStep(q, q),
            LinkLoss::OutOfStep(q, QString()),
            LinkLoss::OutOfStep(QStringLiteral("volt?"), q),
            LinkLoss::InUse(q),
            LinkLoss::Refused(q, QStringLiteral("The run in \"Sequencer\" is under way; do this after it ends or is stopped.")),
            LinkLoss::Unreadable(q, QStringLiteral("\"x\" is not a number")),
            CheckAfter(LinkLoss::Silent(q), "outp on"),
            CheckAfter(LinkLoss::Closed(q), "outp on"),
        };
        for (const LinkLoss& loss : losses) {
            const QString texts[] = {LostLinkCause(loss), LostLinkStatus(loss), OperatorLostLinkStatus(loss), LostLinkResult(loss),
                                     LinkLostText(QStringLiteral("Reading the settings"), loss)};
            for (const QString& text : texts) {
                SCOPED_TRACE(text.toStdString());
                EXPECT_FALSE(text.isEmpty());
                EXPECT_FALSE(namesOwn(text));
            }
            // A lost source is still said as one.
            EXPECT_EQ(StartsWithLostLinkCause(LostLinkCause(loss)), loss.SourceLost());
        }
    }
    // The lost read-back of the settings, as the status bar shows it.
    EXPECT_EQ(LinkLostText(QStringLiteral("Reading the settings"), LinkLoss::Silent(QStringLiteral("*esr?"))),
              QStringLiteral("Reading the settings: the source did not answer the program's check; the rest was not read."));
}
