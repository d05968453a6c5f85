#include "common/replyof.h"
#include "waveforms/frmInterHarmonics.h"
#include "waveforms/interharmonics_logic.h"
#include "waveforms/windows.h"

#include "common/privatefolders.h"
#include "common/qtprinters.h"
#include "common/windowcheck.h"
#include "sourcewindowtest.h"
#include "fakesource/fakelink.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "transients/sourcelog.h"

#include <QDir>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// ---- Plain functions

QList<QueryAnswer> Answers(const QStringList& replies)
{
    QList<QueryAnswer> answers;
    for (const QString& r : replies) answers << ReplyOf(r);
    return answers;
}

TEST(IharReplies, UsableRepliesOnly)
{
    struct Case { const char* name; QStringList replies; IharState expected; };
    IharState start;
    start.on = true;
    start.coupledToRef = true;
    start.freq = 300;
    start.amplTenths = 50;
    start.refTenths = 1100;
    auto with = [&](auto change) { IharState s = start; change(s); return s; };
    const Case cases[] = {
        {"all read", {"0", "ON", "250.0", "120.4", "12.6"},
         with([](IharState& s) { s.on = false; s.coupledToRef = false; s.freq = 250; s.refTenths = 1200; s.amplTenths = 130; })},
        {"words", {"off", "OFF", "2400", "250", "20"},
         with([](IharState& s) { s.on = false; s.freq = 2400; s.refTenths = 2500; s.amplTenths = 200; })},
        {"time-outs leave everything", {"", "", "", "", ""}, start},
        {"out of range", {"1", "0", "2401", "250.6", "20.6"}, start},
        {"halves to even", {"1", "1", "2.5", "0.5", "1.5"},
         with([](IharState& s) { s.coupledToRef = false; s.freq = 2; s.refTenths = 0; s.amplTenths = 20; })},
        {"no numbers", {"ON", "0", "abc", "x", "-"}, start},
    };
    for (const Case& k : cases) {
        IharState s = start;
        ApplyIharReplies(s, Answers(k.replies), 2400);
        EXPECT_EQ(s, k.expected) << k.name;
    }
    IharState lf = start;
    ApplyIharReplies(lf, Answers({"1", "1", "600", "", ""}), MaxIharFrequency(true));
    EXPECT_EQ(lf.freq, 300);
}

// The coupling change's reference: a blank reply counts as 0 (as in simulation); a query the source did not
// answer, refused or lost, gives nothing and leaves the reference kept.
TEST(IharReplies, TheCouplingChangeTakesABlankReferenceAsZeroAndNoReplyAsNone)
{
    const QString q = QStringLiteral("ihar:ref?");
    const struct {
        const char* name;
        QueryAnswer answer;
        bool taken;
        int tenths;
    } cases[] = {
        {"a reading", ReplyOf("230.2", q), true, 2300},
        {"blank", ReplyOf("", q), true, 0},
        {"no number", ReplyOf("x", q), false, 1100},
        {"silent", NoReplyTo(q), false, 1100},
        {"refused", QueryAnswer::NotAnswered(LinkLoss::InUse(q)), false, 1100},
    };
    for (const auto& c : cases) {
        int tenths = 1100;
        EXPECT_EQ(IharRefTenthsFromReply(c.answer.Reading(), tenths, true), c.taken) << c.name;
        EXPECT_EQ(tenths, c.tenths) << c.name;
    }
    EXPECT_EQ(IharRefNotReadNote(1100, NoReplyTo(q).Reading()),
              QStringLiteral("The reference keeps 110.0 V: no reply from the source to \"ihar:ref?\"."));
}

