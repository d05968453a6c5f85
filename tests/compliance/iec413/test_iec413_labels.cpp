// The IEC 61000-4-13 window's result labels read well in every state a run leaves them in: their
// colour (cyan, green, red) and a text that stands out from it by at least 4.5:1, read from a rendering.
#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "compliance/iec413/iec413rig.h"
#include "compliance/services/resultlook.h"

#include <QDir>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class Iec413Labels : public Iec413Window {
protected:
    void SetUp() override
    {
        Iec413Window::SetUp();
        Clock::SetSpeed(400);
    }
    // The label's look at the first status the window shows while the run goes and the label says `text`.
    std::shared_ptr<ResultLabelLook> WatchWhileRunning(frmNewIEC413& w, QLabel* label, const QString& text)
    {
        auto look = std::make_shared<ResultLabelLook>();
        QObject::connect(&w, &frmNewIEC413::StatusChanged, &w, [&w, label, text, look](const QString&) {
            if (!look->text.isEmpty() || !w.TestRunning || label->text() != text) return;
            *look = LookOfResult(label);
            if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
                w.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmNewIEC413_%1_%2.png").arg(label->objectName(), text)));
        });
        return look;
    }
};

TEST_F(Iec413Labels, EveryResultStateReadsOnItsColour)
{
    gInterfaceType = InterfaceSimulation;
    frmNewIEC413& w = Open();
    for (int g = 0; g < kTestGroupCount; ++g) w.chkMode[size_t(g)]->setChecked(g == GroupFlatTop || g == GroupOverswing);
    w.chkOptions[0]->setChecked(true);    // the verdict after each group
    w.chkOptions[2]->setChecked(false);   // no distortion pre-test: "SKIPPED"
    w.chkOptions[3]->setChecked(false);   // no regulation check: "SKIPPED"
    w.txtPreTest->setText(QStringLiteral("0"));
    w.Settings.FCURV_DWE = 2;
    w.Settings.FCURV_PAU = 1;
    w.Settings.OSWCURV_DWE = 2;
    w.Settings.OSWCURV_PAU = 1;
    w.TabStrip1->setCurrentIndex(0);
    const QString busy = QStringLiteral("BUSY");
    // The run's result, and each group's while it runs (in its frame, locked for the run).
    const auto runBusy = WatchWhileRunning(w, w.lblResult, busy);
    const auto flatTopBusy = WatchWhileRunning(w, w.lblTestResult[GroupFlatTop], busy);
    const auto overswingBusy = WatchWhileRunning(w, w.lblTestResult[GroupOverswing], busy);
    answers = {vbNo, vbYes};
    w.mnuRAll_Click();
    ExpectReadableResult(*runBusy, busy, ResultColour::Busy);
    ExpectReadableResult(*flatTopBusy, busy, ResultColour::Busy);
    ExpectReadableResult(*overswingBusy, busy, ResultColour::Busy);
    ExpectReadableResult(LookOfResult(w.lblTestResult[GroupFlatTop]), QStringLiteral("FAIL"), ResultColour::Failed);
    ExpectReadableResult(LookOfResult(w.lblTestResult[GroupOverswing]), QStringLiteral("PASS"), ResultColour::Passed);
    for (int g : {GroupSweep, GroupHarmonics, GroupMeister})
        ExpectReadableResult(LookOfResult(w.lblTestResult[size_t(g)]), QStringLiteral("SKIPPED"), ResultColour::Busy);
    ExpectReadableResult(LookOfResult(w.lblRegulationResult), QStringLiteral("SKIPPED"), ResultColour::Busy);
    ExpectReadableResult(LookOfResult(w.lblResult), QStringLiteral("DONE"), ResultColour::Passed);
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmNewIEC413_labels.png")));
    w.TabStrip1->setCurrentIndex(3);   // "Voltage THD"
    ExpectReadableResult(LookOfResult(w.lblTHDResult), QStringLiteral("SKIPPED"), ResultColour::Busy);

    // Without the verdict after each group, a group that ran says "DONE" on its cyan until the verdict at
    // the end; clearing a group's box clears its label of text and colour.
    w.TabStrip1->setCurrentIndex(0);
    w.chkOptions[0]->setChecked(false);
    const auto flatTopDone = WatchWhileRunning(w, w.lblTestResult[GroupFlatTop], QStringLiteral("DONE"));
    answers = {vbYes};
    w.mnuRAll_Click();
    ExpectReadableResult(*flatTopDone, QStringLiteral("DONE"), ResultColour::Busy);
    ExpectReadableResult(LookOfResult(w.lblTestResult[GroupFlatTop]), QStringLiteral("PASS"), ResultColour::Passed);
    w.chkMode[GroupFlatTop]->click();
    EXPECT_EQ(w.lblTestResult[GroupFlatTop]->text(), QString());
    EXPECT_EQ(w.lblTestResult[GroupFlatTop]->styleSheet(), QString());
}

} // namespace
