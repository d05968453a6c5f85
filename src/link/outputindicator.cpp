#include "link/outputindicator.h"

#include "link/globals.h"
#include "link/stringtable.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QWidget>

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

QFrame* NewOutputImage(QWidget* parent)
{
    auto* img = new QFrame(parent);
    img->setObjectName(QStringLiteral("imgOutput"));
    img->setFixedSize(14, 14);
    img->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0); border-radius: 7px;"));
    QSizePolicy keep = img->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    img->setSizePolicy(keep);
    return img;
}
