#pragma once
// The harmonic limit editor: one limit file's comment, parameter type and, for harmonics 1 to 50, the
// limit kind and value. Opened modeless from the harmonic limits test. The editor works on its own copy
// of the limit tables (full values; order 0 kept though no row shows it), which its cell edits change
// and its saves write; the test window reads the file again before each check.
#include "compliance/harmlimits/harmlimits_logic.h"

#include "compliance/harmlimits/harmwindow.h"

#include <array>
#include <functional>

class QAction;
class QGroupBox;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QRadioButton;

class frmLimitEdit : public HarmWindow {
    Q_OBJECT
public:
    explicit frmLimitEdit(QWidget* owner = nullptr);

    // ---- Controls.
    QMenuBar* menuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QAction *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFPrint = nullptr, *mnuFExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEClear = nullptr;
    QAction* mnuHelp = nullptr;
    QPlainTextEdit* txtComment = nullptr;
    QGroupBox* fraParam = nullptr;
    std::array<QRadioButton*, 2> optParam{};   // (0) "Volt", (1) "Current"
    Grid* grdLimits = nullptr;

    // ---- Handlers.
    // Lays the grid out and reads the limit file in use, unless edits are unsaved.
    void Form_Activate() override;
    void grdLimits_Change(int row, int col);
    void optParam_Click();
    void mnuFOpen_Click();
    // Saves to the editor's file (Save As when it has none). True when written.
    bool mnuFSave_Click();
    void mnuFSAs_Click();
    void mnuFPrint_Click();
    void mnuEClear_Click();
    void mnuFExit_Click();
    void mnuHelp_Click();
    // The closing question while edits are unsaved. False (the window stays) when the operator chose to
    // save and the save failed.
    bool Form_QueryUnload();

    // ---- Procedures.
    void SetupLimitGrid();
    void FillLimitGrid();
    // Reads a file into the editor; on failure says "Select limit file is invalid." and changes nothing.
    bool LoadLimitsIntoEditor(const QString& path);
    // Writes the comment, the type and the editor's tables. True when written.
    bool SaveEditedLimits(const QString& path);
    void PrintLimitTable();

    bool Changed() const { return mChanged; }
    // The file the editor shows (its Save writes there).
    QString FileName() const { return mFile; }
    const HarmKinds& Kinds() const { return mKinds; }
    const HarmValues& Values() const { return mValues; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildWindow();
    QString FileFolder() const;

    bool mChanged = false;
    bool mFilling = false;          // the grid is being filled from code
    QString mFile;
    HarmKinds mKinds{};
    HarmValues mValues{};
};
