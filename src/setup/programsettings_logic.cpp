/*
 * Holds the decisions behind the delay entries and the model selection. Model codes run through it
 * as the common key: one list says which codes have a button, and captions, visibility and the
 * current selection are all looked up by code. Loading builds the selection state afresh from the
 * program-wide manufacturer and model index, while activating only brings the selected code up to
 * date.
 */
#include "setup/programsettings_logic.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "shell/stringtable.h"

#include <algorithm>

int ConvertDelay(const QString& text, int previous)
{
    float v = 0;
    if (!TryParseSingle(text, v)) return previous;
    // Limited to the 16-bit range before rounding, so the conversion to int cannot overflow:
    // "40000" gives 32767. Halves go to the even neighbour, so "2.5" gives 2 and "3.5" gives 4.
    const double clamped = std::clamp(static_cast<double>(v), -32768.0, 32767.0);
    return RoundHalfEven(clamped);
}

DelayDefaults DefaultDelays(bool newSyntax)
{
    return newSyntax ? DelayDefaults{QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("200"), QStringLiteral("30")}
                     : DelayDefaults{QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("1000"), QStringLiteral("30")};
}

const std::array<int, 39>& ModelButtonCodes()
{
    static const std::array<int, 39> kCodes = [] {
        std::array<int, 39> c{};
        int n = 0;
        // The two runs give 31 + 8 = 39 codes and fill the array exactly. A longer run would write
        // past its end, so the array size and the same ranges in HasModelButton must change
        // together with these loops.
        for (int i = 0; i <= 30; ++i) c[n++] = i;
        for (int i = 46; i <= 53; ++i) c[n++] = i;
        return c;
    }();
    return kCodes;
}

bool HasModelButton(int code) { return (code >= 0 && code <= 30) || (code >= 46 && code <= 53); }

QString ModelButtonDesignCaption(int code)
{
    // Digits returned here are string-table ids, not captions; ModelButtonCaption resolves them.
    // Codes 46 to 51 map to 3048 to 3053, and a code without a button gives an empty text.
    if (code >= 0 && code <= 16) return QString::number(3000 + code);
    switch (code) {
    case 17: case 18: case 25: return QStringLiteral("3022");
    case 19: return QStringLiteral("3017");
    case 20: return QStringLiteral("3018");
    case 21: return QStringLiteral("3019");
    case 22: return QStringLiteral("3020");
    case 24: return QStringLiteral("3021");
    case 23: case 26: case 27: case 28: return QStringLiteral("Option1");
    case 29: return QStringLiteral("3033");
    case 30: return QStringLiteral("3034");
    case 52: return QStringLiteral("ZT720-3Ze");
    case 53: return QStringLiteral("ZT1440-3Ze");
    default: break;
    }
    if (code >= 46 && code <= 51) return QString::number(3048 + code - 46);
    return {};
}

QString ModelButtonCaption(int code)
{
    const QString design = ModelButtonDesignCaption(code);
    bool isNumber = false;
    const int id = design.toInt(&isNumber);
    // Texts that are not wholly a number, such as "Option1", are shown as they stand.
    return isNumber ? LoadResString(id) : design;
}

ModelButtonLayout ModelButtonsFor(const QString& manufacturer)
{
    ModelButtonLayout l;
    for (int code : ModelButtonCodes())
        l.visible[code] = (code >= 19 && code <= 22) || code == 24 || code == 25 || code == 29 || code == 30 || code >= 46;
    // Trailing blanks are dropped so that a padded name still matches; the comparison itself is
    // case-sensitive. An unmatched name keeps the starting visibility and the default series
    // caption.
    QString m = manufacturer;
    while (m.endsWith(QLatin1Char(' '))) m.chop(1);
    auto hide = [&l](std::initializer_list<int> codes) {
        for (int c : codes) l.visible[c] = false;
    };
    auto hideFrom8 = [&l] {
        for (auto& [code, shown] : l.visible)
            if (code >= 8) shown = false;
    };
    if (m == QLatin1String("Korvanth")) {
        l.seriesCaption = QStringLiteral("ZT Series");
    } else if (m == QLatin1String("Haldor")) {
        l.seriesCaption = QStringLiteral("KLD5590-45 Series");
        hideFrom8();
        hide({11, 12, 0, 13, 14});
    } else if (m == QLatin1String("Quenta")) {
        l.seriesCaption = QStringLiteral("YP Series");
        hide({13, 3, 4});
        hideFrom8();
        hide({11, 12, 0, 13, 14});
    }
    return l;
}

ModelCloseDecision DecideModelClose(bool connected, int selectedCode, int currentModelIndex)
{
    // While connected, the operator's selection is ignored and the current index stays. Otherwise
    // the selection is taken only if it has a button.
    if (connected) return {true, currentModelIndex, 0};
    return {false, HasModelButton(selectedCode) ? selectedCode : currentModelIndex, 1};
}

void LoadModelsModel(ModelsModel& m)
{
    // The reset comes first, so a model index without a button leaves the default selection rather
    // than one from an earlier load.
    m = ModelsModel{};
    m.loaded = true;
    m.layout = ModelButtonsFor(gManufacturer);
    if (HasModelButton(gModelIndex)) m.selected = gModelIndex;
}

void ActivateModelsModel(ModelsModel& m)
{
    // Here an index without a button leaves the previous selection in place, and the layout is not
    // rebuilt.
    if (HasModelButton(gModelIndex)) m.selected = gModelIndex;
}
