/*
 * Moves the program's settings between an INI store and the global variables. One table, built
 * afresh for each load or save, ties a section and key to a value kind, a default, a setter and a
 * getter. Load takes the stored text or the default, converts it by kind and hands it to the
 * setter; Save runs the getters and formats their values by save form. The parsers accept a
 * decimal point or comma, so files written under either convention can be read. Names and paths of
 * the store and of the instance lock derive from the application name.
 */
#include "app/settingsstore.h"

#include "core/globals.h"
#include "core/settingsrows.h"
#include "app/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace SettingsStore {

// ---------------------------------------------------------------------------------------------------------
// Conversions

std::optional<double> ParseNumber(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.contains(QLatin1Char('.')) && t.contains(QLatin1Char(','))) return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {
std::optional<int> RoundToRange(double v, double lo, double hi)
{
    const double r = std::nearbyint(v);   // the default rounding mode: halves to even
    // The range is tested after rounding: 32767.4 becomes 32767 and passes a 16-bit limit, while
    // 32767.5 goes to the even 32768 and is refused. Testing before the cast matters, because
    // casting a double outside the range of int is undefined.
    if (r < lo || r > hi) return std::nullopt;
    return static_cast<int>(r);
}
} // namespace

std::optional<int> ParseInteger16(const QString& text)
{
    const auto v = ParseNumber(text);
    if (!v) return std::nullopt;
    return RoundToRange(*v, -32768, 32767);
}

std::optional<int> ParseIntegerPrefix(const QString& text)
{
    // Reads just the number at the start, so "30 ms" gives 30 and "2.7x" gives 3. Text without a
    // leading number, empty text included, gives 0 and not a failure; "40000" does fail, being out
    // of range. A comma ends the number here, so "1,5" gives 1, unlike in ParseNumber.
    static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?)"));
    const auto m = lead.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(m.captured(1), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return RoundToRange(v, -32768, 32767);
}

std::optional<qint32> ParseLong(const QString& text)
{
    const auto v = ParseNumber(text);
    if (!v) return std::nullopt;
    return RoundToRange(*v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

std::optional<bool> ParseFlag(const QString& text)
{
    // Besides the two words in any letter case, a number is accepted: "-1" and "1" are true, "0"
    // is false. Other words, such as "yes", and empty text do not convert.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    const auto v = ParseNumber(t);
    if (!v) return std::nullopt;
    return *v != 0;
}

QString FormatShortest(float value)
{
    // Seven significant digits hide the noise of widening a float, so 0.1f comes out as "0.1".
    // From ten million up the result has an exponent: 12345678 becomes "1.234568e+07".
    return QString::number(static_cast<double>(value), 'g', 7);
}

QString FormatFixed(double value, int decimals, bool emptyForZero)
{
    const double scale = std::pow(10.0, decimals);
    // Rounding first settles the halves, since QString::number alone would work from the binary
    // value.
    const double r = std::round(value * scale) / scale;   // halves away from zero
    if (emptyForZero && r == 0) return {};
    // The test also catches negative zero: -0.04 at one decimal rounds to -0, which would
    // otherwise print as "-0.0".
    return QString::number(r == 0 ? 0.0 : r, 'f', decimals);
}

QString DefaultReportHeader0(const QString& manufacturer)
{
    // Trailing blanks are dropped first; the comparison after that is exact, including letter
    // case, and an unmatched or empty name gets the last text.
    QString m = manufacturer;
    while (m.endsWith(QLatin1Char(' '))) m.chop(1);
    if (m == QLatin1String("Pellix")) return QStringLiteral("Pellix Vantor Series");
    if (m == QLatin1String("Quenta")) return QStringLiteral("Quenta Corporation");
    return QStringLiteral("Korvanth");
}

QString ApplicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() : name;
}

QString StorePath()
{
    const QString name = ApplicationName();
    // The object is created just to ask Qt for the file name, with the name serving as both
    // organization and application. Code that opens the store must use the same format, scope and
    // names to reach this file.
    QSettings s(QSettings::IniFormat, QSettings::UserScope, name, name);
    return s.fileName();
}

QString InstanceLockPath()
{
    const QString lockName = ApplicationName() + QStringLiteral(".lock");
    // Without XDG_RUNTIME_DIR, Qt's runtime location is a folder under the shared temporary folder.
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!dir.isEmpty()) return QDir(dir).filePath(lockName);
    }
    // The settings folder may not exist before the first save, so it is created here; otherwise a
    // lock file could not be made in it.
    const QString own = QFileInfo(StorePath()).absolutePath();
    QDir().mkpath(own);
    return QDir(own).filePath(lockName);
}

