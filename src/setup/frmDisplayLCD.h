#pragma once
// "LCD Display Subsystem": the source's front-panel display window (state, flashing, mode) and a user
// text of eight lines of 40 characters that the operator edits, sends, reads back and keeps in files.
// A small tool window owned by the main window, shown modeless.
#include "shell/runregistry.h"
#include "setup/display_logic.h"

#include <QWidget>
#include <array>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class frmDisplayLCD : public QWidget {
    Q_OBJECT
public:
    explicit frmDisplayLCD(QWidget* owner = nullptr);
    ~frmDisplayLCD() override;

    QGroupBox *fraDispState = nullptr, *fraDispMode = nullptr, *fraDispText = nullptr;
    std::array<QRadioButton*, 2> optDispState{};
    std::array<QRadioButton*, 3> optDispMode{};
    QPushButton *cmdUpdate = nullptr, *cmdFlash = nullptr;
    std::array<QLabel*, kDisplayLines> lblLine{};
    std::array<QLineEdit*, kDisplayLines> txtLine{};
    QTimer* tmrFlashDisplay = nullptr;
    QAction *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFExit = nullptr;

    void Form_Load();
    // Reads the display state and mode back from a connected source (each time the window becomes the
    // active window).
    void Form_Activate();
    void optDispState_Click(int Index);
    void optDispMode_Click(int Index);
    void cmdUpdate_Click();
    void cmdFlash_Click();
    void tmrFlashDisplay_Timer();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFSAs_Click();

    QString FileName() const { return mFileName; }
    bool Flashing() const;
    DisplayText Lines() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();
    void SetLines(const DisplayText& lines);
    void SaveTo(const QString& path);
    // Asks for a path with the open or save dialog; nothing when cancelled.
    std::optional<QString> AskPath(bool save);
    QString mFileName;
    bool mActivating = false;
    bool mLeftForDialog = false;   // the last deactivation went to a box or dialog of this window
    RunRegistration mRunRegistration;
};

namespace Forms {
// The display window while it is loaded, else nullptr.
::frmDisplayLCD* frmDisplayLCDLoaded();
} // namespace Forms

// Opener (registered as "frmDisplayLCD"): loads the window when it is not loaded and shows it.
void OpenDisplayLCD(QWidget* owner, bool hide);
