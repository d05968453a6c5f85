#include "app/layout.h"

#include "platform/documents/twips.h"

#include <algorithm>
#include <initializer_list>

namespace layout {

// The window is laid out in logical pixels at 96 per inch (Qt scales them for the screen).
int TwipsToPixels(int twips) { return qRound(::TwipsToPixels(twips, 96.0)); }
int PixelsToTwips(int pixels) { return qRound(::PixelsToTwips(pixels, 96.0)); }

PanelGeometry DesignGeometry()
{
    PanelGeometry g;
    // The left column is wider than the first design and the right column stands further right, so
    // that the phase columns show the widest values (-150.00, 125.00) and every caption shows whole.
    g.fraFreq = {120, 600, 5535, 975};
    g.fraMode = {5760, 600, 1575, 975};
    g.fraImpedance = {120, 1560, 7215, 600, false};
    g.fraOutput = {120, 2160, 7215, 2565};
    g.fraWave = {120, 4800, 7215, 735};
    g.RefreshScreen = {5640, 5760, 1635, 300};
    g.cmdClearSystFault = {5640, 6240, 1635, 450};
    g.lblDemoMode = {120, 5760, 2910, 360};
    g.fraRelay = {7560, 600, 3780, 615};
    g.fraRange = {7560, 1315, 3780, 615};
    g.fraPhase = {7560, 1930, 3780, 700};
    g.chkALC = {10200, 2080, 900, 255};
    g.chkALCTrip = {10200, 2315, 900, 255};
    g.fraProt = {7560, 2601, 3780, 700};
    g.fraSense = {7560, 3363, 3780, 615};
    g.fraClip = {7560, 4040, 3780, 735, false};
    g.fraZnet = {7560, 4837, 2540, 615, false};
    g.fraVoltRef = {7560, 5520, 2535, 615, false};
    g.cmdSave = {8400, 7095, 800, 300};
    g.cmdRecall = {9360, 7095, 800, 300};
    g.cmbNvm = {10320, 7080, 800, 330};
    g.imgLogo = {8400, 6390, 2800, 1000};   // the buttons sit in its lower part
    g.windowWidth = 11580;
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
    // The design's -120 and -100 would let the frames overlap: they touch at most.
    g.fraRange.top = std::max(g.fraRelay.bottom() + 100 - 120, g.fraRelay.bottom());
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
    g.chkALCTrip.top = g.chkALC.bottom();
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

QRect FitOnScreen(const QRect& wanted, const QSize& least, const QRect& available, const QSize& frame)
{
    if (available.isEmpty()) return QRect(wanted.topLeft(), wanted.size().expandedTo(least));
    const QSize room = available.size() - frame;
    QSize size = wanted.size().expandedTo(least).boundedTo(room).expandedTo(least);
    int left = std::min(wanted.left(), available.left() + room.width() - size.width());
    int top = std::min(wanted.top(), available.top() + room.height() - size.height());
    left = std::max(left, available.left());
    top = std::max(top, available.top());
    return QRect(QPoint(left, top), size);
}

} // namespace layout
