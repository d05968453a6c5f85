#pragma once
// The main window shell's decisions, as plain functions: editions, command line, captions, tool-bar
// items, interface and serial-event texts, and the phase-layout rules of the activation.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// ---- Edition

// The OEM information file beside the program for a product name.
QString OemFileName(const QString& productName);
// The program title for a manufacturer; nullopt leaves the title as it is.
std::optional<QString> AppTitleFor(const QString& manufacturer);
// The logo tool bar of an edition: its image list, the key of its one button, and the images shown.
struct LogoChoice {
    QString imageList;        // empty: no logo
    QString buttonKey;
    bool showTrelvane = false;
    bool showPellix = false;
};
LogoChoice LogoFor(const QString& manufacturer);
// The model code that the first two characters of the executable name preselect (-1: none).
int PreselectedModelFor(const QString& exeName);

// ---- Command line

// The text after the program name: an optional setup file, then optionally "/O" and a window word.
struct CommandLine {
    QString setupFile;        // trimmed and unquoted; empty when none
    bool hasOption = false;   // "/O" was given
    QString optionWord;       // upper case, leading blanks removed
};
// `args` are the arguments after the program name. "/O" is recognised as an argument of its own, or as the
// start of one that holds no further "/" (so that a path such as "/opt/x.stp" stays a file name).
CommandLine ParseCommandLine(const QStringList& args);
// The words "/O" accepts, in upper case.
const QStringList& OptionWords();
QString UnknownOptionMessage(const QString& word);

// ---- Captions and texts

QString MainCaption(const QString& exeName, const QString& model, const QString& serial, const QString& firmware);
QString InterfaceStatusText(int interfaceType, int baudIndex, int commPort, int sourceAddress, const QString& ip);
// The panel-1 text of a serial-port event; empty for events that leave the panel as it is.
QString CommEventText(int eventCode, int transmitCount);

// ---- Tool bar

struct ToolbarItem {
    QString key;       // empty: a separator
    QString imageKey;
    QString toolTip;
};
// The 36 items of the shortcut tool bar, in order (index 0 is item 1).
const QList<ToolbarItem>& Toolbar1Items();

// ---- Status bar

struct StatusPanel {
    bool spring;
    int widthTwips;    // minimum width for spring panels, fixed width otherwise
    Qt::Alignment alignment;
    QString text;
    QString toolTip;
};
const QList<StatusPanel>& StatusPanels();   // the five panels, panel 1 first

// ---- Activation layout

// The caption of the three-phase button for a model name ("2Phs", "3Phs"), or nullopt to leave it.
std::optional<QString> PhaseButtonCaption(const QString& modelName);
// Second-series models show the input voltage reference frame.
bool ShowsVoltageReference(const QString& modelName);
// Whether the three-phase button is offered: decided by the model row's phase capability when the row
// gives one (`polyphase`), else by the "-3"/"-2" ending of the name.
bool OffersThreePhase(const QString& modelName, std::optional<bool> polyphase);
