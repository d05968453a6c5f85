#pragma once
// Small pieces the calibration windows share: the string-table number a control carries for
// LoadFormResources, the controls built with one, and the hourglass pointer.
#include <QString>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QWidget;

// Gives `control` the string-table number `id` in its "tag" (its caption when the window loads).
void SetResTag(QWidget* control, int id);

// Controls of the windows that take their texts from the string table: an option whose caption is the
// number `id`, and a button and a frame with their designed text and the number in their tag. Buttons
// never act as the dialog's default (Enter in an entry box presses none).
QRadioButton* ResOption(int id, const QString& name);
QPushButton* ResButton(int id, const QString& text, const QString& name);
QGroupBox* ResFrame(int id, const QString& text, const QString& name);

// The index of the checked option of an array (0 when none is).
template <typename Options> int CheckedIndex(const Options& options)
{
    for (int i = 0; i < int(options.size()); ++i)
        if (options[size_t(i)]->isChecked()) return i;
    return 0;
}

// The hourglass pointer for as long as it lives.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};
