#pragma once
// Controls shared by the two trace settings dialogs: a palette colour list and a scale frame
// ("Auto" / "Max =" and the maximum's box).
#include <QString>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QWidget;

// A list of the 16 palette colour names with `selected` chosen.
QComboBox* PaletteColorList(QWidget* parent, int selected);

struct ScaleControls {
    QGroupBox* frame = nullptr;
    QRadioButton* autoScale = nullptr;   // "Auto"
    QRadioButton* fixedScale = nullptr;  // "Max ="
    QLineEdit* maximum = nullptr;
};
// A scale frame showing `mode` (0 automatic, else fixed) and `maximum` ("##0.00"); the box is enabled
// only with "Max =" chosen (the buttons' handler runs when set from code too).
ScaleControls MakeScaleFrame(QWidget* parent, const QString& title, int mode, float maximum);
// Enter in a scale box: the entry limited to 0.01 .. 1000, shown "###0.00".
void ApplyScaleEntry(QLineEdit* box);
// The stored scale: mode 0 or 2 and the box's value limited to 0.01 .. `largest`.
void StoreScale(const ScaleControls& c, int& mode, float& maximum, float largest);
