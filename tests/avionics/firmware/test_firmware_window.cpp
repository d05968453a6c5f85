// The firmware-mode panels as the operator sees them: the window check per mode, the offers after the
// operator's clicks, the repeat box, the category rule, the phase options and the activation's reads.
#include "avionics/firmware/firmwarerig.h"
#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "avionics/windows.h"
#include "fakesource/fakesource.h"
#include "shell/forms.h"
#include "shell/runregistry.h"
#include "io/programreset.h"
#include "platform/events/clock.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FirmwareWindow : public FirmwareRig {};

QString TotalLine(const frmFirmwareMode& w) { return w.lblTestTime->text().section(QLatin1Char('\n'), 1, 1); }

} // namespace

TEST_F(FirmwareWindow, PassesTheWindowCheckInEveryMode)
{
    struct Case {
        FirmwareKind kind;
        int mode;
        int phaseMode;
        const char* name;
    };
    const Case cases[] = {{FirmwareKind::Do160, ModeAc, PhaseThree, "do160_ac3"}, {FirmwareKind::Do160, ModeDc, PhaseSingle, "do160_dc"},
                          {FirmwareKind::Mil704, ModeAc, PhaseThree, "mil704_ac3"}, {FirmwareKind::Mil704, ModeDc, PhaseSingle, "mil704_dc"}};
    for (const Case& c : cases) {
        gOutputMode = c.mode;
        gPhaseMode = c.phaseMode;
        frmFirmwareMode w(c.kind);
        EXPECT_EQ(w.windowTitle(), QLatin1String(w.Profile().title));
        for (int t = 0; t < w.tabSections->count(); ++t) {
            w.tabSections->setCurrentIndex(t);
            EXPECT_WINDOW_OK(&w) << c.name << " tab " << t;
            SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("firmware_%1_%2.png").arg(QLatin1String(c.name)).arg(t)));
        }
        EXPECT_EQ(w.mnuFile->title(), QStringLiteral("&File"));
        EXPECT_EQ(w.mnuRStop->text(), QStringLiteral("St&op"));
    }
}

// The edit boxes of the DO-160 panel's editable lists are announced by their lists' labels, and follow a
// label's new text.
TEST_F(FirmwareWindow, Do160ListEditBoxesAreAnnouncedByTheirLabels)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    w.tabSections->setCurrentIndex(0);
    EXPECT_TRUE(CheckAccessibleNames(&w).empty());
    auto announced = [](QComboBox* list) {
        return QAccessible::queryAccessibleInterface(list->lineEdit())->text(QAccessible::Name);
    };
    EXPECT_EQ(announced(w.cmbFreq), QStringLiteral("Level (Hz):"));
    EXPECT_EQ(announced(w.cmbVMod), QStringLiteral("Depth (V):"));
    w.lblFreq->setText(QStringLiteral("Frequency (Hz):"));
    for (int i = 0; i < 20 && announced(w.cmbFreq) != QStringLiteral("Frequency (Hz):"); ++i) QTest::qWait(10);
    EXPECT_EQ(announced(w.cmbFreq), QStringLiteral("Frequency (Hz):"));
}

TEST_F(FirmwareWindow, Do160DcOffersFiveNormalTestsAndTheCategory)
{
    gOutputMode = ModeDc;
    frmFirmwareMode w(FirmwareKind::Do160);
    EXPECT_FALSE(w.fraDCCat->isHidden());
    EXPECT_TRUE(w.fraGroup->isHidden());
    EXPECT_TRUE(w.cmbFreq->isHidden());
    w.tabSections->setCurrentIndex(0);
    w.cmdSelect->click();
    EXPECT_EQ(TickedEntries(w), (QList<int>{0, 1, 5, 6, 7}));
    EXPECT_EQ(w.Box(5)->text(), QStringLiteral("Under Voltage"));
    w.cmdUnselect->click();
    EXPECT_TRUE(TickedEntries(w).isEmpty());

    // The category rule acts only on the Abnormal tab.
    w.Box(17)->setChecked(true);
    w.tabSections->setCurrentIndex(1);
    w.optDCCat[2]->click();
    EXPECT_FALSE(w.Box(17)->isHidden());
    EXPECT_TRUE(w.Box(17)->isChecked());
    w.tabSections->setCurrentIndex(2);
    w.optDCCat[0]->click();
    EXPECT_TRUE(w.Box(17)->isHidden());
    EXPECT_FALSE(w.Box(17)->isChecked());
    w.optDCCat[1]->click();
    EXPECT_FALSE(w.Box(17)->isHidden());
    // Two minimum tests of 1860 s in DC.
    Tick(w, {0, 1});
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   01:02:00"));
}

