#pragma once
// The IEC 61000-4-13 window's runs in tests: a single-phase source at 230 V 50 Hz (new command syntax),
// and the window set to run only some groups of a class with the shortest times.
#include "compliance/iec413/frmNewIEC413.h"
#include "core/globals.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <initializer_list>

inline void UseIec413SourceState()
{
    gPhaseMode = PhaseSingle;
    gPhase[0].Voltage = 230;
    gVacLowMax = 300;
    gVacHighMax = 300;
    gFreq = 50;
    gModelIndex = 0;
    gFirmwareRevNum = 4.4f;
}

// Only `groups` ticked, of class `cls`, the options off, 1 s before the test, every dwell and pause at
// its shortest.
inline void PickShortIec413Run(frmNewIEC413& w, std::initializer_list<int> groups, int cls)
{
    w.optClass[size_t(cls)]->setChecked(true);
    for (int g = 0; g < kTestGroupCount; ++g) {
        w.chkMode[size_t(g)]->setEnabled(true);
        w.chkMode[size_t(g)]->setChecked(std::find(groups.begin(), groups.end(), g) != groups.end());
    }
    w.chkOptions[0]->setChecked(false);
    w.chkOptions[2]->setChecked(false);
    w.chkOptions[3]->setChecked(false);
    w.txtPreTest->setText(QStringLiteral("1"));
    Iec413Settings& s = w.Settings;
    s.FCURV_LEV = 90;
    s.FCURV_DWE = 2;
    s.FCURV_PAU = 1;
    s.OSWCURV_DWE = 2;
    s.OSWCURV_PAU = 1;
    s.SWEFREQ_DWE = 1;
    s.INDHARM_DWE = 0;
    s.INDHARM_PAU = 0;
    s.INTERHARM_DWE = 0;
    s.INTERHARM_PAU = 0;
    s.MEISTERFREQ_DWE = 1;
    s.MEISTERFREQ_PAU = 0;
    s.MEISTERFREQ.step = {100, 100, 100, 100, 100};
}
