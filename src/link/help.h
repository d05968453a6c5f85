#pragma once
// Help by topic number, in the program's help window (HTML pages compiled in under :/help/), and
// the placement of windows on the screen.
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
// without changing its size.
void CenterForm(QWidget* window);
