#pragma once
// A test window's result label as the operator sees it: its text, the colour it is drawn on and how far
// its text stands out from that colour (4.5:1 or more reads well), from a rendering of the label.
//
//     const auto busy = WatchBusyLook(window);     // before the run
//     ... run ...
//     ExpectReadableResult(*busy, "BUSY", ResultColour::Busy);
// or, for a run that ends in a pass: ExpectReadableBusyThenPass(window, [&] { window.cmdStart->click(); });
#include "common/privatefolders.h"
#include "common/captioncheck.h"
#include "compliance/services/testframe.h"

#include <QDir>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

struct ResultLabelLook {
    QString text;
    QColor face;
    double contrast = 0;
};

inline ResultLabelLook LookOfResult(QLabel* label)
{
    return {label->text(), RenderedFace(label), RenderedCaptionContrast(label)};
}

// The result label's look the first time the window shows a status while the label says "BUSY".
inline std::shared_ptr<ResultLabelLook> WatchBusyLook(TestWindowFrame& window)
{
    auto look = std::make_shared<ResultLabelLook>();
    QObject::connect(&window, &TestWindowFrame::StatusChanged, &window, [&window, look] {
        if (!look->text.isEmpty() || window.lblResult->text() != QStringLiteral("BUSY")) return;
        *look = LookOfResult(window.lblResult);
        if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
            window.grab().save(QDir(RenderingFolder()).filePath(window.metaObject()->className() + QStringLiteral("_busy.png")));
    });
    return look;
}

inline void ExpectReadableResult(const ResultLabelLook& look, const QString& text, const QColor& colour)
{
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(look.text, text);
    EXPECT_EQ(look.face, colour) << look.face.name().toStdString();
    EXPECT_GE(look.contrast, 4.5);
}

// Shows the window, runs `run` (a run that ends in a pass) and expects "BUSY" while it went, then "PASS",
// each readable on its colour.
inline void ExpectReadableBusyThenPass(TestWindowFrame& window, const std::function<void()>& run)
{
    window.show();
    const auto busy = WatchBusyLook(window);
    run();
    EXPECT_EQ(window.StatusText(), QStringLiteral("Test completed"));
    ExpectReadableResult(*busy, QStringLiteral("BUSY"), ResultColour::Busy);
    ExpectReadableResult(LookOfResult(window.lblResult), QStringLiteral("PASS"), ResultColour::Passed);
}
