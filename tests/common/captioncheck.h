#pragma once
// How readable a control's caption is as drawn: the control grabbed, its face the most common colour
// inside its frame, its caption the drawn pixel that stands out most from that face.
//
//     EXPECT_GE(RenderedCaptionContrast(button), 4.5);
#include "platform/contrast.h"

#include <QHash>
#include <QImage>
#include <QWidget>
#include <algorithm>

inline double RenderedCaptionContrast(QWidget* control)
{
    const QImage image = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Inside the frame: the border and a focus frame are not the caption.
    const QRect inner = image.rect().adjusted(4, 4, -4, -4);
    QHash<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) ++counts[image.pixel(x, y)];
    if (counts.isEmpty()) return 1.0;
    QRgb face = counts.begin().key();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts.value(face)) face = it.key();
    double best = 1.0;
    for (auto it = counts.begin(); it != counts.end(); ++it) best = std::max(best, ContrastRatio(QColor(it.key()), QColor(face)));
    return best;
}
