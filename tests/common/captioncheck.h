#pragma once
// How readable a control's caption is as drawn: the control grabbed, its face the most common colour
// inside its frame, its caption the drawn pixel that stands out most from that face.
//
//     EXPECT_GE(RenderedCaptionContrast(button), 4.5);
//     EXPECT_EQ(RenderedFace(label), QColor(0, 255, 255));
#include "platform/widgets/contrast.h"

#include <QHash>
#include <QImage>
#include <QWidget>
#include <algorithm>

// The colours drawn inside the control's frame (the border and a focus frame are not the caption), each
// with how often it is drawn.
inline QHash<QRgb, int> RenderedColours(QWidget* control)
{
    const QImage image = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inner = image.rect().adjusted(4, 4, -4, -4);
    QHash<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) ++counts[image.pixel(x, y)];
    return counts;
}

// The control's face as drawn: the most common colour inside its frame.
inline QColor RenderedFace(QWidget* control)
{
    const QHash<QRgb, int> counts = RenderedColours(control);
    if (counts.isEmpty()) return {};
    QRgb face = counts.begin().key();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts.value(face)) face = it.key();
    return QColor(face);
}

inline double RenderedCaptionContrast(QWidget* control)
{
    const QHash<QRgb, int> counts = RenderedColours(control);
    if (counts.isEmpty()) return 1.0;
    const QColor face = RenderedFace(control);
    double best = 1.0;
    for (auto it = counts.begin(); it != counts.end(); ++it) best = std::max(best, ContrastRatio(QColor(it.key()), face));
    return best;
}
