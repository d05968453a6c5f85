#pragma once
// The model table: what the program assumes about each supported model before (or instead of) asking
// the source, and the reset of the power-on setup, the output state, the phases and the log defaults.
#include <cstdint>

// One row of the model table. Names are exact texts; nullptr in an edition column means that edition
// shows the maker's name.
struct ModelRow {
    static constexpr int8_t kKeep = -1; // option column: the row leaves the flag alone

    int16_t code;
    const char* name;           // maker's model name
    const char* pellixName;     // Pellix edition (nullptr: maker's)
    const char* quentaName;     // Quenta edition (nullptr: maker's)
    const char* baseName;       // maker's base name
    const char* pellixBaseName; // Pellix edition (nullptr: maker's); the Quenta edition keeps the maker's
    float imax;                 // A
    int16_t phaseMode;
    int16_t phaseAngle;         // gModelPhaseAngle
    float vacOptMax;            // gVacOptMax
    int8_t optMode;             // OptMode flag, or kKeep
    int8_t optAdv;              // OptAdv flag, or kKeep
    bool hideOptRange;          // hides optRange(2)
    bool noIecOptions;          // clears Opt411 and Opt413
    bool regenMenus;            // calls SetReGenMenuItems(gFirmwareBuild, true)
};

// The row of a model code, or nullptr (codes 18, 39, 100 and every code outside 0..54 have none).
const ModelRow* FindModelRow(int code);

// The edition the model table follows, from gManufacturer.
enum class ModelEdition { Maker, Pellix, Quenta };
ModelEdition CurrentModelEdition();

// Sets the model-dependent globals for a model code (callers pass gModelIndex) and resets the power-on
// setup, the present output state, the phase settings and the data-log defaults. Sends nothing.
void SetModelParameters(int modelCode);
