#pragma once
// The disk waveform library: the ".abw" files of a folder as thumbnails, twelve to a page on five pages,
// the drive and folder lists, and the transfer of a page or of all pages into the source's waveform
// memory. Modeless; opened by the name "frmWaveLibrary".
#include "shell/runregistry.h"

#include <QMainWindow>
#include <array>
#include <functional>

class Graph;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTabBar;
class QTreeView;
class QWidget;
class RunStartGate;

class frmWaveLibrary : public QMainWindow {
    Q_OBJECT
public:
    explicit frmWaveLibrary(QWidget* parent = nullptr);

    QWidget* fraPages = nullptr;            // the tab strip's area: the tabs and the thumbnails
    QTabBar* tbsWaveforms = nullptr;
    std::array<Graph*, 12> Pego1{};
    QLabel *lblDriveLetter = nullptr, *lblDirectory = nullptr;
    QComboBox* drvDriveLetter = nullptr;
    QTreeView* drvDirectory = nullptr;
    QPushButton *cmdDownLoadGroup = nullptr, *cmdDownLoadAll = nullptr, *cmdDeleteAll = nullptr, *cmdOK = nullptr,
                *cmdCancel = nullptr, *cmdHelp = nullptr;

    std::array<QString, 12> PagePaths;
    bool TransferStopped = false;
    int LastPoint = 1023;
    float PeakVoltage = 0;

    // The folder shown (the folder list's open folder).
    QString Folder() const { return mFolder; }
    // Opens `folder` as the folder list's change does: stores it and shows the selected tab's page.
    void OpenFolder(const QString& folder);
    void ShowLibraryPage(int page);
    void tbsWaveforms_Click();
    void cmdDownLoadGroup_Click();
    void cmdDownLoadAll_Click();
    void cmdDeleteAll_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void ArrangeColumns();
    void ArrangeRows();
    // Called with each page "Xfr &All" shows (tests).
    std::function<void(int page)> onPageShown;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // Escape that reaches the window is Cancel: an open drop-down list or a cell's editor takes its own.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void SetupThumbnailGraph(Graph* graph, int subsets, int points, const QString& title, float peak);
    void PlotThumbnail(Graph* graph, const QString& title);
    void ShowSelectedPage();
    void Status(const QString& text);
    QString mFolder;
    QFileSystemModel* mModel = nullptr;
    bool mTransferring = false;   // a group or all groups go down
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a download during another window's run or a step in progress
};

// Opens (or brings forward) the window; a new one centred on `placeOver` (its owner, else the window
// that asked for it; the screen when neither is given).
void ShowWaveLibrary(QWidget* owner = nullptr, const QWidget* placeOver = nullptr);
