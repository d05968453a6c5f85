#include "calibration/calwidgets.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QVariant>
#include <QWidget>

QPixmap OutputIndicatorSymbol()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 0, 0));
    p.setPen(Qt::darkRed);
    p.drawEllipse(2, 2, 12, 12);
    return pm;
}

void SetResTag(QWidget* control, int id)
{
    control->setProperty("tag", QString::number(id));
}

BusyPointer::BusyPointer()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyPointer::~BusyPointer()
{
    QApplication::restoreOverrideCursor();
}