TEST_F(FirmwareWindow, Do160EurocaeGroupChangeFollowsThroughTheClicks)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    EXPECT_TRUE(w.fraGroup->isHidden());
    w.optStandard[StdEurocae]->click();
    EXPECT_FALSE(w.fraGroup->isHidden());
    EXPECT_FALSE(w.Box(8)->isHidden());
    Tick(w, {8, 18, 0});
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   00:42:30"));   // 1800 + 360 + 390
    w.optGroup[1]->click();
    EXPECT_TRUE(w.Box(8)->isHidden());
    EXPECT_TRUE(w.Box(18)->isHidden());
    EXPECT_FALSE(w.Box(8)->isChecked());
    EXPECT_FALSE(w.Box(18)->isChecked());
    EXPECT_FALSE(w.Box(9)->isHidden());
    EXPECT_FALSE(w.Box(9)->isChecked());
    EXPECT_EQ(w.cmbInt->count(), 24);
    EXPECT_EQ(w.cmbInt->currentText(), QStringLiteral("1"));
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   01:00:00"));   // entry 0 now 3600

    // Back to DO160D: the table is loaded again and the frequency tests go.
    Tick(w, {6, 9});
    w.optStandard[StdDo160D]->click();
    EXPECT_TRUE(w.Box(9)->isHidden());
    EXPECT_FALSE(w.Box(9)->isChecked());
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   00:35:30"));   // 1800 + 330
    EXPECT_EQ(w.cmbInt->count(), 18);
}

TEST_F(FirmwareWindow, RepeatBoxKeepsOneToNineAndCountsTheRuns)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    Tick(w, {7});
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   00:00:06"));
    w.txtRepeat->setText(QStringLiteral("9"));
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   00:00:27"));
    const std::pair<const char*, const char*> typed[] = {{"0", "2"}, {"15", "9"}, {"", "2"}, {"x", "2"}, {"4", "4"}};
    for (const auto& [text, shown] : typed) {
        w.txtRepeat->setText(QLatin1String(text));
        EXPECT_EQ(w.txtRepeat->text(), QLatin1String(shown)) << text;
    }
}

TEST_F(FirmwareWindow, Do160SinglePhaseHidesUnbalanceAndFixesPhaseA)
{
    gPhaseMode = PhaseSingle;
    frmFirmwareMode w(FirmwareKind::Do160);
    EXPECT_TRUE(w.Box(2)->isHidden());
    EXPECT_TRUE(w.Box(12)->isHidden());
    EXPECT_FALSE(w.fraPhase->isEnabled());
    EXPECT_TRUE(w.optPhase[PhaseOptA]->isChecked());
    EXPECT_FALSE(w.optPhase[PhaseOptAll]->isEnabled());
}

TEST_F(FirmwareWindow, Mil704LowRangeGreysTheOverVoltageTests)
{
    gVoltRange = RangeLow;
    frmFirmwareMode w(FirmwareKind::Mil704);
    EXPECT_FALSE(w.Box(7)->isEnabled());
    EXPECT_FALSE(w.Box(13)->isEnabled());
    w.tabSections->setCurrentIndex(1);
    w.cmdSelect->click();
    EXPECT_EQ(TickedEntries(w), (QList<int>{8, 9, 10}));
    // Phase and revision clicks adjust the durations.
    w.Box(8)->setChecked(false);
    w.Box(9)->setChecked(false);
    w.Box(10)->setChecked(false);
    Tick(w, {3});
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   00:06:02"));
    w.optPhase[PhaseOptB]->click();
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   00:03:00"));
    w.optPhase[PhaseOptA]->click();
    Tick(w, {15});
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   00:00:21"));
    w.optStandard[Rev704D]->click();
    EXPECT_EQ(TotalLine(w), QStringLiteral("Total:   00:00:16"));
}

TEST_F(FirmwareWindow, SplitPhaseDisablesB)
{
    gModelIndex = 17;
    gModelPhaseAngle = 180;
    frmFirmwareMode w(FirmwareKind::Mil704);
    EXPECT_FALSE(w.optPhase[PhaseOptB]->isEnabled());
    EXPECT_TRUE(w.optPhase[PhaseOptC]->isEnabled());
    EXPECT_TRUE(w.optPhase[PhaseOptAll]->isChecked());
}

