#include "compliance/services/testwindow_parts.h"

#include <QDate>
#include <QLocale>
#include <QPainter>
#include <QTime>

void ShowClockPanels(const std::array<QLabel*, 3>& panels)
{
    const QLocale locale;
    panels[1]->setText(locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    panels[2]->setText(locale.toString(QTime::currentTime(), QLocale::ShortFormat));
}
