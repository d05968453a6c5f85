/*
 * Builds small controls for calibration windows and stores their string-table numbers as text in a
 * dynamic property. The controls come back without a parent, so the caller must give them one or
 * delete them.
 */
#include "calibration/calwidgets.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>
#include <QWidget>

void SetResTag(QWidget* control, int id)
{
    control->setProperty("tag", QString::number(id));
}

BusyPointer::BusyPointer()
{
    // Qt stacks override cursors, so nested pointers work only while each one restores its own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyPointer::~BusyPointer()
{
    QApplication::restoreOverrideCursor();
}

QRadioButton* ResOption(int id, const QString& name)
{
    auto* o = new QRadioButton(QString::number(id));
    o->setObjectName(name);
    return o;
}

QPushButton* ResButton(int id, const QString& text, const QString& name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    SetResTag(b, id);
    return b;
}

QGroupBox* ResFrame(int id, const QString& text, const QString& name)
{
    auto* g = new QGroupBox(text);
    g->setObjectName(name);
    SetResTag(g, id);
    return g;
}
