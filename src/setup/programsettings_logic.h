#pragma once
// The program settings and the model choice without a window: the delay conversion and defaults, the
// model buttons per edition and the model window's close decision.
#include <QString>
#include <array>
#include <map>

// ---- Program settings ------------------------------------------------------------------------------------

// A delay box's text as the stored delay: the nearest whole number (halves to the even one), limited to
// -32768..32767; a text that is no number keeps `previous`.
int ConvertDelay(const QString& text, int previous);

// The texts "Reset to Defaults" writes, in the order LAN query, command, waveform download, slider.
struct DelayDefaults {
    QString lan, cmd, arb, slider;
};
DelayDefaults DefaultDelays(bool newSyntax);

// ---- Model choice ----------------------------------------------------------------------------------------

// The codes that have a model button (0..30 and 46..53), in order.
const std::array<int, 39>& ModelButtonCodes();
bool HasModelButton(int code);
// A button's design caption: a string-table number as text, or a text of its own.
QString ModelButtonDesignCaption(int code);
// The caption shown: a numeric design caption replaced by its string.
QString ModelButtonCaption(int code);

// The heading caption and which model buttons are visible for an edition's manufacturer.
struct ModelButtonLayout {
    QString seriesCaption = QStringLiteral("KQ Series");
    std::map<int, bool> visible;   // code -> visible
};
ModelButtonLayout ModelButtonsFor(const QString& manufacturer);

// The model window's Close: refused with a source connected.
struct ModelCloseDecision {
    bool refused = false;
    int modelIndex = -1;
    int dialogResult = 0;
};
ModelCloseDecision DecideModelClose(bool connected, int selectedCode, int currentModelIndex);
inline constexpr const char* kModelChangeRefused =
    "You are not allowed to change models\nas actual unit is connected.\nSwitch to simulation mode using\n"
    "Source, Interface menu to simulate\nother model numbers.";

// The model window's state, kept while the window is loaded (also hidden).
struct ModelsModel {
    bool loaded = false;
    int selected = 19;             // the button selected in the layout
    ModelButtonLayout layout;
};
// The load step (captions and edition) and the activation step.
void LoadModelsModel(ModelsModel& m);
void ActivateModelsModel(ModelsModel& m);
