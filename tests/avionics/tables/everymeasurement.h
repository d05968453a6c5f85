#pragma once
// A report snapshot's group with every value measured: each measurement section of `group` filled (so
// every row of the section is written), three phases of graphs and full harmonic tables. For the tests
// and the benchmark of full reports.
#include "avionics/tables/profiles.h"
#include "avionics/tables/tables_measprofile.h"
#include "avionics/tables/tables_report.h"

#include <QImage>

inline void FillEveryMeasurement(ReportSnapshot& s, const TableProfile& p, int group)
{
    for (const MeasurementSlot& slot : ReportProfileOf(p).measurementSlots(group)) {
        MeasPanel m;
        m.freqMeas = QStringLiteral("400.0");
        for (auto* values : {&m.voltRms, &m.currRms, &m.inrush, &m.powerFactor, &m.currDistortion, &m.voltDistortion})
            values->fill(QStringLiteral("1.00"));
        m.powerLev.fill(QStringLiteral("1.00"));
        m.vaTotal = m.pfLeadLimit = m.pfLagLimit = m.cDistLimit = QStringLiteral("1.00");
        m.pfResult = m.cDistResult = QStringLiteral("Pass");
        s.blocks.insert(slot.listIndex, m);
    }
    s.selectedHasData = true;
    for (size_t ph = 0; ph < 3; ++ph) {
        s.waveformGraphs[ph] = QImage(8, 4, QImage::Format_RGB32);
        s.waveformGraphs[ph].fill(Qt::white);
        s.spectrumGraphs[ph] = s.waveformGraphs[ph];
        s.harmonicTables[ph] = InitSpectrumGrid(MeasProfileOf(p));
        for (QStringList& row : s.harmonicTables[ph].cells)
            for (QString& cell : row) cell = QStringLiteral("1.00");
    }
}