TEST(IharEntries, ChecksAndCommands)
{
    struct Case { const char* name; int box; const char* text; int stored; bool accepted; int value; const char* shown; const char* command; };
    const Case cases[] = {
        {"frequency", 0, "250", 100, true, 250, "250", "ihar:freq 250"},
        {"frequency half", 0, "250.5", 100, true, 250, "250", "ihar:freq 250"},
        {"frequency 0", 0, "0", 100, false, 100, "100", "ihar:freq 100"},
        {"frequency text", 0, "abc", 100, false, 100, "100", "ihar:freq 100"},
        {"frequency too big", 0, "99999999999", 100, false, 100, "100", "ihar:freq 100"},
        {"amplitude", 1, "2.54", 100, true, 25, "2.5", "ihar:volt 2.5"},
        {"amplitude text", 1, "abc", 100, true, 0, "0.0", "ihar:volt 0.0"},
        {"amplitude 20", 1, "20", 100, true, 200, "20.0", "ihar:volt 20.0"},
        {"amplitude over", 1, "20.1", 100, false, 100, "10.0", "ihar:volt 10.0"},
        // A number the entry rule refuses (under C: a grouping comma) keeps the stored value, never 0.
        {"amplitude grouped", 1, "1,000", 100, false, 100, "10.0", "ihar:volt 10.0"},
        {"reference both marks", 2, "1,000.5", 1000, false, 1000, "100.0", "ihar:ref 100.0"},
        {"reference", 2, "120.44", 0, true, 1204, "120.4", "ihar:ref 120.4"},
        {"reference negative", 2, "-5", 1000, false, 1000, "100.0", "ihar:ref 100.0"},
        {"reference text", 2, "V", 1000, true, 0, "0.0", "ihar:ref 0.0"},
        {"reference over", 2, "250.1", 1000, false, 1000, "100.0", "ihar:ref 100.0"},
    };
    for (const Case& k : cases) {
        const IharEntry e = k.box == 0 ? CheckIharFrequencyEntry(k.text, k.stored, 2400)
                            : k.box == 1 ? CheckIharAmplitudeEntry(k.text, k.stored)
                                         : CheckIharReferenceEntry(k.text, k.stored);
        EXPECT_EQ(e.accepted, k.accepted) << k.name;
        EXPECT_EQ(e.value, k.value) << k.name;
        EXPECT_EQ(e.shown, k.shown) << k.name;
        EXPECT_EQ(e.command, k.command) << k.name;
    }
    EXPECT_FALSE(CheckIharFrequencyEntry("600", 100, MaxIharFrequency(true)).accepted);
    EXPECT_TRUE(CheckIharFrequencyEntry("500", 100, MaxIharFrequency(true)).accepted);
}

// ---- The window

class InterHarmonicsWindow : public SourceWindowTest {
protected:
    static void Leave(QLineEdit* box)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
    }
};

const QStringList kQueries{"ihar:stat?", "ihar:coup?", "ihar:freq?", "ihar:ref?", "ihar:volt?"};

TEST_F(InterHarmonicsWindow, ReadsTheStateOnOpeningAndOnActivation)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue("IHAR:STAT", "1");
    link.Source().SetValue("IHAR:COUP", "OFF");
    link.Source().SetValue("IHAR:FREQ", "250.0");
    link.Source().SetValue("IHAR:REF", "120.4");
    link.Source().SetValue("IHAR:VOLT", "12.6");
    frmInterHarmonics w;
    EXPECT_EQ(Commands(), kQueries);
    EXPECT_TRUE(w.optState[1]->isChecked());
    EXPECT_TRUE(w.optCoupled[1]->isChecked());
    EXPECT_TRUE(w.fraSettings->isEnabled());
    EXPECT_TRUE(w.fraCoupling->isEnabled());
    EXPECT_TRUE(w.txtReference->isEnabled());
    EXPECT_EQ(w.txtFreq->text(), "250");
    EXPECT_EQ(w.hscFrequency->value(), 250);
    EXPECT_EQ(w.txtReference->text(), "120.0");
    EXPECT_EQ(w.txtVoltage->text(), "13.0");
    EXPECT_EQ(w.hscVoltage->value(), 130);
    EXPECT_EQ(w.lblFMax[0]->text(), "2400 Hz");

    // Activation reads again; a time-out on the state and coupling queries leaves them as they were.
    link.Source().ClearLog();
    link.Source().SetValue("IHAR:STAT", "");
    link.Source().SetValue("IHAR:COUP", "");
    link.Source().SetValue("IHAR:FREQ", "300");
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activate);
    EXPECT_EQ(Commands(), kQueries);
    EXPECT_TRUE(w.State.on);
    EXPECT_TRUE(w.State.coupledToRef);
    EXPECT_EQ(w.txtFreq->text(), "300");
}

