#include "panelrig.h"
#include "io/exchange.h"
#include "io/programreset.h"

#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

PanelRig::PanelRig(int interfaceType, int modelIndex, bool keepLocale)
{
    ResetProgramState();
    if (!keepLocale) QLocale::setDefault(QLocale::c());
    Clock::SetSpeed(4);   // the source's pauses and the panel's waits, four times faster
    switch (interfaceType) {
    case InterfaceLan: link.UseLan(); break;
    case InterfaceRs232: link.UseSerial(); break;
    case InterfaceSiclGpib: link.UseSicl(); break;
    case InterfaceNiGpib:
        link.UseNiGpib();
        for (int u = 0; u < 2; ++u) {
            units[u] = std::make_unique<FakeSource>();
            link.AttachUnit(gSourceAddress + 1 + u, units[u].get());
        }
        break;
    default: break;
    }
    gInterfaceType = interfaceType;
    // A source with the three standard waveforms whose phases deliver up to 150 V.
    for (FakeSource* src : {&link.Source(), units[0].get(), units[1].get()}) {
        if (!src) continue;
        src->SetValue(QStringLiteral("CAT"), QStringLiteral("\"SINEWAVE,SQUARE,CLIPSINE\""));
        src->SetValue(QStringLiteral("MODE"), QStringLiteral("AC"));
        src->SetCoupled(false);
        for (int p = 1; p <= 3; ++p) {
            src->SelectPhase(p);
            src->SetPhaseValue(QStringLiteral("VMAX"), QStringLiteral("150"));
        }
        src->SelectPhase(1);
    }
    gCmdDelay = 5;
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
    gMainShown = true;
    ClearMsgBoxLog();
    w = std::make_unique<frmMain>();
    if (interfaceType != InterfaceSimulation) {
        // Start-up has put the source in remote control.
        const QSignalBlocker block(w->chkFront);
        w->chkFront->setChecked(true);
    }
    w->SetRangeControls();
    // The buttons show the present state, as after start-up.
    for (QRadioButton* b : {w->optMode[gOutputMode], w->optRange[gVoltRange], w->optRelay[gOutputOn],
                            w->optProt[gCurrProt], w->optSense[gSenseExt], w->optPhase[gPhaseMode]}) {
        const QSignalBlocker block(b);
        b->setChecked(true);
    }
    gMaxAcVolt = {150, 150, 150};
    w->mEventsEnabled = true;
    Clear();
}

PanelRig::~PanelRig()
{
    w.reset();
    Clock::SetSpeed(1);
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

QStringList PanelRig::Log() const
{
    struct Line {
        qint64 t;
        int order;
        QString text;
    };
    QList<Line> lines;
    int order = 0;
    for (int u = 0; u < 3; ++u) {
        const FakeSource* s = u == 0 ? &const_cast<FakeLink&>(link).Source() : units[u - 1].get();
        if (!s) continue;
        for (const FakeLogEntry& e : s->Log()) lines.append({e.timeMs, order++, QStringLiteral("%1 %2").arg(u).arg(e.text())});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.t < b.t; });
    QStringList out;
    for (const Line& l : lines) out << l.text;
    return out;
}

QStringList PanelRig::Commands() const
{
    QStringList out;
    for (const QString& l : Log())
        if (!l.contains(QLatin1Char('?'))) out << l;
    return out;
}

void PanelRig::Clear()
{
    link.Source().ClearLog();
    for (auto& u : units)
        if (u) u->ClearLog();
}

void ShowPanelActive(PanelRig& rig)
{
    rig.w->show();
    rig.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.w.get(), 2000));
}

void ShowRegisterFiveOnASlowSource(PanelRig& rig)
{
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    gNvmMaxRegister = 7;
    rig.w->ShowNvmRegister();
    rig.w->cmbNvm->setCurrentIndex(5);
    ShowPanelActive(rig);
    FakeFaults slow;
    slow.replyDelayMs = 300;
    rig.Source().SetFaults(slow);
    rig.Clear();
}

void RelayClosedAtSource(PanelRig& rig)
{
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("1"));
    gOutputOn = 1;
    SetQuietly(rig.w->optRelay[1]);
}

bool RelayOpenAtSource(PanelRig& rig)
{
    const QString relay = rig.Source().Value(QStringLiteral("OUTP"));
    return relay == QLatin1String("0") || relay.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

QStringList RelayClosingLines(const QStringList& lines, qsizetype from)
{
    QStringList closing;
    for (const QString& l : lines.mid(from))
        if (ClosesOutputRelay(l) || l.startsWith(QLatin1String("*rcl"), Qt::CaseInsensitive)) closing << l;
    return closing;
}

void RefuseSquareWave(PanelRig& rig, FakeFaults& faults)
{
    faults.errorAfter = QStringLiteral("func squ");
    faults.errorCode = -222;
    gOption[OptAdv] = 1;
    rig.w->mEventsEnabled = false;
    rig.w->ShowClipSelection();
    rig.w->LoadWaveformCombos();
    rig.w->mEventsEnabled = true;
    rig.Phases(0, true, false, false);
}
