// Leaving the amplitude and current-limit boxes, and the window's close, as the operator does them.
#include "panelrig.h"

#include "app/frontpanel_logic.h"
#include "core/globals.h"
#include "platform/events/msgbox.h"
#include "shell/forms.h"
#include "core/host.h"
#include "link/steadystate.h"

#include <QTimer>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window shown and active, the box holding typed text that was not entered.
void TypeWithoutEnter(PanelRig& rig, QLineEdit* box, const QString& text)
{
    rig.w->show();
    rig.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.w.get(), 2000));
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    QTest::keyClicks(box, text);
    QCoreApplication::processEvents();
    rig.Clear();
}

int CountContaining(const QStringList& lines, const QString& part)
{
    int n = 0;
    for (const QString& l : lines) n += l.contains(part, Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

} // namespace

TEST(MainWindowFocus, LeavingActsAsEnterOnlyForAnotherControl)
{
    using fp::LeavingBoxActsAsEnter;
    EXPECT_TRUE(LeavingBoxActsAsEnter(Qt::TabFocusReason, true, true, false));
    EXPECT_TRUE(LeavingBoxActsAsEnter(Qt::BacktabFocusReason, true, true, false));
    EXPECT_TRUE(LeavingBoxActsAsEnter(Qt::MouseFocusReason, true, true, false));
    EXPECT_FALSE(LeavingBoxActsAsEnter(Qt::PopupFocusReason, true, true, false));        // a menu opens
    EXPECT_FALSE(LeavingBoxActsAsEnter(Qt::MenuBarFocusReason, true, true, false));
    EXPECT_FALSE(LeavingBoxActsAsEnter(Qt::ActiveWindowFocusReason, false, true, false)); // deactivated, message
    EXPECT_FALSE(LeavingBoxActsAsEnter(Qt::TabFocusReason, true, false, false));         // nothing typed
    EXPECT_FALSE(LeavingBoxActsAsEnter(Qt::TabFocusReason, true, true, true));           // closing
    EXPECT_FALSE(LeavingBoxActsAsEnter(Qt::MouseFocusReason, false, true, false));       // another window
}

TEST(MainWindowFocus, TabAfterATypedVoltageSendsItOnce)
{
    PanelRig rig(InterfaceLan);
    TypeWithoutEnter(rig, rig.w->txtAmpc, QStringLiteral("50"));
    QTest::keyClick(rig.w->txtAmpc, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.Source().WaitForLines(1, 3000));
    QTest::qWait(100);
    EXPECT_EQ(CountContaining(rig.Commands(), QStringLiteral("volt")), 1) << rig.Log().join(" | ").toStdString();
    EXPECT_EQ(CountContaining(rig.Commands(), QStringLiteral("50")), 1);
    // Coming back and leaving again without typing sends nothing.
    rig.Clear();
    rig.w->txtAmpc->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(rig.w->txtAmpc, Qt::Key_Tab);
    QTest::qWait(50);
    EXPECT_TRUE(rig.Commands().isEmpty()) << rig.Log().join(" | ").toStdString();
}

TEST(MainWindowFocus, OpeningAMenuSendsNothing)
{
    PanelRig rig(InterfaceLan);
    TypeWithoutEnter(rig, rig.w->txtAmpc, QStringLiteral("50"));
    QMenu* file = rig.w->mnuFile->menu();
    ASSERT_NE(file, nullptr);
    rig.w->menuBar()->setActiveAction(rig.w->mnuFile);
    QTest::qWait(50);
    file->close();
    rig.w->menuBar()->setActiveAction(nullptr);
    QTest::qWait(50);
    EXPECT_TRUE(rig.Log().isEmpty()) << rig.Log().join(" | ").toStdString();
    EXPECT_EQ(rig.w->txtAmpc->text(), QStringLiteral("50"));
}

TEST(MainWindowFocus, ARefusedEntryShowsOneMessage)
{
    PanelRig rig(InterfaceLan);
    TypeWithoutEnter(rig, rig.w->txtAmpc, QStringLiteral("999"));
    ClearMsgBoxLog();
    QTest::keyClick(rig.w->txtAmpc, Qt::Key_Return);
    // The focus then leaves the box (the message's own window would take it).
    QTest::keyClick(rig.w->txtAmpc, Qt::Key_Tab);
    QTest::qWait(50);
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(CountContaining(rig.Commands(), QStringLiteral("volt")), 0) << rig.Log().join(" | ").toStdString();
}

TEST(MainWindowFocus, CloseWithAnUnenteredValueSendsNothingAfterLocal)
{
    PanelRig rig(InterfaceLan);
    rig.w->EndProgramOnClose = false;
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    TypeWithoutEnter(rig, rig.w->txtAmpc, QStringLiteral("100"));
    rig.w->close();
    QTest::qWait(200);
    const QStringList log = rig.Log();
    int local = -1;
    for (int i = 0; i < log.size(); ++i)
        if (log[i].contains(QLatin1String("syst:loc"), Qt::CaseInsensitive)) local = i;
    ASSERT_GE(local, 0) << log.join(" | ").toStdString();
    EXPECT_EQ(local, log.size() - 1) << log.join(" | ").toStdString();
    EXPECT_EQ(CountContaining(log, QStringLiteral("volt:ac")), 0);
}

TEST(MainWindowWiring, TheSwitchOffWaitOfTheHarmonicsModeDisablesTheWindow)
{
    PanelRig rig(InterfaceLan);
    rig.w->show();
    rig.Source().SetValue(QStringLiteral("IEC413"), QStringLiteral("1"));
    gOption[Opt413] = 1;
    gOption[OptAdv] = 1;
    gOutputMode = ModeAc;
    gWaveListCount = 0;
    SetMsgBoxResponder([](const MsgBoxRequest&) {
        MsgBoxAnswer a;
        a.button = vbYes;
        return a;
    });
    bool disabledDuringWait = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!rig.w->isEnabled()) disabledDuringWait = true;
    });
    probe.start(20);
    ReadWaveformCatalog(gModelIndex);
    probe.stop();
    SetMsgBoxResponder(nullptr);
    EXPECT_TRUE(disabledDuringWait);
    EXPECT_TRUE(rig.w->isEnabled());
    EXPECT_TRUE(host().MainWindowEnabled());
}

TEST(MainWindowWiring, AnApplicationsEntryWithoutItsWindowAsksAndSendsNothing)
{
    PanelRig rig(InterfaceLan);
    for (const char* window : {"frmIEC11", "frmIEC13", "frmMS704_Tables"}) Forms::Register(QString::fromLatin1(window), {});
    gOutputOn = 1;   // a live source: entries that program the source first would do it now
    ClearMsgBoxLog();
    const std::pair<const char*, void (frmMain::*)()> entries[] = {{"mnuAIEC11", &frmMain::mnuAIEC11_Click},
                                                                  {"mnuAIEC13", &frmMain::mnuAIEC13_Click},
                                                                  {"mnuAMS704Tables", &frmMain::mnuAMS704Tables_Click}};
    for (const auto& [name, click] : entries) {
        rig.Clear();
        rig.w->SetStatusText(1, QString());
        (rig.w.get()->*click)();
        QTest::qWait(20);
        EXPECT_TRUE(rig.Log().isEmpty()) << name << ": " << rig.Log().join(" | ").toStdString();
        EXPECT_TRUE(rig.w->StatusText(1).endsWith(QLatin1String("not available"))) << name << ": " << rig.w->StatusText(1).toStdString();
    }
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
}
