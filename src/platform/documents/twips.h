#pragma once
// Twips (1/1440 inch) are the length unit the windows and reports are laid out in.
#include <QtGlobal>

constexpr double kTwipsPerInch = 1440.0;

inline double TwipsToPixels(double twips, double dpi) { return twips * dpi / kTwipsPerInch; }
inline double PixelsToTwips(double pixels, double dpi) { return pixels * kTwipsPerInch / dpi; }
// A twip on the screen: the logical resolution of the primary screen (96 dpi when there is none).
double ScreenDpi();
inline int ScreenTwipsToPixels(double twips) { return qRound(TwipsToPixels(twips, ScreenDpi())); }
inline double ScreenPixelsToTwips(double pixels) { return PixelsToTwips(pixels, ScreenDpi()); }