TEST_F(FirmwareWindow, ActivationReadsTheSourceAndSimulationReadsNothing)
{
    {
        frmFirmwareMode w(FirmwareKind::Do160);
        w.optStandard[StdAirbus]->click();
        w.Form_Activate();
        EXPECT_TRUE(w.optStandard[StdDo160D]->isChecked());
    }
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("DO160:STAN"), QStringLiteral("eur"));
    Unit(0).SetValue(QStringLiteral("DO160:GRO"), QStringLiteral("3"));
    Unit(0).SetValue(QStringLiteral("MIL704:VERS"), QStringLiteral("d"));
    frmFirmwareMode w(FirmwareKind::Do160);
    EXPECT_TRUE(w.optStandard[StdEurocae]->isChecked());
    EXPECT_TRUE(w.optGroup[2]->isChecked());
    EXPECT_EQ(w.cmbInt->count(), 24);
    Unit(0).SetValue(QStringLiteral("DO160:STAN"), QStringLiteral("AIRBUS"));
    Unit(0).SetValue(QStringLiteral("DO160:GRO"), QStringLiteral("7"));
    w.Form_Activate();
    EXPECT_TRUE(w.optStandard[StdAirbus]->isChecked());
    EXPECT_TRUE(w.optGroup[2]->isChecked());
    EXPECT_EQ(Lines(0), (QStringList{"do160:stan?", "do160:gro?", "do160:stan?", "do160:gro?"}));

    frmFirmwareMode m(FirmwareKind::Mil704);
    EXPECT_TRUE(m.optStandard[Rev704D]->isChecked());
    Unit(0).SetValue(QStringLiteral("MIL704:VERS"), QStringLiteral("E"));
    m.Form_Activate();
    EXPECT_TRUE(m.optStandard[Rev704E]->isChecked());
}

// The activation's read-back changes no option the source did not answer for, under another window's run
// (nothing written) and on a silent source, and the status names what was not read; an empty reply still
// selects the default standard.
TEST_F(FirmwareWindow, ActivationWithoutRepliesChangesNoOptionAndNamesIt)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("DO160:STAN"), QStringLiteral("AIRBUS"));
    Unit(0).SetValue(QStringLiteral("DO160:GRO"), QStringLiteral("2"));
    frmFirmwareMode w(FirmwareKind::Do160);
    ASSERT_TRUE(w.optStandard[StdAirbus]->isChecked());
    ASSERT_TRUE(w.optGroup[1]->isChecked());
    Unit(0).SetValue(QStringLiteral("DO160:STAN"), QString());
    Unit(0).SetValue(QStringLiteral("DO160:GRO"), QStringLiteral("3"));
    {
        QWidget runWindow;
        runWindow.setWindowTitle(QStringLiteral("Output Sequencer"));
        const RunRegistration run{&runWindow, RunKind::Run, [] { return true; }, [] {}};
        Unit(0).ClearLog();
        bool done = false;
        QTimer::singleShot(0, &w, [&] {
            w.Form_Activate();
            done = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return done; }, 5000));
        EXPECT_TRUE(Lines(0).isEmpty()) << Lines(0).join(QStringLiteral(" | ")).toStdString();
    }
    EXPECT_TRUE(w.optStandard[StdAirbus]->isChecked());
    EXPECT_TRUE(w.optGroup[1]->isChecked());
    const QString underRun = QStringLiteral("the run in \"Output Sequencer\" is under way; do this after it ends or is stopped");
    EXPECT_EQ(w.StatusText(), QStringLiteral("Not read: \"do160:stan?\" not sent: %1; \"do160:gro?\" not sent: %1.").arg(underRun));

    // Answered, the empty standard selects the default as ever.
    w.Form_Activate();
    EXPECT_TRUE(w.optStandard[StdDo160D]->isChecked());
    EXPECT_TRUE(w.optGroup[2]->isChecked());
    Unit(0).SetValue(QStringLiteral("MIL704:VERS"), QStringLiteral("E"));
    frmFirmwareMode m(FirmwareKind::Mil704);
    ASSERT_TRUE(m.optStandard[Rev704E]->isChecked());
    m.optStandard[Rev704D]->click();

    FakeFaults silent;
    silent.silent = true;
    Unit(0).SetFaults(silent);
    Unit(0).SetValue(QStringLiteral("DO160:STAN"), QStringLiteral("EUR"));
    w.Form_Activate();
    EXPECT_TRUE(w.optStandard[StdDo160D]->isChecked());
    EXPECT_TRUE(w.optGroup[2]->isChecked());
    EXPECT_TRUE(w.StatusText().startsWith(QStringLiteral("Not read: no reply"))) << w.StatusText().toStdString();
    EXPECT_TRUE(w.StatusText().contains(QStringLiteral("\"do160:stan?\""))) << w.StatusText().toStdString();
    m.Form_Activate();
    EXPECT_TRUE(m.optStandard[Rev704D]->isChecked());
    EXPECT_TRUE(m.StatusText().contains(QStringLiteral("\"mil704:vers?\""))) << m.StatusText().toStdString();
}

TEST_F(FirmwareWindow, RegisteredAsModalPanels)
{
    Forms::Clear();
    RegisterAvionicsWindows();
    for (const char* name : {"frmRTCA", "frmMil704"}) {
        QString shown;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            shown = w->objectName();
            modal = w->isModal();
            w->close();
        });
        EXPECT_TRUE(Forms::Run(QLatin1String(name), Forms::Action::ShowModal));
        EXPECT_EQ(shown, QLatin1String(name));
        EXPECT_TRUE(modal);
    }
    Forms::Clear();
}
