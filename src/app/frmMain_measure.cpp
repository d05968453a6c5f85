// What the link asks of the measurement windows through the main window.
#include "app/frmMain.h"
#include "measure/frmMeas.h"

void frmMain::SetMeasurementCaption(const QString& caption)
{
    Forms::frmMeas()->setWindowTitle(caption);
}
