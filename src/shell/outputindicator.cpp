#include "shell/outputindicator.h"

#include "core/globals.h"
#include "shell/stringtable.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPalette>
#include <QWidget>
#include <algorithm>

void UpdateOutputIndicator(QWidget* window)
{
    if (!window) return;
    const bool on = gOutputOn == 1;
    if (auto* img = window->findChild<QWidget*>(QStringLiteral("imgOutput"))) img->setHidden(!on);
    if (auto* lbl = window->findChild<QLabel*>(QStringLiteral("lblOutput"))) {
        lbl->setText(LoadResString(on ? 1120 : 1121));
        QPalette pal = lbl->palette();
        pal.setColor(QPalette::WindowText, on ? QColor(255, 0, 0) : QColor(0, 0, 0));
        lbl->setPalette(pal);
    }
}

QPixmap OutputIndicatorLamp()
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

void CreateOutputIndicator(QWidget* parent, QLabel*& imgOutput, QLabel*& lblOutput)
{
    imgOutput = new QLabel(parent);
    imgOutput->setObjectName(QStringLiteral("imgOutput"));
    imgOutput->setPixmap(OutputIndicatorLamp());
    imgOutput->setFixedSize(16, 16);
    QSizePolicy keep = imgOutput->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    imgOutput->setSizePolicy(keep);
    lblOutput = new QLabel(LoadResString(1120), parent);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    const QFontMetrics fm = lblOutput->fontMetrics();
    lblOutput->setMinimumWidth(std::max(fm.horizontalAdvance(LoadResString(1120)), fm.horizontalAdvance(LoadResString(1121))) + 8);
}
