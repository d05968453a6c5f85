#pragma once
// The parts the grid-sequence test windows share in their look, built onto a window that has the
// members of that name: the menu bar (captions as string numbers for LoadFormResources), the user data
// frame, the output indicator and the status bar with its three panels.
#include "shell/outputindicator.h"
#include "platform/widgets/wrappingstatusbar.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <array>

// The menus File (New, Open, Save, Save As, Print, Exit), Edit (Insert Row, Delete Row), Run (All, Stop)
// and Help, with their shortcut keys when `shortcuts`.
template <class W> QMenuBar* BuildTestMenus(W& w, bool shortcuts)
{
    w.menuBar = new QMenuBar(&w);
    w.menuBar->setObjectName(QStringLiteral("menuBar"));
    auto item = [shortcuts](QMenu* menu, const char* name, const char* number, const char* keys = nullptr) {
        QAction* a = menu->addAction(QLatin1String(number));
        a->setObjectName(QLatin1String(name));
        if (shortcuts && keys) a->setShortcut(QKeySequence(QLatin1String(keys)));
        return a;
    };
    w.mnuFile = w.menuBar->addMenu(QStringLiteral("1000"));
    w.mnuFile->setObjectName(QStringLiteral("mnuFile"));
    w.mnuFNew = item(w.mnuFile, "mnuFNew", "1001", "Ctrl+N");
    w.mnuFOpen = item(w.mnuFile, "mnuFOpen", "1002", "Ctrl+O");
    w.mnuFSave = item(w.mnuFile, "mnuFSave", "1004", "Ctrl+S");
    w.mnuFSAs = item(w.mnuFile, "mnuFSAs", "1005");
    w.mnuFile->addSeparator();
    w.mnuFPrint = item(w.mnuFile, "mnuFPrint", "1010", "Ctrl+P");
    w.mnuFile->addSeparator();
    w.mnuFExit = item(w.mnuFile, "mnuFExit", "1012");
    w.mnuEdit = w.menuBar->addMenu(QStringLiteral("1020"));
    w.mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    w.mnuEInsert = item(w.mnuEdit, "mnuEInsert", "1027");
    w.mnuEDelete = item(w.mnuEdit, "mnuEDelete", "1028");
    w.mnuRun = w.menuBar->addMenu(QStringLiteral("1051"));
    w.mnuRun->setObjectName(QStringLiteral("mnuRun"));
    w.mnuRAll = item(w.mnuRun, "mnuRAll", "1055");
    w.mnuRAbort = item(w.mnuRun, "mnuRAbort", "1062");
    w.mnuHelp = w.menuBar->addAction(QStringLiteral("1090"));
    w.mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    return w.menuBar;
}

// The frame "User Data:" with the boxes txtTestedBy, txtEUT, txtComment, txtSite, txtTemp, txtHumidity
// and txtPressure and their defaults.
template <class W> QGroupBox* BuildUserDataFrame(W& w)
{
    w.fraUserData = new QGroupBox(QStringLiteral("User Data:"), &w);
    w.fraUserData->setObjectName(QStringLiteral("fraUserData"));
    auto* ud = new QFormLayout(w.fraUserData);
    auto addUser = [&](const char* caption, QLineEdit*& box, const char* name, const char* tip) {
        box = new QLineEdit(w.fraUserData);
        box->setObjectName(QLatin1String(name));
        if (*tip) box->setToolTip(QLatin1String(tip));
        ud->addRow(QLatin1String(caption), box);
    };
    addUser("Tested by:", w.txtTestedBy, "txtTestedBy", "Enter user or department info");
    addUser("EUT:", w.txtEUT, "txtEUT", "Equipment Under Test model");
    addUser("Comment:", w.txtComment, "txtComment", "General information about test conditions");
    addUser("Test Site:", w.txtSite, "txtSite", "");
    addUser("Temp:", w.txtTemp, "txtTemp", "");
    addUser("Hum:", w.txtHumidity, "txtHumidity", "");
    addUser("Press:", w.txtPressure, "txtPressure", "");
    w.txtTestedBy->setText(QStringLiteral("Test department"));
    w.txtTemp->setText(QStringLiteral("22 °C"));
    w.txtHumidity->setText(QStringLiteral("40 %"));
    w.fraUserData->setMinimumWidth(230);
    return w.fraUserData;
}

// The output indicator: the lamp imgOutput (its room kept while hidden) and the label lblOutput.
template <class W> QHBoxLayout* BuildOutputIndicator(W& w)
{
    auto* indicator = new QHBoxLayout;
    CreateOutputIndicator(&w, w.imgOutput, w.lblOutput);
    indicator->addWidget(w.imgOutput);
    indicator->addWidget(w.lblOutput);
    indicator->addStretch();
    return indicator;
}

// The status bar StatusBar1 with its panels: 1 the status texts (stretching, over further lines when a
// text needs them: a lost source is named with the way back), 2 the date and 3 the time (centred). The
// caller gives the texts and tool tips.
template <class W> QStatusBar* BuildStatusPanels(W& w)
{
    w.StatusBar1 = new WrappingStatusBar(&w);
    w.StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    w.StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        QLabel*& panel = w.Panels[size_t(i)];
        panel = new QLabel(w.StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1_%1").arg(i + 1));
        panel->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        if (i == 0) {
            panel->setWordWrap(true);
            panel->setMinimumWidth(1);
            w.StatusBar1->addWidget(panel, 1);
        } else {
            panel->setMinimumWidth(i == 1 ? 80 : 90);
            w.StatusBar1->addPermanentWidget(panel);
        }
    }
    return w.StatusBar1;
}

// The present date and time in the date and time panels, in the locale's short forms.
void ShowClockPanels(const std::array<QLabel*, 3>& panels);