TEST_F(InterHarmonicsWindow, EntriesSendTheirCommand)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue("IHAR:STAT", "1");
    link.Source().SetValue("IHAR:COUP", "OFF");
    gOption[OptLf] = 1;
    frmInterHarmonics w;
    EXPECT_EQ(w.hscFrequency->maximum(), 500);
    EXPECT_EQ(w.hscFrequency->tickInterval(), 50);
    EXPECT_EQ(w.lblFMax[0]->text(), "500 Hz");
    link.Source().ClearLog();

    Enter(w.txtVoltage, "2.54");
    EXPECT_EQ(w.txtVoltage->text(), "2.5");
    EXPECT_EQ(w.hscVoltage->value(), 25);
    EXPECT_EQ(Commands(), QStringList({"ihar:volt 2.5"}));

    link.Source().ClearLog();
    Enter(w.txtFreq, "600");
    EXPECT_EQ(w.BeepCount, 2);
    EXPECT_EQ(w.txtFreq->text(), "100");
    EXPECT_EQ(Commands(), QStringList({"ihar:freq 100"}));

    // A slider move is sent but not kept: a bad entry afterwards returns to the value last accepted.
    link.Source().ClearLog();
    w.hscFrequency->setValue(200);
    EXPECT_EQ(w.txtFreq->text(), "200");
    w.txtFreq->setText("0");
    Leave(w.txtFreq);
    EXPECT_EQ(w.BeepCount, 4);
    EXPECT_EQ(w.hscFrequency->value(), 100);
    EXPECT_EQ(Commands(), QStringList({"ihar:freq 200", "ihar:freq 100"}));

    link.Source().ClearLog();
    Enter(w.txtReference, "-5");
    EXPECT_EQ(w.BeepCount, 6);
    EXPECT_EQ(w.txtReference->text(), "120.0");
    Enter(w.txtReference, "99.96");
    Leave(w.txtReference);   // Enter and then leaving the box: sent twice
    EXPECT_EQ(Commands(), QStringList({"ihar:ref 120.0", "ihar:ref 100.0", "ihar:ref 100.0"}));
    EXPECT_EQ(link.Source().Value("IHAR:REF"), "100.0");
}

