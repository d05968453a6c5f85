#pragma once
// A row of the transient editor's grid as the operator fills it: its type (and the event code the
// window keeps beside it), its duration and, when given, its voltage.
#include "transients/frmTrans.h"
#include "transients/trans_logic.h"

#include <QString>

inline void FillTransientRow(frmTrans& w, int row, const QString& type, const QString& duration, const QString& volt = {})
{
    w.grdRegs->setText(row, ColType, type);
    w.RowEventType()[size_t(row)] = int16_t(EventTypeCode(type));
    w.grdRegs->setText(row, ColDuration, duration);
    if (!volt.isEmpty()) w.grdRegs->setText(row, ColVoltage, volt);
}
