#pragma once
// The firmware-mode panels' tests: the IEC test windows' rig (scripted message boxes and file dialogs,
// a source or a multi-unit system on the GPIB test bus) at 115 V 400 Hz in AC mode, and the panel's
// status texts as it shows them.
#include "avionics/firmware/frmFirmwareMode.h"
#include "avionics/firmware/state.h"
#include "compliance/iec11rig.h"

#include <QCheckBox>
#include <QRadioButton>
#include <functional>

class FirmwareRig : public Iec11Rig {
protected:
    void SetUp() override
    {
        Iec11Rig::SetUp();
        ResetAvionicsFirmwareState();
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
        gVoltRange = RangeHigh;
        for (auto& p : gPhase) {
            p.Voltage = 115;
            p.DcOffset = 28;
        }
        gFreq = 400;
    }
    void Watch(frmFirmwareMode& w)
    {
        QObject::connect(&w, &frmFirmwareMode::StatusChanged, &w, [this](const QString& t) {
            statuses << t;
            if (onStatus) onStatus(t);
        });
    }
    static QList<int> TickedEntries(const frmFirmwareMode& w)
    {
        QList<int> out;
        for (int e = 0; e < w.EntryCount(); ++e)
            if (w.Box(e)->isChecked()) out << e;
        return out;
    }
    static void Tick(frmFirmwareMode& w, std::initializer_list<int> entries)
    {
        for (int e : entries) w.Box(e)->setChecked(true);
    }

    QStringList statuses;
    std::function<void(const QString&)> onStatus;
};
