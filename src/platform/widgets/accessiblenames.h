#pragma once
// Accessible names as the operator reads them, installed once at start-up for every window:
// - a group box that stands inside another group box is announced by its own title (by default a screen
//   reader announces it by the outer box's title), access-key '&' left out, as its buttons already are;
// - a control without a caption of its own (a box, list, grid, slider, progress bar) is announced by the
//   text of its label: the label that stands before it in its layout row (or a check box or option
//   button there, whose caption labels it), else the label right above it, else the caption of the
//   tab page it stands alone on. A label that names one control becomes that control's buddy, so the
//   name follows the label's text; controls that share one label (a row of phase boxes, the four numbers
//   of an IP address) are told apart by the heading above their column ("Volt RMS (V): Phase A") or by
//   their place ("IP Address : (2 of 4)"); a label that is a mere letter ("A:") names its control together
//   with the title of its frame ("Waveforms: A:"); an option button with another one before it on its
//   line is one of a choice ("(o) CC (o) CV [delay]"), no label of the control after it; and what stands
//   above a control is its label only where the label stands there alone (a row of boxes and frames
//   ending in a label heads nothing below it);
// - a status-bar panel that shows nothing yet is announced by its tool tip, never by the panel beside it;
// - a button that shows only an icon is announced by its tool tip;
// - the edit box of an editable list is announced by the list's name (its label, else its frame).
// A control the program names itself (setAccessibleName, or a label that is its buddy) keeps that name.
// The names are given when a window is shown, and again for controls that appear later.
class QAbstractButton;
class QString;
class QToolBar;
class QWidget;

void InstallAccessibleCaptions();

// Names the unnamed controls of `window` as above (InstallAccessibleCaptions does it on every show).
void NameControlsByLabels(QWidget* window);

// Names a tool bar for a screen reader, in words: its title and its accessible name alike (the toolkit
// announces a tool bar by the title it had when first asked, so name it as soon as it is made).
void NameToolBar(QToolBar* bar, const QString& name);

// Names a button whose caption is only a letter or a digit ("A", "0") for a screen reader, in words:
// what it chooses, then its caption ("Phase A", "Wave group 0"). A caption in words stays its name.
void NameButtonInWords(QAbstractButton* button, const QString& what);
// The same for a phase's letter: "Phase A".
void NamePhaseButton(QAbstractButton* button);