// ---------------------------------------------------------------------------------------------------------
// The table of keys

namespace {

// Keys that are read only (never written) have no getter; keys that are written only have no setter.
Table BuildTable(LoadResult* result)
{
    // Row order is the order in which Load applies and Save writes the values. A setter below
    // keeps the result pointer, so the result must outlive the table. Lines that change t.back()
    // act on the row added just before them, so no row may be put in between.
    Table t;
    const QString itf = QStringLiteral("Interface");
    t.push_back({itf, QStringLiteral("Bus"), Kind::Integer, SaveForm::Decimal,
                 [](const LoadContext&) { return QStringLiteral("0"); },
                 [](const Value& v) {
                     // Choosing the SICL interface also raises gSiclOpen; the other values leave
                     // that flag as it is.
                     gInterfaceType = int(v.number);
                     if (gInterfaceType == InterfaceSiclGpib) gSiclOpen = true;
                 },
                 [] {
                     // The configured interface, not the simulation that a failed identification fell back to.
                     const int bus = (gInterfaceType == InterfaceSimulation && gInterfaceFallBack != InterfaceSimulation)
                                         ? gInterfaceFallBack : gInterfaceType;
                     return Value{double(bus), false, {}};
                 }});
    AddInt(t, itf, QStringLiteral("CommPort"), &gCommPort, 1);
    AddInt(t, itf, QStringLiteral("CommBaud"), &gCommBaudIndex, 2);
    AddInt(t, itf, QStringLiteral("Handshake"), &gCommHandshake, 0);
    AddInt(t, itf, QStringLiteral("LANrecDelay"), &gLanRecDelay, 20);
    AddInt(t, itf, QStringLiteral("CmdDelay"), &gCmdDelay, 50);
    AddInt(t, itf, QStringLiteral("GPIB_Board"), &gGpibBoard, 0);
    AddText(t, itf, QStringLiteral("SICL_Board"), &gSiclInterface,
            [](const LoadContext&) { return QStringLiteral("gpib1"); });
    AddInt(t, itf, QStringLiteral("ACSourceAddress"), &gSourceAddress, 1);
    AddFlag(t, itf, QStringLiteral("LanMode"), &gLanMode, QStringLiteral("False"));
    AddInt(t, itf, QStringLiteral("LanDelay"), &gLanDelay, 1000);
    AddText(t, itf, QStringLiteral("IPAdress"), &gIpAddress,
            [](const LoadContext&) { return QStringLiteral("192.168.1.100"); });
    // Kind Long is needed because port numbers go up to 65535: 50000 would be refused by the
    // 16-bit kind and replaced by the default.
    t.push_back({itf, QStringLiteral("SocketPort"), Kind::Long, SaveForm::Decimal,
                 [](const LoadContext&) { return QStringLiteral("5025"); },
                 [](const Value& v) { gSocketPort = int(v.number); },
                 [] { return Value{double(gSocketPort), false, {}}; }});
    AddInt(t, itf, QStringLiteral("ScopeAddress"), &gScopeAddress, 0);
    AddInt(t, itf, QStringLiteral("MeterAddress"), &gMeterAddress, 0);
    // The prefix kind tolerates a unit or remark after the number, and reads text with no number
    // as 0 instead of falling back to 30.
    AddInt(t, itf, QStringLiteral("VSlider_Delay"), &gVSliderDelay, 30, Kind::IntegerPrefix);
    AddInt(t, itf, QStringLiteral("ArbDownload_Delay"), &gArbDownloadDelay, 1000, Kind::IntegerPrefix);

    const QString prot = QStringLiteral("Protection");
    // This value goes to the load result and not to a global. With no getter it is never written
    // back.
    t.push_back({prot, QStringLiteral("Waveform"), Kind::Integer, SaveForm::NotSaved,
                 [](const LoadContext&) { return QStringLiteral("0"); },
                 [result](const Value& v) { result->waveformProtection = v.number != 0; }, {}});
    AddFlag(t, prot, QStringLiteral("ArbRestriction"), &gArbRestriction, QStringLiteral("0"));
    AddFlag(t, prot, QStringLiteral("DisplayArbProt"), &gDisplayArbProt, QStringLiteral("0"));
    t.back().save = SaveForm::NotSaved;

    const QString ps = QStringLiteral("PowerSource");
    t.push_back({ps, QStringLiteral("Model_number"), Kind::Integer, SaveForm::Decimal,
                 [](const LoadContext&) { return QStringLiteral("5"); },
                 [](const Value& v) {
                     const int m = int(v.number);
                     // A number that converts but lies outside 0 to 54 is replaced here, so 60
                     // becomes 5. It is not listed among the bad keys, since the conversion itself
                     // succeeded.
                     gModelIndex = (m < 0 || m > 54) ? 5 : m;   // identification yields 0..54
                 },
                 [] { return Value{double(gModelIndex), false, {}}; }});
    AddFlag(t, ps, QStringLiteral("ZNET_Option"), &gZnetOption, QStringLiteral("False"));
    // Written only: without a setter, Load skips the row before it asks for the default, which is
    // an empty function here and would throw if called.
    t.push_back({ps, QStringLiteral("ProgramName"), Kind::Text, SaveForm::AsIs, {}, {},
                 [] { return Value{0, false, gAppTitle}; }});

    AddInt(t, QStringLiteral("Scope"), QStringLiteral("Model_number"), &gScopeModel, 1);

    const QString ul = QStringLiteral("UserLimits");
    // These settle the sign of a limit whichever way it was typed: negative turns 400 into -400
    // and leaves -400 alone. The array slots do not follow the row order, as VACOpt uses slot 8
    // while the DC limits hold 4 to 7.
    const auto absolute = [](double v) { return std::fabs(v); };
    const auto negative = [](double v) { return v > 0 ? -v : v; };
    // FloorNone writes a limit below 1 as empty text, and kind Real reads empty text as 0, so a
    // zero limit survives saving and loading.
    AddReal(t, ul, QStringLiteral("FreqMax"), &gUserLimits[0], 819, SaveForm::FloorNone, Kind::Real, absolute);
    AddReal(t, ul, QStringLiteral("FreqMin"), &gUserLimits[1], 16, SaveForm::FloorNone, Kind::Real, absolute);
    AddReal(t, ul, QStringLiteral("VACHigh"), &gUserLimits[2], 300, SaveForm::FloorOne, Kind::Real, absolute);
    AddReal(t, ul, QStringLiteral("VACLow"), &gUserLimits[3], 150, SaveForm::FloorOne, Kind::Real, absolute);
    AddReal(t, ul, QStringLiteral("VACOpt"), &gUserLimits[8], 400, SaveForm::FloorOne, Kind::Real, absolute);
    AddReal(t, ul, QStringLiteral("PosVDCHigh"), &gUserLimits[4], 400, SaveForm::FloorOne, Kind::Real, absolute);
    AddReal(t, ul, QStringLiteral("PosVDCLow"), &gUserLimits[5], 200, SaveForm::FloorOne, Kind::Real, absolute);
    AddReal(t, ul, QStringLiteral("NegVDCHigh"), &gUserLimits[6], -400, SaveForm::FloorOne, Kind::Real, negative);
    AddReal(t, ul, QStringLiteral("NegVDCLow"), &gUserLimits[7], -200, SaveForm::FloorOne, Kind::Real, negative);
    AddInt(t, ul, QStringLiteral("AllowACMode"), &gAllowMode[0], 1);
    AddInt(t, ul, QStringLiteral("AllowDCMode"), &gAllowMode[1], 0);
    AddInt(t, ul, QStringLiteral("AllowACDCMode"), &gAllowMode[2], 0);

    const QString wa = QStringLiteral("WaveAcquisition");
    AddFlag(t, wa, QStringLiteral("AsciiTransfers"), &gAsciiTransfers, QStringLiteral("False"));

    const QString up = QStringLiteral("UserPreferences");
    AddInt(t, up, QStringLiteral("ShowLineVoltage"), &gShowLineVoltage, 0);
    AddInt(t, up, QStringLiteral("ClassDPowerLow"), &gClassDPowerLimits[0], 75);
    // The row is still loaded, so a value entered in the file by hand takes effect, and Save
    // leaves that entry untouched.
    t.back().save = SaveForm::NotSaved;
    AddInt(t, up, QStringLiteral("ClassDPowerHigh"), &gClassDPowerLimits[1], 600);
    t.back().save = SaveForm::NotSaved;
    AddFlag(t, up, QStringLiteral("DisplayEntryErrors"), &gDisplayEntryErrors, QStringLiteral("True"));
    AddFlag(t, up, QStringLiteral("AutoRefreshMainScreen"), &gAutoRefresh, QStringLiteral("True"));
    AddFlag(t, up, QStringLiteral("PhaseCouplingMode"), &gPhaseCoupling, QStringLiteral("True"));
    AddInt(t, up, QStringLiteral("IEC427_Grid_Rows"), &gIec427GridRows, 9);
    t.back().save = SaveForm::NotSaved;


    const QString rp = QStringLiteral("ReportSettings");
    AddText(t, rp, QStringLiteral("Header0"), &gReportHeader[0],
            [](const LoadContext& c) { return DefaultReportHeader0(c.manufacturer); });
    AddText(t, rp, QStringLiteral("Header1"), &gReportHeader[1],
            [](const LoadContext&) { return QStringLiteral("Compliance Test System"); });
    AddInt(t, rp, QStringLiteral("ReportFormat"), &gReportFormat, 0);
    AddInt(t, rp, QStringLiteral("FileNamePrompt"), &gFileNamePrompt, 1);
    AddText(t, rp, QStringLiteral("ReportFolder"), &gReportFolder, [](const LoadContext&) { return QString(); });

    const QString ms = QStringLiteral("Measurements");
    const QString prefix[2] = {QStringLiteral("Meas"), QStringLiteral("Harm")};
    for (int i = 0; i < 2; ++i) {
        // The setters and getters copy this pointer, so each keeps its own log after the loop has
        // moved on; it points into a global array and stays valid.
        LogSettings* log = &gLogSettings[i];
        const QString interval = i == 0 ? QStringLiteral("CycleInterval") : QStringLiteral("HarmLogInterval");
        t.push_back({ms, interval, Kind::Integer, SaveForm::Decimal,
                     [](const LoadContext&) { return QStringLiteral("5"); },
                     [log](const Value& v) { log->Interval = float(v.number); },
                     [log] { return Value{std::nearbyint(double(log->Interval)), false, {}}; }});
        AddText(t, ms, prefix[i] + QStringLiteral("File"), &log->FileName,
                [](const LoadContext&) { return QStringLiteral("dummy.txt"); });
        AddInt(t, ms, prefix[i] + QStringLiteral("FileMode"), &log->AppendMode, 0);
        AddInt(t, ms, prefix[i] + QStringLiteral("TimeStamp"), &log->AsciiStamp, 1);
        AddInt(t, ms, prefix[i] + QStringLiteral("LogMode"), &log->Extra, 0);
    }
    AddInt(t, ms, QStringLiteral("IEC413DistComp"), &gIec413DistComp, 80);
    AddFolderSettingsRows(t);
    return t;
}

// Converts a key's text by its kind; nullopt when it does not convert.
std::optional<Value> Convert(Kind kind, const QString& text)
{
    Value v;
    switch (kind) {
    case Kind::Integer: {
        const auto i = ParseInteger16(text);
        if (!i) return std::nullopt;
        v.number = *i;
        break;
    }
    case Kind::IntegerPrefix: {
        const auto i = ParseIntegerPrefix(text);
        if (!i) return std::nullopt;
        v.number = *i;
        break;
    }
    case Kind::Long: {
        const auto i = ParseLong(text);
        if (!i) return std::nullopt;
        v.number = *i;
        break;
    }
    case Kind::Flag: {
        const auto f = ParseFlag(text);
        if (!f) return std::nullopt;
        v.flag = *f;
        break;
    }
    case Kind::Real: {
        const auto d = ParseNumber(text);
        // Kind Real never fails: unreadable text, or a value too large for a float such as 1e39,
        // becomes 0 and not the key's default, and is not reported as a bad key. RealStrict below
        // refuses the same input, which brings in the default.
        v.number = (d && std::fabs(*d) <= std::numeric_limits<float>::max()) ? *d : 0.0;
        break;
    }
    case Kind::RealStrict: {
        const auto d = ParseNumber(text);
        if (!d || std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
        v.number = *d;
        break;
    }
    case Kind::Text:
        v.text = text;
        break;
    }
    return v;
}

QString StoredText(QSettings& store, const QString& key, const QString& def)
{
    const QVariant v = store.value(key);
    // Only a missing key yields the default. A key that is present but empty returns empty text,
    // and its kind decides what that means.
    if (!v.isValid()) return def;
    // An unquoted comma (a number written under a comma locale) makes the INI reader split the text.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString SaveText(const Entry& e, const Value& v)
{
    switch (e.save) {
    case SaveForm::Decimal: return QString::number(qint64(v.number));
    case SaveForm::FlagWord: return v.flag ? QStringLiteral("True") : QStringLiteral("False");
    case SaveForm::AsIs: return v.text;
    case SaveForm::FloorNone: return FormatFixed(std::floor(v.number), 0, true);
    // The floor goes down for negative limits as well: -200.5 is saved as "-201.0" and 150.7 as
    // "150.0".
    case SaveForm::FloorOne: return FormatFixed(std::floor(v.number), 1);
    case SaveForm::Two: return FormatFixed(v.number, 2);
    case SaveForm::Shortest: return FormatShortest(float(v.number));
    case SaveForm::NotSaved: break;
    }
    return {};
}

} // namespace

LoadResult Load(QSettings& store, const LoadContext& ctx)
{
    LoadResult result;
    const Table table = BuildTable(&result);
    for (const Entry& e : table) {
        if (!e.set) continue;
        store.beginGroup(e.section);
        const QString def = e.defaultText(ctx);
        const QString text = StoredText(store, e.key, def);
        store.endGroup();
        auto value = Convert(e.kind, text);
        if (!value) {
            // Text that does not convert is reported as section/key and the default takes its
            // place: CommBaud set to "fast" adds Interface/CommBaud to the list and sets 2. Should
            // the default fail too, the setter is not called and the variable keeps its value.
            result.badKeys << e.section + QLatin1Char('/') + e.key;
            value = Convert(e.kind, def);
        }
        if (value) e.set(*value);
    }
    return result;
}

void Save(QSettings& store, const std::optional<WindowPlacement>& placement)
{
    // BuildTable wants a result for its setters, but saving calls getters alone, so this one stays
    // untouched.
    LoadResult unused;
    const Table table = BuildTable(&unused);
    for (const Entry& e : table) {
        // Skipped rows are not removed from the store; whatever the file holds for them remains.
        if (!e.get || e.save == SaveForm::NotSaved) continue;
        store.beginGroup(e.section);
        store.setValue(e.key, SaveText(e, e.get()));
        store.endGroup();
    }
    // Without a placement, the position stored earlier stays as it is.
    if (placement) {
        store.beginGroup(QStringLiteral("Position"));
        store.setValue(QStringLiteral("Top"), FormatShortest(float(placement->top)));
        store.setValue(QStringLiteral("Left"), FormatShortest(float(placement->left)));
        store.setValue(QStringLiteral("Height"), FormatShortest(float(placement->height)));
        store.setValue(QStringLiteral("Width"), FormatShortest(float(placement->width)));
        store.endGroup();
    }
    // Writes pending changes out now instead of leaving that to the event loop or the destructor.
    // Nothing is returned, so a caller that must know of a write error has to look at
    // store.status().
    store.sync();
}

} // namespace SettingsStore
