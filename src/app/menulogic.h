#pragma once
// The main window's menus as data, and the preconditions of the entries that open windows: which
// window an entry opens and how, what it refuses and why, what it asks, and what it programs into the
// source before and after. The window's handlers only carry out what these functions decide.
#include <QList>
#include <QString>

// ---- The menu bar, in the order of the window. `parent` is the item of the menu that holds it (empty
// for the menus of the bar); a caption "-" is a separator.
struct MenuItemDef {
    const char* name;
    const char* caption;
    const char* parent;
};
const QList<MenuItemDef>& MenuBarItems();
const MenuItemDef* FindMenuItem(const QString& name);

// ---- Entries that open a window (or run a help action).
enum class MenuId {
    // Applications
    AIEC11, AIEC13, AIEC14, AIEC17, AIEC27, AIEC28, AIEC29,
    AMS704Tables, AMS704FW, ADO160Tables, ADO160FW, ARTCADCRipple,
    AABDTables, AABDA350Tables, AABDTransients, AAirbusAMDTables, AABD_AMDRipple,
    AB787Tables, AB787DCRipple, RegControl, ACRegControl, DCRegControl,
    // Source
    STrans, SListEdit, SModulation, SSequencer, SInterharmonics, SDisplay,
    SCalOutput, SCalMeas, SCalRep, SCalCheck, SCalHFVolt,
    // Waveforms
    WHarm, WArb, WLibrary,
    // Measurements
    MStand, MAnal, MHarm, MWave, MWattHour, MData,
    // Options
    OViewer, OMacros, OReports, OScope, ODmm, OGuiSettings,
    // Help
    HContents, HSearch, HAbout,
};

struct MenuEntryDef {
    MenuId id;
    const char* item;     // menu item name
    const char* window;   // the window it opens (the first choice where it chooses by firmware)
};
const QList<MenuEntryDef>& MenuEntries();
const MenuEntryDef& MenuEntry(MenuId id);

// The state an entry's precondition reads.
struct MenuConditions {
    int outputMode = 0;
    int voltRange = 0;
    int phaseMode = 0;
    float freq = 60;
    int outputOn = 0;
    bool opt411 = false;
    int interfaceType = 0;
    bool newSyntax = false;
    bool acModeButton = false;     // the main window's "AC" / "DC" mode buttons (not the stored mode)
    bool dcModeButton = false;
    bool ms704SetupOk = false;     // CheckMs704Setup
    bool do160SetupOk = false;     // CheckDo160Setup
    bool phaseAnglesOk = false;    // CheckPhaseAngles
    bool calPasswordOk = true;     // CheckCalibrationPassword (asked by the handler first)
    bool confirmed = false;        // the operator already agreed to the entry's question
    bool connected() const { return interfaceType != 0; }
};

// One thing sent to the source (at address offset 0), or a pause that yields to the event queue.
struct SourceStep {
    QString command;   // empty: a pause
    int pauseMs = 0;
    bool operator==(const SourceStep& o) const { return command == o.command && pauseMs == o.pauseMs; }
};
SourceStep Send(const QString& command);
SourceStep Pause(int ms);

enum class GateKind {
    Open,     // open the window
    Refuse,   // show `text` and stop
    Ask,      // ask `text`; answered `proceedAnswer`, check again with `confirmed` set; else stop
    End,      // stop without a word
};

enum class AfterClose {
    Nothing,
    Refresh,             // main-window refresh (connected only)
    ReadBackRefresh,     // read the steady state back, then the refresh (connected only)
};

struct MenuGate {
    GateKind kind = GateKind::End;
    QString text;
    int style = 0;                 // MsgBox style
    int proceedAnswer = 0;         // Ask: the answer that goes on
    QString window;                // Open: the window
    bool modal = false;
    bool ownedByMain = false;
    bool busyPointer = false;      // hourglass around the show
    bool windowLock = false;       // tool bar and Applications menu disabled while it is open
    bool disableOwnItem = false;   // the entry's item disabled while it is open
    bool programsState = false;    // CommitMenuProgramming runs before the window opens
    bool reselectRelay = false;    // the selected relay button is selected again (programs it) first
    bool refillWaveLists = false;  // the main window's waveform lists are refilled right after the show
    bool setsOpenFlag = false;     // the test-table window's open flag is set after the show
    QList<SourceStep> before;      // sent before the show
    QList<SourceStep> after;       // sent after the window closed (modal) or right after the show
    bool afterOnlyConnected = false;
    AfterClose afterClose = AfterClose::Nothing;   // also after a Refuse that carries it
};

// Decides what an entry does under the given conditions.
MenuGate CheckMenuEntry(MenuId id, const MenuConditions& c);
// Whether the entry would open a loop of its own under the given conditions: a window shown modally, a
// question, or the calibration password box (asked before its window opens).
bool MenuEntryOpensALoop(MenuId id, const MenuConditions& c);
// Whether the entry needs the source: the window it opens counts as a run while it is open or talks to the
// source as it opens (its kind, shell/windowkinds.h: the calibration windows, the test windows and tables,
// the firmware-mode, modulation and regeneration windows), or the entry sends or reads back around the
// show. Refused during another window's run, which owns the source, before the window is built.
bool MenuEntryNeedsTheSource(MenuId id, const MenuConditions& c);

// The state changes that go with the programming of a confirmed entry (MIL-STD-704 firmware mode and
// tables, IEC 61000-4-13 at 50 Hz): applied to the program-wide state.
void CommitMenuProgramming(MenuId id, const MenuConditions& c);

// The open flag of a test-table window (nullptr for other entries).
bool* TableOpenFlag(MenuId id);

// Refusal and question texts (lines joined by CR LF unless noted).
namespace MenuText {
extern const char* const R1;
extern const char* const R2;
extern const char* const R3;
extern const char* const R4;
extern const char* const R5;
extern const char* const R6;
extern const char* const R7;
extern const char* const R8;
extern const char* const R9;
extern const char* const R10;
extern const char* const R11;
extern const char* const R12;
extern const char* const AskIec11Hv;
extern const char* const AskIec13Freq;
extern const char* const AskMs704Fw;
extern const char* const AskMs704Tables;
extern const char* const Interharmonics;
extern const char* const CalPassword;       // output calibration
extern const char* const CalPasswordMeas;   // measurement calibration: lines joined by a lone CR
extern const char* const CalOutputAcDc;
} // namespace MenuText
