#pragma once
// The rows of the per-user settings store: one row per section and key, with its kind, its default, its
// load conversion and its save form. The application keeps the mechanism (app/settingsstore); each window
// folder contributes the rows of the variables it owns from its own settings.cpp, so a folder's variable,
// its default and its stored key stand together.
#include <QString>
#include <functional>
#include <vector>

namespace SettingsStore {

// How a key's text is converted.
enum class Kind {
    Integer,        // 16-bit integer, rounded to the nearest (halves to even)
    IntegerPrefix,  // the leading number of the text ("." decimal point), 0 when it starts with no number
    Long,           // 32-bit integer
    Flag,           // "True"/"False" (any case) or a number (0 = False)
    Real,           // single; a text that does not convert gives 0
    RealStrict,     // single; a text that does not convert is an error
    Text,
};

// What the load needs besides the store.
struct LoadContext {
    QString manufacturer;    // decides the default of the report header's first line
    QString programFolder;   // the default waveform library lies under it
};

// How a value is written.
enum class SaveForm {
    Decimal,      // integers
    FlagWord,     // "True" / "False"
    AsIs,         // texts
    FloorNone,    // rounded down, no decimals; 0 gives the empty text
    FloorOne,     // rounded down, one decimal
    Two,          // two decimals
    Shortest,     // at most seven significant digits
    NotSaved,
};

struct Value {
    double number = 0;
    bool flag = false;
    QString text;
};

struct Entry {
    QString section;
    QString key;
    Kind kind;
    SaveForm save;
    std::function<QString(const LoadContext&)> defaultText;
    std::function<void(const Value&)> set;   // empty: not read
    std::function<Value()> get;              // used when saved
};

using Table = std::vector<Entry>;

inline QString Num(double v) { return QString::number(v, 'g', 7); }

inline void AddInt(Table& t, const QString& sec, const QString& key, int* var, int def, Kind kind = Kind::Integer)
{
    t.push_back({sec, key, kind, SaveForm::Decimal, [def](const LoadContext&) { return QString::number(def); },
                 [var](const Value& v) { *var = static_cast<int>(v.number); },
                 [var] { return Value{double(*var), false, {}}; }});
}

inline void AddFlag(Table& t, const QString& sec, const QString& key, bool* var, const QString& def)
{
    t.push_back({sec, key, Kind::Flag, SaveForm::FlagWord, [def](const LoadContext&) { return def; },
                 [var](const Value& v) { *var = v.flag; }, [var] { return Value{0, *var, {}}; }});
}

inline void AddText(Table& t, const QString& sec, const QString& key, QString* var,
                    std::function<QString(const LoadContext&)> def)
{
    t.push_back({sec, key, Kind::Text, SaveForm::AsIs, std::move(def), [var](const Value& v) { *var = v.text; },
                 [var] { return Value{0, false, *var}; }});
}

inline void AddText(Table& t, const QString& sec, const QString& key, QString* var, const QString& def)
{
    AddText(t, sec, key, var, [def](const LoadContext&) { return def; });
}

inline void AddReal(Table& t, const QString& sec, const QString& key, float* var, double def, SaveForm save,
                    Kind kind = Kind::Real, std::function<double(double)> onLoad = {})
{
    t.push_back({sec, key, kind, save, [def](const LoadContext&) { return Num(def); },
                 [var, onLoad](const Value& v) { *var = float(onLoad ? onLoad(v.number) : v.number); },
                 [var] { return Value{double(*var), false, {}}; }});
}

} // namespace SettingsStore
