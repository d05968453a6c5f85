#include "panelrig.h"

#include "app/panel_exchange.h"
#include "link/globals.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

PanelRig::PanelRig(int interfaceType, int modelIndex)
{
    ResetProgramState();
    QLocale::setDefault(QLocale::c());
    gInterfaceType = interfaceType;
    gModelIndex = modelIndex;
    gModelPhaseAngle = 120;
    gVacLowMax = 150;
    gVacHighMax = 300;
    gVacOptMax = 0;
    gVdcLowMax = 200;
    gVdcHighMax = 400;
    gVdcNegLowMax = 200;
    gVdcNegHighMax = 400;
    gImax = 30;
    gFreqMin = 16;
    gFreqMax = 905;
    gFirmwareRevNum = 4.4f;
    gUserLimits = {819, 16, 300, 150, 400, 200, -400, -200, 400};
    gMaxAcVolt = {150, 150, 150};
    gMainShown = true;
    ClearMsgBoxLog();
    panelio::SetPanelExchangeHook([this](char kind, int addr, const QString& text) {
        log << QStringLiteral("%1 %2 %3").arg(QLatin1Char(kind)).arg(addr).arg(text);
        return kind == 'Q' ? replies.value(text) : QString();
    });
    w = std::make_unique<frmMain>();
    w->SetRangeControls();
    gMaxAcVolt = {150, 150, 150};   // what the source reports (the window's set-up asked a silent one)
    w->mEventsEnabled = true;
    log.clear();
}

PanelRig::~PanelRig()
{
    panelio::SetPanelExchangeHook({});
    w.reset();
}

void PanelRig::Enter(QLineEdit* box, const QString& text)
{
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

void PanelRig::Phases(int phaseMode, bool a, bool b, bool c)
{
    gPhaseMode = phaseMode;
    const bool on[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(w->chkPh[i]);
        w->chkPh[i]->setChecked(on[i]);
        w->chkPh[i]->setEnabled(phaseMode == 1 || i == 0);
    }
}

QStringList PanelRig::Commands() const
{
    QStringList out;
    for (const QString& l : log)
        if (l.startsWith(QLatin1Char('N')) || l.startsWith(QLatin1Char('C'))) out << l.mid(2);
    return out;
}
