// The IEC 61000-4-13 window's result labels read well in every state a run leaves them in: their
// colour (cyan, green, red) and a text that stands out from it by at least 4.5:1, read from a rendering.
#include "common/windowcheck.h"
#include "compliance/iec413/iec413rig.h"
#include "platform/contrast.h"

#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// What a rendering of the label shows: the colour that fills most of it, and the contrast of the pixel
// that stands out most from that colour (the core of the text).
struct LabelLook {
    QColor back;
    double contrast = 0;
};
LabelLook LookOf(QLabel* label)
{
    const QImage image = label->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb back = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            back = it.key();
        }
    LabelLook look{QColor(back), 1};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        look.contrast = std::max(look.contrast, ContrastRatio(QColor(back), QColor(it.key())));
    return look;
}

class Iec413Labels : public Iec413Window {
protected:
    void SetUp() override
    {
        Iec413Window::SetUp();
        Clock::SetSpeed(400);
    }
    // Expects the label to show `text` on `colour`, readable.
    static void ExpectShown(QLabel* label, const QString& text, const QColor& colour)
    {
        SCOPED_TRACE(label->objectName().toStdString() + " \"" + text.toStdString() + "\"");
        EXPECT_EQ(label->text(), text);
        const LabelLook look = LookOf(label);
        EXPECT_EQ(look.back, colour) << look.back.name().toStdString();
        EXPECT_GE(look.contrast, 4.5);
    }
};

TEST_F(Iec413Labels, EveryResultStateReadsOnItsColour)
{
    const QColor cyan(0, 255, 255), green(0, 255, 0), red(255, 0, 0);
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
    bool busySeen = false;
    QObject::connect(&w, &frmNewIEC413::StatusChanged, &w, [&](const QString&) {
        if (busySeen || !w.TestRunning || w.lblResult->text() != QStringLiteral("BUSY")) return;
        busySeen = true;
        ExpectShown(w.lblResult, QStringLiteral("BUSY"), cyan);
    });
    answers = {vbNo, vbYes};
    w.mnuRAll_Click();
    EXPECT_TRUE(busySeen);
    ExpectShown(w.lblTestResult[GroupFlatTop], QStringLiteral("FAIL"), red);
    ExpectShown(w.lblTestResult[GroupOverswing], QStringLiteral("PASS"), green);
    ExpectShown(w.lblRegulationResult, QStringLiteral("SKIPPED"), cyan);
    ExpectShown(w.lblResult, QStringLiteral("DONE"), green);
    w.TabStrip1->setCurrentIndex(3);   // "Voltage THD"
    ExpectShown(w.lblTHDResult, QStringLiteral("SKIPPED"), cyan);
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir::temp().filePath(QStringLiteral("frmNewIEC413_labels.png")));
}

} // namespace
