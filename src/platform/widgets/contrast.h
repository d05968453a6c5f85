#pragma once
// Caption colours for coloured controls: a text colour that stays readable on a given background.
#include <QColor>

// The contrast ratio of two colours, by their relative luminance (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

// Black or white, whichever reads better on `background`; for a disabled caption, that colour faded
// toward the background as far as a contrast of 4.5:1 allows (dimmer than the enabled caption, still
// readable).
QColor CaptionColor(const QColor& background, bool enabled = true);

// A style sheet for a label whose colour says something (a verdict, a state): the colour is its background,
// its text black or white, whichever reads better there.
QString ColouredLabelStyle(const QColor& background);

// A style sheet for a push button of `background`, with readable enabled and disabled captions; for an
// invalid colour none (the button face).
QString ColouredButtonStyle(const QColor& background, const QString& extra = QString());
// The same for a control of another class (`type`: "QCheckBox", ...): a box a run marks by its colour
// reads as well while the run holds it disabled.
QString ColouredControlStyle(const QString& type, const QColor& background, const QString& extra = QString());
