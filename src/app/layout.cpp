#include "app/layout.h"

#include "platform/twips.h"

#include <initializer_list>

namespace layout {

// The window is laid out in logical pixels at 96 per inch (Qt scales them for the screen).
int TwipsToPixels(int twips) { return qRound(::TwipsToPixels(twips, 96.0)); }
int PixelsToTwips(int pixels) { return qRound(::PixelsToTwips(pixels, 96.0)); }

PanelGeometry DesignGeometry()
{
    PanelGeometry g;
    g.fraFreq = {120, 600, 4335, 975};
    g.fraMode = {4560, 600, 1575, 975};
    g.fraImpedance = {120, 1560, 6015, 600, false};
    g.fraOutput = {120, 2160, 6015, 2565};
    g.fraWave = {120, 4800, 6015, 735};
    g.RefreshScreen = {4440, 5760, 1635, 300};
    g.cmdClearSystFault = {4440, 6240, 1635, 450};
    g.lblDemoMode = {120, 5760, 2910, 360};
    g.fraRelay = {6360, 600, 3480, 615};
    g.fraRange = {6360, 1315, 3480, 615};
    g.fraPhase = {6360, 1930, 3480, 630};
    g.chkALC = {9000, 2080, 710, 255};
    g.chkALCTrip = {9000, 2315, 615, 210};
    g.fraProt = {6360, 2601, 3480, 700};
    g.fraSense = {6360, 3363, 3480, 615};
    g.fraClip = {6360, 4040, 3480, 735, false};
    g.fraZnet = {6360, 4837, 2540, 615, false};
    g.fraVoltRef = {6360, 5520, 2535, 615, false};
    g.cmdSave = {8400, 7095, 800, 300};
    g.cmdRecall = {9360, 7095, 800, 300};
    g.cmbNvm = {10320, 7080, 800, 330};
    g.imgLogo = {8400, 6390, 2800, 1000};   // the buttons sit in its lower part
    return g;
}

PanelGeometry SetControlLocations(PanelGeometry g)
{
    // Top row.
    g.fraFreq.top = 600;
    g.fraMode.top = g.fraFreq.top;
    // Left column: each 100 below the one before, hidden frames included.
    g.fraImpedance.top = g.fraFreq.bottom() + 100;
    g.fraOutput.top = g.fraImpedance.bottom() + 100;
    g.fraWave.top = g.fraOutput.bottom() + 100;
    g.RefreshScreen.top = g.fraWave.bottom() + 100;
    g.cmdClearSystFault.top = g.RefreshScreen.bottom() + 100;
    // Right column.
    g.fraRelay.top = g.fraFreq.top;
    g.fraRange.top = g.fraRelay.bottom() + 100 - 120;
    g.fraPhase.top = g.fraRange.bottom() + 100 - 100;
    g.fraProt.top = g.fraPhase.bottom() + 100;
    g.fraSense.top = g.fraProt.bottom() + 100;
    int lastBottom = g.fraSense.bottom();
    for (Rect* r : {&g.fraClip, &g.fraZnet, &g.fraVoltRef}) {
        r->top = lastBottom + 100;
        if (r->visible) lastBottom = r->bottom();
    }
    // The ALC boxes over the phase-mode frame.
    g.chkALC.top = g.fraPhase.top + 80 + 40;
    g.chkALCTrip.top = g.chkALC.bottom() + 20;
    // Logo and register buttons at the lower right.
    g.imgLogo.left = g.windowWidth - g.imgLogo.width - 200;
    g.imgLogo.top = g.toolbar2Top - g.imgLogo.height - 200;
    g.lblDemoMode.top = g.RefreshScreen.top;
    const int gap = static_cast<int>(100 * 1.5);
    g.cmdSave.left = g.imgLogo.left;
    g.cmdRecall.left = g.cmdSave.right() + gap;
    g.cmbNvm.left = g.cmdRecall.right() + gap;
    return g;
}

} // namespace layout
