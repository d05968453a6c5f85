#pragma once
// The switching-transient window's tests: the IEC test windows' rig (scripted message boxes and file
// dialogs, a source on the GPIB test bus) at 115 V 400 Hz in three-phase AC mode, a source whose lists
// run for their length and answer "BUSY" meanwhile, and the window's status texts as it shows them.
#include "avionics/switching/frmABD0100Dips.h"
#include "avionics/switching/state.h"
#include "compliance/iec11rig.h"
#include "fakesource/fakesource.h"
#include "platform/widgets/grid.h"

#include <QLineEdit>

#include <functional>

class SwitchingRig : public Iec11Rig {
protected:
    void SetUp() override
    {
        Iec11Rig::SetUp();
        ResetAvionicsSwitchingState();
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
        gVoltRange = RangeLow;
        gVacLowMax = 150;
        gVdcLowMax = 200;
        for (auto& p : gPhase) {
            p.Voltage = 115;
            p.DcOffset = 28;
        }
        gFreq = 400;
        gFreqMin = 45;
        gFreqMax = 1000;
    }
    // A source that runs its lists for their length, "BUSY" meanwhile.
    void UseSource()
    {
        UseGpib(1);
        Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
        Unit(0).SetValue(QStringLiteral("trigBusyText"), QStringLiteral("BUSY"));
        Unit(0).SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    }
    void Watch(frmABD0100Dips& w)
    {
        QObject::connect(&w, &frmABD0100Dips::StatusChanged, &w, [this](const QString& t) {
            statuses << t;
            if (onStatus) onStatus(t);
        });
    }
    // Short rows of Table 1.1 (row r: 10·r ms, falls and rises of 5 ms), 100 ms apart.
    static void ShortRows(frmABD0100Dips& w, int rows = 4)
    {
        w.grdSettings->setMaxRows(rows);
        for (int r = 1; r <= rows; ++r) {
            w.grdSettings->setValue(r, 1, 10 * r);
            w.grdSettings->setValue(r, 2, 5);
            w.grdSettings->setValue(r, 3, 5);
        }
        w.txtUserDelay->setText(QStringLiteral("0.100"));
    }
    // The lines the source received without the error-queue reads and the polls.
    QStringList Commands()
    {
        QStringList out;
        for (const QString& l : Lines(0))
            if (l.compare(QLatin1String("trig:stat?"), Qt::CaseInsensitive) != 0) out << l;
        return out;
    }

    QStringList statuses;
    std::function<void(const QString&)> onStatus;
};
