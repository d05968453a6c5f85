#include "compliance/testwindow_parts.h"

#include <QDate>
#include <QLocale>
#include <QPainter>
#include <QTime>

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

void ShowClockPanels(const std::array<QLabel*, 3>& panels)
{
    const QLocale locale;
    panels[1]->setText(locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    panels[2]->setText(locale.toString(QTime::currentTime(), QLocale::ShortFormat));
}
