#pragma once
// Layout of the main window's front panel in twips (1/1440 inch), as the window is designed, and the
// stacking of its frames. Pure functions: a test calls them without a window.

#include <QRect>

namespace layout {

// Twips to device-independent pixels (15 twips a pixel at 96 dpi), rounded.
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);

// The design's top of the client area below the main tool bar; frames are placed relative to it.
constexpr int kToolbarHeight = 420;

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    int bottom() const { return top + height; }
    int right() const { return left + width; }
};

// The frames and controls SetControlLocations places.
struct PanelGeometry {
    Rect fraFreq, fraMode, fraImpedance, fraOutput, fraWave, RefreshScreen, cmdClearSystFault, lblDemoMode;
    Rect fraRelay, fraRange, fraPhase, chkALC, chkALCTrip, fraProt, fraSense, fraClip, fraZnet, fraVoltRef;
    Rect cmdSave, cmdRecall, cmbNvm, imgLogo;
    int windowWidth = 11580;     // outer width of the window (the front panel's least width)
    int toolbar2Top = 7590;      // top of the logo tool bar along the bottom
};

// Every control of PanelGeometry where the design puts it (hidden frames: impedance, clipped sine,
// accessory, input reference).
PanelGeometry DesignGeometry();

// Stacks the frames in two columns from their present heights. The left column keeps a hidden frame's
// place; the lower right column (sense, clipped sine, accessory, input reference) follows one fixed order
// from the sense frame, each shown frame 100 below the last shown one, so repeated runs never move it.
// Lefts other than the logo's and the register buttons', all widths and all heights are kept.
PanelGeometry SetControlLocations(PanelGeometry g);

// Where a window of `wanted` geometry opens on a screen whose free area is `available`: at least `least`
// (what its bars and panel need), no larger than the free area where `least` allows, and moved left and up
// as far as needed so that its right and bottom edges stay on the screen (`frame`: the extra the window
// frame adds to each side's total, width and height).
QRect FitOnScreen(const QRect& wanted, const QSize& least, const QRect& available, const QSize& frame = QSize(0, 0));

} // namespace layout
