#pragma once
// The bus monitor window ("Command Viewer"): lists every command sent and, when enabled, every reply,
// copies the selected lines and saves the trace. The list itself is BusMonitor (busmonitor.h).
#include <QMainWindow>
#include <QStringList>

class QAction;
class QListWidget;
class QPushButton;

class frmViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit frmViewer(QWidget* parent = nullptr);
    ~frmViewer() override;

    QListWidget* lstCommands = nullptr;
    QPushButton* cmdClose = nullptr;
    QAction* mnuFileSaveAll = nullptr;
    QAction* mnuFileSaveCommands = nullptr;
    QAction* mnuFileSaveResponses = nullptr;
    QAction* mnuFileClose = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditClear = nullptr;
    QAction* mnuViewCommands = nullptr;
    QAction* mnuViewResponses = nullptr;

    // The last trace file name (kept while the window is loaded).
    QString LastTraceName() const { return mLastTraceName; }

    void cmdClose_Click();
    void mnuFileSave_Click(int mode);
    void mnuFileClose_Click();
    void mnuEditCopy_Click();
    void mnuEditClear_Click();
    void mnuViewCommands_Click();
    void mnuViewResponses_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static constexpr int kListRefreshMs = 100;

    void Form_Load();
    void Unload();
    // A line of the bus monitor into the list: at once while the list is hidden, else at the next refresh.
    void AddListLine(const QString& line);
    void ShowPendingLines();
    QString mLastTraceName;
    QStringList mPendingLines;
    int mLineHeight = 0;
    int mLineMargin = 0;
    int mWidestLine = 0;
    bool mRefreshDue = false;
};

namespace Forms {
// The bus monitor window, created hidden (its load step runs) when it is not loaded.
::frmViewer* frmViewer();
bool frmViewerLoaded();
// The Options menu item and the tool-bar button: restores a minimised window, else shows it modeless.
void ShowBusMonitor();
} // namespace Forms
