#pragma once
// The main window: the source's front panel, menus, tool bars and status bar.
#include "link/host.h"

#include <QMainWindow>

class QLabel;
class QStatusBar;

class frmMain : public QMainWindow, public Host {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Host
    void SetStatusText(int panel, const QString& text) override;
    QString StatusText(int panel) const override;

    QStatusBar* StatusBar1 = nullptr;
    QLabel* lblDemoMode = nullptr;

    // ---- Start-up, shutdown, activation, settings, tool bars and status bar (frmMain_startup.cpp,
    //      frmMain_toolbars.cpp)

    // ---- Menus and their handlers, File menu, re-initialisation (frmMain_menus.cpp, frmMain_file.cpp)

    // ---- Front panel: controls, layout, handlers (frmMain_panel*.cpp)

    // ---- Main-window view: UpdateMainWindow, ShowSettings, model features (frmMain_view.cpp)

private:
    QLabel* mPanels[6] = {};
};
