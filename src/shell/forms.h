#pragma once
// The windows the main window opens, each reached through one opener that its own folder registers.
// A window that no opener serves yet is "not available": the caller's entry says so in the first
// status-bar panel and goes on.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace Forms {

enum class Action {
    ShowModal,      // returns when the window has closed
    ShowModeless,   // shows (or brings forward, restoring it when minimized) and returns at once
    Hide,           // hides the window, keeping its contents (creates it hidden when it does not exist)
};

struct Request {
    Action action = Action::ShowModeless;
    QWidget* owner = nullptr;   // the main window for windows it owns, else nullptr
    QString caption;            // a caption the window takes (empty: its own)
    QWidget* opener = nullptr;  // the window whose menu or button asked (it owns nothing by that)
    // What a window that opens centred on its owner is centred on: its owner, else the window that asked
    // (the main window opens most of its windows without owning them); nullptr: the screen.
    QWidget* placeOver() const { return owner ? owner : opener; }
};

using Opener = std::function<void(const Request&)>;

// Registers (or replaces) the opener of `window` ("frmIEC11"); an empty opener unregisters it.
void Register(const QString& window, Opener opener);
bool Has(const QString& window);
// The registered windows' names, sorted.
QStringList Names();

// Runs the window's opener. Without one, writes NotAvailableText(window) into status panel 1 and
// returns false. A modal opening while another window's run is under way is refused (RunRegistry's
// RefuseWhileRunUnderWay) and returns false. `opener` is the window that asks, where it does not own the window (Request::opener).
bool Run(const QString& window, Action action, QWidget* owner = nullptr, const QString& caption = {},
         QWidget* opener = nullptr);
QString NotAvailableText(const QString& window);

// Check boxes of other windows that the main window reads (reading one may create its window hidden),
// named "window.box", for example "frmConfig.chkOption(18)". Nothing when no reader is registered.
using CheckBoxReader = std::function<int()>;
void RegisterCheckBox(const QString& name, CheckBoxReader reader);
std::optional<int> ReadCheckBox(const QString& name);

// Check boxes of other windows that windows set (setting one runs its click handler, also while its
// window is not shown), named as the readers above, for example "frmTMeas.chkSync". False when no
// writer is registered.
using CheckBoxWriter = std::function<void(int)>;
void RegisterCheckBoxWriter(const QString& name, CheckBoxWriter writer);
bool WriteCheckBox(const QString& name, int value);

// Forgets every opener, reader and writer (tests).
void Clear();

} // namespace Forms
