#pragma once
// What the harmonic limits test window and the limit editor share: activation that ignores the return
// from the window's own boxes and dialogs, error trapping at the handler boundary, a result grid whose
// columns fill its width, and the file dialogs of their files.
#include "platform/widgets/grid.h"

#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QList>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QGroupBox;
class QMenu;
class QRadioButton;

class HarmWindow : public QDialog {
    Q_OBJECT
public:
    // Runs whenever the operator comes to the window from another one.
    virtual void Form_Activate() = 0;

protected:
    HarmWindow(QWidget* owner, const QString& name, const QString& caption);

    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Escape closes the window as its close button does (the closing question included).
    void reject() override { close(); }

    // The grid whose columns 1.. share its width by `shares`.
    void SetFittedGrid(Grid* grid, const QList<double>& shares);
    void FitColumns();
    // Runs a handler's step; an error is shown with `icon` and the program title.
    static void Trap(const std::function<void()>& step, int icon);
    static QAction* MenuItem(QMenu* menu, const char* name, const char* caption);
    // The window's menu bar `menuBar` with the menus File (mnuFOpen, mnuFSave, mnuFSAs captioned `saveAs`,
    // mnuFPrint, mnuFExit) and Edit (mnuEdit, empty: the window adds its items and further menus).
    // Returns the window's layout, the menu bar set on it.
    template <class W> static QVBoxLayout* BuildFileMenus(W& w, const char* saveAs)
    {
        auto* root = new QVBoxLayout(&w);
        root->setContentsMargins(6, 4, 6, 6);
        w.menuBar = new QMenuBar(&w);
        w.menuBar->setObjectName(QStringLiteral("menuBar"));
        w.mnuFile = w.menuBar->addMenu(QStringLiteral("&File"));
        w.mnuFile->setObjectName(QStringLiteral("mnuFile"));
        w.mnuFOpen = MenuItem(w.mnuFile, "mnuFOpen", "&Open...");
        w.mnuFSave = MenuItem(w.mnuFile, "mnuFSave", "&Save");
        w.mnuFSAs = MenuItem(w.mnuFile, "mnuFSAs", saveAs);
        w.mnuFile->addSeparator();
        w.mnuFPrint = MenuItem(w.mnuFile, "mnuFPrint", "&Print");
        w.mnuFile->addSeparator();
        w.mnuFExit = MenuItem(w.mnuFile, "mnuFExit", "E&xit");
        w.mnuEdit = w.menuBar->addMenu(QStringLiteral("&Edit"));
        w.mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
        root->setMenuBar(w.menuBar);
        return root;
    }
    // A command of the menu bar itself.
    static QAction* BarItem(QMenuBar* bar, const char* name, const char* caption);
    // The frame fraParam with the choices optParam(0) "Volt" (checked) and optParam(1) "Current".
    static QGroupBox* BuildParamFrame(QWidget* parent, const QString& caption, std::array<QRadioButton*, 2>& choices);

    // The open and save dialogs ("Harmonic Test (*.htd)|*.HTD|All Files (*.*)|*.*"). A name without any
    // point gets `extension`. The save dialog asks before an existing file is overwritten. Nothing when
    // the operator cancelled or declined.
    static std::optional<QString> AskOpenName(const QString& title, const QString& filter, const QString& folder,
                                              const QString& extension);
    static std::optional<QString> AskSaveName(const QString& title, const QString& filter, const QString& folder,
                                              const QString& extension);

private:
    Grid* mFitted = nullptr;
    QList<double> mShares;
    bool mSkipActivation = false;   // the next activation is the return from this window's own box
};
