#pragma once
// The "Command Macro Control" window: an editable list of macro entries, run once, in a loop or step by
// step (macro_logic), kept in macro files and printed as a listing.
#include "shell/runregistry.h"
#include "link/startgate.h"
#include "transients/macro_logic.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class frmMacro : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMacro(QWidget* owner = nullptr);

    // Handlers, callable from tests. Run and Step start once no exchange step is on the stack
    // (startgate.h).
    void cmdRun_Click();
    void cmdStep_Click();
    void cmdAbort_Click() { mState.abort = true; }
    void cmdEdit_Click();
    void cmdMoveUp_Click();
    void cmdMoveDown_Click();
    void txtEditLine_Enter();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    bool mnuFSave_Click();
    bool mnuFSAs_Click();
    void mnuFPrint_Click();
    void mnuECopy_Click();
    void mnuEPaste_Click();
    void mnuENotepad_Click();
    void mnuEInsert_Click();
    void mnuEDelete_Click();

    // The file operations: each shows its own failure and returns whether it succeeded.
    bool SaveMacroFile(const QString& path);
    bool LoadMacroFile(const QString& path);

    QListWidget* lstMacro = nullptr;
    QLineEdit* txtEditLine = nullptr;
    QLabel* lblRespData = nullptr;
    QCheckBox* chkLoop = nullptr;
    QCheckBox* chkErrorCheck = nullptr;
    QPushButton* cmdRun = nullptr;
    QPushButton* cmdStep = nullptr;
    QPushButton* cmdAbort = nullptr;
    QAction* mnuFPrint = nullptr;

    bool changed() const { return mChanged; }
    QString macroFileName() const { return mFileName; }
    bool running() const { return mRunning; }
    MacroRunState& state() { return mState; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MacroServices Services();
    // The list, the response and the entry line as wide (and the list as high) as the client area gives.
    void FitControls();
    QStringList Entries() const;
    void SetEntries(const QStringList& entries);
    bool AskFileName(bool save, QString& path);
    void SetStatus(const QString& text);
    // Run and Step: the buttons for the time of `body`, and closing once it returns when asked meanwhile.
    void RunGuarded(const std::function<void()>& body, QWidget* focusAfter);

    MacroRunState mState;
    QString mFileName;
    bool mChanged = false;
    bool mRunning = false;
    bool mCloseWhenDone = false;
    bool mWriteFailed = false;
    QLabel* mStatus = nullptr;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};

// Shows the window (one instance), creating it on first use.
void ShowMacro(QWidget* owner);
