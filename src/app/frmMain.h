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

private:
    QLabel* mPanels[6] = {};
};
