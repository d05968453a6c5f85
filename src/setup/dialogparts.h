#pragma once
// Parts the set-up dialogs share: the Close, Cancel and Help buttons, and the syntax test that never
// throws.
#include <functional>

class QBoxLayout;
class QPushButton;
class QWidget;

struct DialogButtons {
    QPushButton* ok = nullptr;       // "Cl&ose"
    QPushButton* cancel = nullptr;   // "&Cancel"
    QPushButton* help = nullptr;     // "&Help": shows help topic `helpTopic`
};
// Adds the three buttons to the end of `row` (none a default button, so Return does not close).
DialogButtons AddDialogButtons(QWidget* dialog, QBoxLayout* row, int helpTopic);

// UsesNewSyntax, false when it cannot tell.
bool NewSyntaxOrFalse();

// Runs an event handler: an error it raises goes to the first status-bar panel as "<where>: <text>" and
// never into the event loop.
void RunTrapped(const char* where, const std::function<void()>& handler);
