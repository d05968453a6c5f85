#pragma once
// The output indicator of the test and calibration windows: whether the source's output relay is closed.
class QLabel;
class QPixmap;
class QWidget;

// Shows gOutputOn on `window`: its child `imgOutput` (any widget) visible and its label `lblOutput`
// "Output ON" in red when gOutputOn is 1; otherwise the image hidden and "Output OFF" in black. A window
// without one of the two controls keeps the other one's update.
void UpdateOutputIndicator(QWidget* window);

// The indicator's picture: a red lamp, 16 by 16 pixels.
QPixmap OutputIndicatorLamp();

// The indicator's two controls made on `parent`: "imgOutput", the lamp, which keeps its room while
// hidden, and "lblOutput", wide enough for either text. The caller places them.
void CreateOutputIndicator(QWidget* parent, QLabel*& imgOutput, QLabel*& lblOutput);
