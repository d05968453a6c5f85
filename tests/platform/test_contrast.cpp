// Captions on coloured buttons: readable whether the button is enabled or not.
#include "platform/widgets/contrast.h"

#include <QString>
#include <gtest/gtest.h>

TEST(Contrast, CaptionsOnTheButtonColoursStayReadableWhenDisabled)
{
    struct Case { QColor face; QColor enabled; };
    const Case cases[] = {
        {QColor(0, 255, 0), Qt::black},      // "Off" on bright green
        {QColor(255, 0, 0), Qt::black},      // "On" on red
        {QColor(0, 0, 128), Qt::white},      // dark blue
        {QColor(240, 240, 240), Qt::black},  // a plain light face
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptionColor(c.face), c.enabled) << c.face.name().toStdString();
        const QColor disabled = CaptionColor(c.face, false);
        EXPECT_GE(ContrastRatio(disabled, c.face), 4.5) << c.face.name().toStdString();
        // Dimmer than the enabled caption where there is room for it, so the state still shows.
        if (ContrastRatio(c.enabled, c.face) > 6) {
            EXPECT_NE(disabled, c.enabled) << c.face.name().toStdString();
        }
    }
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    const QString style = ColouredButtonStyle(QColor(0, 255, 0), QStringLiteral("font-weight: bold;"));
    EXPECT_TRUE(style.contains(QStringLiteral("background-color: #00ff00")));
    EXPECT_TRUE(style.contains(QStringLiteral("QPushButton:disabled { color: #")));
    EXPECT_TRUE(style.contains(QStringLiteral("font-weight: bold;")));
    EXPECT_TRUE(ColouredButtonStyle(QColor()).isEmpty());   // no colour: the plain button face
}
