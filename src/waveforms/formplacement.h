#pragma once
// Placing the waveform windows' controls in twips, and the hourglass pointer for a scope.
#include "platform/twips.h"

#include <QApplication>
#include <cmath>

namespace wavewin {

inline int Px(int twips) { return ScreenTwipsToPixels(twips); }
inline int Tw(int pixels) { return int(std::lround(ScreenPixelsToTwips(pixels))); }

template <typename W> W* Place(W* w, int left, int top, int width, int height)
{
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace wavewin
