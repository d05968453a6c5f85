#include "compliance/testwindow_parts.h"

#include <QPainter>

QPixmap OutputLampPixmap()
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 0, 0));
    painter.setPen(QColor(128, 0, 0));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return p;
}
