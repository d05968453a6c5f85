#pragma once
// The window check: does a window, as the operator sees it at its default size, show every control
// and every text whole, and announce each control by its caption?
//
//     #include "common/windowcheck.h"
//
//     frmFoo w;                       // set it up as the case needs (model, mode, values shown)
//     EXPECT_WINDOW_OK(&w);           // or: EXPECT_TRUE(WindowPasses(&w)); or: CheckWindow(&w).empty()
//
// CheckWindow shows the window (offscreen in the tests) at the size it gives itself, lets it lay out,
// then walks every visible control and returns one readable line per problem (empty: the window passes):
//  - a control that reaches outside its parent (off the client area, over the edge of its frame);
//  - a control of a main window lying under its menu bar, a tool bar or the status bar;
//  - a control covering a visible sibling (two controls sharing pixels);
//  - the text of a label, push button, check box, option button or group-box title wider than the room
//    the control gives it, by the font's metrics (mnemonic '&' not counted);
//  - a graph whose axis labels (or other texts) are cut short ("..."), overlap or reach outside it;
//  - a grid whose visible column or row headers or cells are too narrow for their text;
//  - a control whose accessible name (what a screen reader says) is not its visible caption (the
//    access-key '&' left out); a button or frame whose caption is only a letter or symbols ("A", "▲")
//    is announced by words instead ("Phase A", "Trigger step up");
//  - a control announced by a name that says nothing of it: a single letter or digit, or symbols alone;
//  - a control, or a label that shows nothing yet, announced by its tool tip or by a frame's title where a
//    label names it (its buddy, the label or caption before it on its line or just above it, or for the
//    one control of its kind in a frame, the frame's title) and the name says nothing of that label; an
//    option button with another one before it on its line is one of a choice, not a label;
//  - a status panel that shows nothing and is announced by no name, or by the text of another control
//    (the date of the panel beside it); a grid announced by the label or caption of another control than
//    its own label (the output indicator above it, a reading's caption at the end of the row above);
//  - a control without a caption (a box, list, the edit box of an editable list, grid, slider, icon
//    button, tool bar) that a screen reader cannot announce by what the window shows: no name, its object
//    name or another name made in code ("txtVoltRMS(0)", "Toolbar2", "LogoImages"), a name that is no
//    text of the window (a label, caption, frame title, tab or the window's title, with a column heading
//    or "(2 of 4)" where several controls share one label; an icon button's tool tip; a tool bar's name
//    in words, given as its accessible name and its title alike: the toolkit announces a tool bar by its
//    title), or the name of another such control in the same frame, tab page or window;
//  - a grid that keeps the keyboard: Tab on its last cell, or Shift+Tab on its first, does not take the focus
//    to another control of the window (Tab must reach every control; probed without focus events);
//  - the window larger than the screen it must fit (WindowCheckOptions::screen, 1280 x 1024 by default);
//  - the window, where the program placed it, reaching outside the available area of its screen (checked
//    where the screen is at least as large as the one it must fit: the tests' own small screen cannot
//    hold a window the real one does; CheckWindowPlacement checks a window opened on such a screen).
// Other composite controls (combo boxes, spin boxes, ...) are checked as a whole, not inside.
//
// A control that is meant to lie under its siblings (a decoration drawn behind others, a line) is marked
// in the window's code with `w->setProperty("windowCheckMayCover", true)`; a pair of controls meant to
// share pixels is listed in WindowCheckOptions::mayOverlap. Word-wrapped and rich-text labels are
// checked by their height instead of their width.
#include <QSize>
#include <QString>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

class QWidget;

struct WindowCheckOptions {
    // The screen the window must fit at its default size (an empty size skips that check).
    QSize screen{1280, 1024};
    // Pairs of sibling controls allowed to overlap.
    std::vector<std::pair<const QWidget*, const QWidget*>> mayOverlap;
};

// Shows `window` (when not yet shown), lays it out and returns its problems, one readable line each,
// naming the control by its object name (else its class) and its path from the window.
std::vector<QString> CheckWindow(QWidget* window, const WindowCheckOptions& options = {});

// The screen-reader part of the check alone: the controls of a window (shown as CheckWindow shows it)
// that are announced by other than their caption, by no caption, by their object name, by no text of the
// window, by a letter or symbol alone, or alike.
std::vector<QString> CheckAccessibleNames(QWidget* window);

// The placement part of the check alone: whether `window`, shown where the program placed it, lies whole
// on the available area of its screen (its frame included). Its screen must be at least as large as
// WindowCheckOptions::screen for the answer to say anything of the real one; a smaller one gives a
// problem saying so.
std::vector<QString> CheckWindowPlacement(QWidget* window, const WindowCheckOptions& options = {});

// The check as a gtest assertion result listing every problem.
::testing::AssertionResult WindowPasses(QWidget* window, const WindowCheckOptions& options = {});

#define EXPECT_WINDOW_OK(w) EXPECT_TRUE(WindowPasses(w))
#define ASSERT_WINDOW_OK(w) ASSERT_TRUE(WindowPasses(w))

// Saves what the window shows to a PNG (for a look at a rendering); returns false when it cannot.
bool SaveWindowImage(QWidget* window, const QString& path);
// The window check of `window` at its default size (a gtest expectation naming `name`), and a rendering
// "<name>.png" in the rendering folder (common/privatefolders.h) for a look.
void ExpectLaidOutAndRendered(QWidget* window, const QString& name);