TEST_F(InterHarmonicsWindow, SwitchingAndCouplingOnTheSource)
{
    ASSERT_TRUE(link.UseLan());
    frmInterHarmonics w;
    EXPECT_FALSE(w.fraSettings->isEnabled());
    EXPECT_FALSE(w.txtReference->isEnabled());
    link.Source().ClearLog();
    w.optState[1]->click();
    EXPECT_EQ(Commands(), QStringList({"ihar:stat 1"}) + kQueries);
    EXPECT_TRUE(w.State.on);
    EXPECT_TRUE(w.fraSettings->isEnabled());
    EXPECT_EQ(w.optState[1]->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    link.Source().ClearLog();
    link.Source().SetValue("IHAR:REF", "230.2");
    w.optCoupled[1]->click();
    EXPECT_EQ(Commands(), QStringList({"ihar:coup off", "ihar:ref?"}));
    EXPECT_TRUE(w.txtReference->isEnabled());
    EXPECT_TRUE(w.hscReference->isEnabled());
    EXPECT_EQ(w.txtReference->text(), "230.0");

    link.Source().ClearLog();
    w.optCoupled[0]->click();
    EXPECT_EQ(Commands(), QStringList({"ihar:coup on"}));
    EXPECT_FALSE(w.txtReference->isEnabled());
}

// Coupled to the reference on a silent source, the reference shown stays and panel 1 names the query.
TEST_F(InterHarmonicsWindow, CouplingOnASilentSourceKeepsTheReference)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue("IHAR:STAT", "1");
    link.Source().SetValue("IHAR:COUP", "ON");
    link.Source().SetValue("IHAR:REF", "120.4");
    frmInterHarmonics w;
    ASSERT_EQ(w.txtReference->text(), "120.0");
    FakeFaults silent;
    silent.silent = true;
    link.Source().SetFaults(silent);
    w.optCoupled[1]->click();
    EXPECT_EQ(w.txtReference->text(), "120.0");
    EXPECT_EQ(w.hscReference->value(), 1200);
    EXPECT_EQ(host().StatusText(1), "The reference keeps 120.0 V: no reply from the source to \"ihar:ref?\".");
}

TEST_F(InterHarmonicsWindow, SimulationShowsItsDefaults)
{
    frmInterHarmonics w;
    EXPECT_EQ(w.txtFreq->text(), "400");
    w.optState[1]->click();
    EXPECT_TRUE(w.State.on);
    EXPECT_EQ(w.txtFreq->text(), "400");
    EXPECT_EQ(w.txtVoltage->text(), "0.0");
    EXPECT_EQ(w.txtReference->text(), "0.0");
    EXPECT_TRUE(w.optCoupled[0]->isChecked());
    // Enter in the amplitude box is passed on, and presses no button.
    w.show();
    Enter(w.txtVoltage, "5");
    EXPECT_EQ(w.txtVoltage->text(), "5.0");
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_FALSE(w.isHidden());
    w.optState[0]->click();
    EXPECT_FALSE(w.State.on);
    EXPECT_EQ(w.txtFreq->text(), "400");
}

TEST_F(InterHarmonicsWindow, RefusesToCloseWhileOn)
{
    auto* w = new frmInterHarmonics;
    QPointer<frmInterHarmonics> guard(w);
    w->show();
    w->optState[1]->click();
    w->cmdOk->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "Interhamonics mode must be turned off\r\nbefore this screen can be closed.");
    EXPECT_EQ(MsgBoxLog()[0].style, int(vbInformation));
    EXPECT_FALSE(w->isHidden());
    w->close();   // the close box
    EXPECT_EQ(MsgBoxLog().size(), 2);
    EXPECT_FALSE(w->isHidden());
    w->optState[0]->click();
    w->cmdOk->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(gDialogResult, 1);
}

TEST_F(InterHarmonicsWindow, WindowCheck)
{
    for (int lf = 0; lf < 2; ++lf) {
        gOption[OptLf] = lf;
        frmInterHarmonics w;
        w.State.on = true;
        w.State.coupledToRef = true;
        w.EnableInterharmonicControls();
        EXPECT_WINDOW_OK(&w) << lf;
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmInterHarmonics_%1.png")).arg(lf));
    }
}

TEST_F(InterHarmonicsWindow, OpenerShowsOneWindow)
{
    Forms::Clear();
    RegisterWaveformsWindows();
    ASSERT_TRUE(Forms::Run("frmInterHarmonics", Forms::Action::ShowModeless));
    ASSERT_TRUE(Forms::Run("frmInterHarmonics", Forms::Action::ShowModeless));
    QList<frmInterHarmonics*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<frmInterHarmonics*>(top)) found << w;
    ASSERT_EQ(found.size(), 1);
    QPointer<frmInterHarmonics> guard(found[0]);
    found[0]->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    Forms::Clear();
}

} // namespace
