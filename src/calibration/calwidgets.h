#pragma once
// Small pieces the calibration windows share: the output indicator's symbol, and the string-table
// number a control carries for LoadFormResources.
#include <QPixmap>
#include <QString>

class QWidget;

// The symbol of the closed output relay shown by `imgOutput` (a red lamp).
QPixmap OutputIndicatorSymbol();
// Gives `control` the string-table number `id` in its "tag" (its caption when the window loads).
void SetResTag(QWidget* control, int id);

// The hourglass pointer for as long as it lives.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};
