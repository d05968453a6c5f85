#pragma once
// Help by topic number, in the program's help window (HTML pages compiled in under :/help/), and
// the placement of windows on the screen.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// The help window type of the edition, from gManufacturer with trailing blanks removed (exact
// comparison); the empty text for an edition without help.
QString HelpWindowType();

// Opens help topic `topic` (0 = contents). A topic without a page shows the help index. An edition
// without help opens nothing. Returns whether the help window was opened.
bool ShowHelp(int topic);
// Opens the help index.
bool ShowHelpIndex();
// The resource page for a topic (":/help/<topic>.html"), or the index when the topic has none.
QString HelpPageFor(int topic);
// The help window (created on first use, hidden until help is shown) and the page it shows.
QWidget* HelpWindow();
QString HelpWindowPage();

// Moves `window` to the centre of the available area of its screen (clear of task bars and docks),
// without changing its size. A window not yet shown is centred at the size it will show at.
void CenterForm(QWidget* window);
// Moves `window` to the centre of its owner's window (of the screen when it has none), whole on the
// screen's available area as far as it fits.
void CenterOnOwner(QWidget* window, const QWidget* owner);
// Moves `window` back onto the available area of its screen where it reaches beyond it; a window larger
// than the area keeps its title bar and left edge on it.
void KeepOnScreen(QWidget* window);

// Gives a window not yet shown the size it will show at (showing it would give it the size its layout
// asks for), not the toolkit's first guess of 640 x 480; a shown window keeps its size.
void SettleWindowSize(QWidget* window);
// The size of `window` with the frame the window system draws around it. Before the window's first
// showing its frame is not known: that of another shown window stands in for it.
QSize WindowFrameSize(const QWidget* window);

// Where a window frame of `frame` size stands centred on `over` and moved into `area` as far as it fits:
// its top-left corner. A frame larger than the area stands at the area's top-left corner.
QPoint CentredWithin(const QRect& over, const QSize& frame, const QRect& area);
// The top-left corner that moves `frame` into `area` as far as it fits (unchanged when it lies inside).
QPoint MovedWithin(const QRect& frame, const QRect& area);
