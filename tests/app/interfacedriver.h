#pragma once
// The interface window as the operator uses it: LAN, the loopback address and a port, Verify, Close.
#include "core/globals.h"
#include "setup/frmInter.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <functional>

// Drives the interface window once it shows (start it next, e.g. with mnuSInter_Click): LAN to 127.0.0.1
// at `port`, Verify, then `afterVerify` (when given), Close. `driven` becomes true when the window was found.
inline void DriveInterfaceWindowToLan(quint16 port, bool& driven, std::function<void(frmInter&)> afterVerify = {})
{
    QTimer::singleShot(0, [port, &driven, afterVerify] {
        auto* dlg = dynamic_cast<frmInter*>(QApplication::activeModalWidget());
        if (!dlg) {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<frmInter*>(t); f && f->isVisible()) dlg = f;
        }
        if (!dlg) return;
        driven = true;
        dlg->optType[size_t(InterfaceLan)]->setChecked(true);
        dlg->optType_Click(InterfaceLan);
        const char* octets[] = {"127", "0", "0", "1"};
        for (int i = 0; i < 4; ++i) dlg->IPField[size_t(i)]->setText(QLatin1String(octets[i]));
        dlg->txtIPPort->setText(QString::number(port));
        dlg->cmdVerify_Click();
        if (afterVerify) afterVerify(*dlg);
        dlg->cmdOK_Click();
    });
}
