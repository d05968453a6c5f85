/*
 * Round trips of the program's settings between global variables and an INI file in a temporary
 * folder. A test either writes the file by hand or saves the globals into it, then loads it and
 * checks the globals, the stored texts or the list of keys that did not convert. The globals
 * outlive a test, so one that depends on their starting values resets the program state or sets
 * them itself first. The last two tests leave the file aside: one calls the number and flag
 * conversions directly, the other checks where the lock file goes.
 */
#include "app/settingsstore.h"
#include "io/programreset.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "measure/state.h"
#include "setup/state.h"
#include "waveforms/state.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <gtest/gtest.h>

using namespace SettingsStore;

namespace {
// Loads through a QSettings object of its own, as a new start of the program would. The folder
// passed beside the manufacturer is the base of the default waveform folder: /opt/kqzt gives
// "/opt/kqzt/Waveform Library".
LoadResult LoadFrom(const QString& path, const QString& manufacturer = {})
{
    QSettings s(path, QSettings::IniFormat);
    return Load(s, {manufacturer, QStringLiteral("/opt/kqzt")});
}
void SaveTo(const QString& path, std::optional<WindowPlacement> placement = std::nullopt)
{
    // The destructor of this local object writes pending changes out, so the file is complete when
    // the helper returns and can be read as plain text.
    QSettings s(path, QSettings::IniFormat);
    Save(s, placement);
}
QString Stored(const QString& path, const QString& key)
{
    QSettings s(path, QSettings::IniFormat);
    // A missing key and an empty value both come back as an empty text here; a test that must tell
    // them apart asks QSettings::contains instead.
    return s.value(key).toString();
}
} // namespace

TEST(SettingsStore, EmptyStoreGivesEveryDefault)
{
    TempDir dir;
    ResetProgramState();
    // Zeroed so that the limits checked below can come only from the load.
    gUserLimits = {};
    const LoadResult r = LoadFrom(dir.file("s.ini"));
    // The file does not exist yet: an absent key takes its default without being reported as bad.
    EXPECT_TRUE(r.badKeys.isEmpty());
    EXPECT_FALSE(r.waveformProtection);
    EXPECT_EQ(gInterfaceType, 0);
    EXPECT_EQ(gCommBaudIndex, 2);
    EXPECT_EQ(gSiclInterface, QStringLiteral("gpib1"));
    EXPECT_EQ(gSocketPort, 5025);
    EXPECT_EQ(gArbDownloadDelay, 1000);
    EXPECT_EQ(gModelIndex, 5);
    EXPECT_FLOAT_EQ(gUserLimits[0], 819);
    EXPECT_FLOAT_EQ(gUserLimits[6], -400);
    EXPECT_FLOAT_EQ(gUserLimits[8], 400);
    EXPECT_FLOAT_EQ(gRegUnderVolt, 110.5f);
    EXPECT_EQ(gGraphYMax[0], 300);
    EXPECT_EQ(gGraphYMax[1], 100);
    EXPECT_FLOAT_EQ(gAcqInterval, 10.4f);
    EXPECT_EQ(gWaveLibDir, QStringLiteral("/opt/kqzt/Waveform Library"));
    EXPECT_EQ(gReportHeader[0], QStringLiteral("Korvanth"));
    EXPECT_EQ(gReportHeader[1], QStringLiteral("Compliance Test System"));
    EXPECT_EQ(gLogSettings[1].FileName, QStringLiteral("dummy.txt"));
    EXPECT_FLOAT_EQ(gLogSettings[0].Interval, 5);
    EXPECT_EQ(gIec413DistComp, 80);
}

TEST(SettingsStore, ReportHeaderDefaultFollowsTheEdition)
{
    // Trailing blanks of the name are ignored but its case counts: the lower-case spelling gets
    // the same header as an empty or unknown name.
    const struct { const char* manufacturer; const char* header; } cases[] = {
        {"Pellix", "Pellix Vantor Series"}, {"Pellix  ", "Pellix Vantor Series"}, {"pellix", "Korvanth"},
        {"Quenta", "Quenta Corporation"}, {"", "Korvanth"}, {"Haldor", "Korvanth"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        LoadFrom(dir.file("s.ini"), QString::fromLatin1(c.manufacturer));
        EXPECT_EQ(gReportHeader[0], QString::fromLatin1(c.header)) << c.manufacturer;
    }
}

TEST(SettingsStore, SavedUnderACommaLocaleReadsBackUnderAPointLocale)
{
    TempDir dir;
    const QString path = dir.file("s.ini");
    ResetProgramState();
    gInterfaceType = InterfaceLan;
    gIpAddress = QStringLiteral("10.0.0.7");
    gSocketPort = 5026;
    gModelIndex = 54;
    // Order of the limits as far as the keys show it: 0 FreqMax, 1 FreqMin, 2 VACHigh, 5
    // PosVDCLow, 6 NegVDCHigh. The fractions show the rounding, which goes down and not towards
    // zero: 300.9 is stored as 300.0 and -400.5 as -401.0.
    gUserLimits = {500, 45, 300.9f, 150, 400, 200, -400.5f, -200, 400};
    gRegUnderVolt = 100.25f;
    gAcqInterval = 10.4f;
    gTraceScaleMax[0] = 425.5f;
    gAcqOffset = -12;
    gArbRestriction = true;
    gReportHeader[0] = QStringLiteral("Lab, north wing");

    // German writes the decimal point as a comma, so a save that followed the default locale would
    // put "10,4" in the file.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    SaveTo(path, WindowPlacement{1470, 4230, 8565, 12000.5});
    QLocale::setDefault(QLocale::c());

    const QString text = ReadText(path);
    EXPECT_FALSE(text.contains(QStringLiteral("10,4"))) << text.toStdString();
    EXPECT_EQ(Stored(path, "UserLimits/VACHigh"), QStringLiteral("300.0"));
    EXPECT_EQ(Stored(path, "UserLimits/NegVDCHigh"), QStringLiteral("-401.0"));
    // The shortest text that gives the same float back, not the digits of the float widened to a
    // double (10.3999996...).
    EXPECT_EQ(Stored(path, "WaveAcquisition/Period"), QStringLiteral("10.4"));
    EXPECT_EQ(Stored(path, "WaveSettings/V_YMaximum"), QStringLiteral("425.50"));
    EXPECT_EQ(Stored(path, "Protection/ArbRestriction"), QStringLiteral("True"));
    EXPECT_EQ(Stored(path, "Position/Width"), QStringLiteral("12000.5"));
    // The load reads this key, but a save does not write it.
    EXPECT_FALSE(QSettings(path, QSettings::IniFormat).contains(QStringLiteral("Protection/Waveform")));

    for (const char* locale : {"C", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        // Without the reset, the values still in memory would pass the checks even if the load
        // read nothing.
        ResetProgramState();
        const LoadResult r = LoadFrom(path);
        EXPECT_TRUE(r.badKeys.isEmpty()) << r.badKeys.join(',').toStdString();
        EXPECT_EQ(gInterfaceType, InterfaceLan);
        EXPECT_EQ(gIpAddress, QStringLiteral("10.0.0.7"));
        EXPECT_EQ(gSocketPort, 5026);
        EXPECT_EQ(gModelIndex, 54);
        EXPECT_FLOAT_EQ(gUserLimits[0], 500);
        EXPECT_FLOAT_EQ(gUserLimits[2], 300);
        EXPECT_FLOAT_EQ(gUserLimits[6], -401);
        EXPECT_FLOAT_EQ(gRegUnderVolt, 100.25f);
        EXPECT_FLOAT_EQ(gAcqInterval, 10.4f);
        EXPECT_FLOAT_EQ(gTraceScaleMax[0], 425.5f);
        EXPECT_EQ(gAcqOffset, -12);
        EXPECT_TRUE(gArbRestriction);
        EXPECT_EQ(gReportHeader[0], QStringLiteral("Lab, north wing"));
    }
    // Process-wide, so it is put back for the tests that follow.
    QLocale::setDefault(QLocale::c());
}

TEST(SettingsStore, NumbersWrittenWithACommaReadBack)
{
    TempDir dir;
    const QString path = dir.file("s.ini");
    // QSettings splits an unquoted value at its commas, so 300,0 arrives as the list "300", "0",
    // while the quoted "110,5" arrives as one text. Both forms have to end as the same kind of
    // number.
    WriteText(path, QStringLiteral("[UserLimits]\nVACHigh=300,0\nFreqMin=45,5\n[WaveAcquisition]\nPeriod=10,4\n"
                                   "[RegSinkSettings]\nUnderVoltage=\"110,5\"\n"));
    LoadFrom(path);
    EXPECT_FLOAT_EQ(gUserLimits[2], 300);
    EXPECT_FLOAT_EQ(gUserLimits[1], 45.5f);
    EXPECT_FLOAT_EQ(gAcqInterval, 10.4f);
    EXPECT_FLOAT_EQ(gRegUnderVolt, 110.5f);
}

TEST(SettingsStore, AKeyThatDoesNotConvertTakesItsDefaultAndTheLoadGoesOn)
{
    TempDir dir;
    const QString path = dir.file("s.ini");
    WriteText(path, QStringLiteral("[Interface]\nBus=serial\nCommPort=3\n[RegSinkSettings]\nUnderVoltage=abc\n"
                                   "OverVoltage=250\nRegenModeFlag=maybe\n[UserLimits]\nFreqMax=abc\n"
                                   "NegVDCHigh=400\nPosVDCLow=-200\n[Measurements]\nIEC413DistComp=70\n"));
    ResetProgramState();
    // Set to something other than the default, so the 0 below shows that a bad key overwrites the
    // old value instead of keeping it.
    gInterfaceType = InterfaceLan;
    const LoadResult r = LoadFrom(path);
    // The comparison includes the order of the keys. FreqMax=abc is absent because a limit that
    // does not convert becomes 0 without a report.
    EXPECT_EQ(r.badKeys, QStringList({"Interface/Bus", "RegSinkSettings/UnderVoltage", "RegSinkSettings/RegenModeFlag"}));
    EXPECT_EQ(gInterfaceType, 0);
    EXPECT_EQ(gCommPort, 3);
    EXPECT_FLOAT_EQ(gRegUnderVolt, 110.5f);
    EXPECT_FLOAT_EQ(gRegOverVolt, 250);
    EXPECT_FALSE(gRegenModeFlag);
    EXPECT_FLOAT_EQ(gUserLimits[0], 0);     // a real that does not convert is 0, as before
    // The sign comes from the key and not from the file: 400 under NegVDCHigh loads as -400, and
    // -200 under PosVDCLow as 200.
    EXPECT_FLOAT_EQ(gUserLimits[6], -400);
    EXPECT_FLOAT_EQ(gUserLimits[5], 200);
    EXPECT_EQ(gIec413DistComp, 70);
}

TEST(SettingsStore, ModelNumberAcceptsEveryIdentifiedCode)
{
    // Codes 0 to 54 are kept; 55, 100 and -1 fall outside and give the default, 5.
    const struct { const char* stored; int loaded; } cases[] = {
        {"0", 0}, {"53", 53}, {"54", 54}, {"55", 5}, {"100", 5}, {"-1", 5},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteText(dir.file("s.ini"), QStringLiteral("[PowerSource]\nModel_number=%1\n").arg(QLatin1String(c.stored)));
        LoadFrom(dir.file("s.ini"));
        EXPECT_EQ(gModelIndex, c.loaded) << c.stored;
    }
}

TEST(SettingsStore, BusOfThreeOpensSiclAndProtectionFlagFollowsWaveform)
{
    TempDir dir;
    // The waveform value counts as a flag here: 2 turns the protection on, though it is not 1.
    WriteText(dir.file("s.ini"), QStringLiteral("[Interface]\nBus=3\n[Protection]\nWaveform=2\n"));
    ResetProgramState();
    const LoadResult r = LoadFrom(dir.file("s.ini"));
    EXPECT_TRUE(gSiclOpen);
    EXPECT_TRUE(r.waveformProtection);
}

TEST(SettingsStore, TheConfiguredInterfaceIsSavedNotTheSimulationFallBack)
{
    TempDir dir;
    ResetProgramState();
    gInterfaceType = InterfaceSimulation;
    // While the program runs in simulation, this holds the interface to save, so the next start
    // tries the real one again.
    gInterfaceFallBack = InterfaceRs232;
    SaveTo(dir.file("s.ini"));
    EXPECT_EQ(Stored(dir.file("s.ini"), "Interface/Bus"), QStringLiteral("1"));
    gInterfaceFallBack = InterfaceSimulation;
    SaveTo(dir.file("s.ini"));
    EXPECT_EQ(Stored(dir.file("s.ini"), "Interface/Bus"), QStringLiteral("0"));
}

TEST(SettingsStore, SaveFormsOfTheUserLimits)
{
    TempDir dir;
    ResetProgramState();
    gUserLimits = {905, 0.5f, 300.9f, 150, 400, 200, -400.5f, -200, 400};
    SaveTo(dir.file("s.ini"));
    EXPECT_EQ(Stored(dir.file("s.ini"), "UserLimits/FreqMax"), QStringLiteral("905"));
    EXPECT_EQ(Stored(dir.file("s.ini"), "UserLimits/FreqMin"), QString());
    // No reset comes before this load: 0.5 is still in memory, so the 0 below shows that the limit
    // was overwritten.
    LoadFrom(dir.file("s.ini"));
    EXPECT_FLOAT_EQ(gUserLimits[1], 0);
}

TEST(SettingsStore, Conversions)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Blanks around the number are
    // ignored and a comma serves as the decimal sign, but a point and a comma together are
    // refused.
    EXPECT_EQ(ParseInteger16(" 2.5 "), 2);
    EXPECT_EQ(ParseInteger16("3,5"), 4);
    EXPECT_EQ(ParseInteger16("32767"), 32767);
    EXPECT_EQ(ParseInteger16("32768"), std::nullopt);
    EXPECT_EQ(ParseInteger16("1.000,5"), std::nullopt);
    EXPECT_EQ(ParseInteger16(""), std::nullopt);
    // Reads the leading digits and ignores what follows. Without digits the result is 0, not a
    // failure; only a number too large for 16 bits, such as 99999, gives none.
    EXPECT_EQ(ParseIntegerPrefix("  250ms"), 250);
    EXPECT_EQ(ParseIntegerPrefix("ms"), 0);
    EXPECT_EQ(ParseIntegerPrefix("99999"), std::nullopt);
    EXPECT_EQ(ParseLong("70000"), 70000);
    EXPECT_EQ(ParseFlag("TRUE"), true);
    EXPECT_EQ(ParseFlag("false"), false);
    EXPECT_EQ(ParseFlag("-1"), true);
    EXPECT_EQ(ParseFlag("0"), false);
    EXPECT_EQ(ParseFlag("yes"), std::nullopt);
    EXPECT_EQ(ParseNumber("1e3"), 1000.0);
    EXPECT_EQ(ParseNumber("inf"), std::nullopt);
    EXPECT_EQ(FormatShortest(10.4f), QStringLiteral("10.4"));
    EXPECT_EQ(FormatShortest(110.5f), QStringLiteral("110.5"));
    EXPECT_EQ(FormatFixed(2.345, 2), QStringLiteral("2.35"));
    // With the third argument set, zero becomes an empty text.
    EXPECT_EQ(FormatFixed(0, 0, true), QString());
}

// The one-instance lock lies in the user's runtime folder, or beside the user's store when there is
// none: never in the temporary folder every user can write.
TEST(SettingsStore, InstanceLockStaysInTheUsersOwnFolders)
{
    TempDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Access for the owner alone, as the XDG base directory standard requires of a runtime folder.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(QFileInfo(InstanceLockPath()).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
    qunsetenv("XDG_RUNTIME_DIR");
    // Asked again with the variable gone, which leads to the folder of the store.
    const QString lock = InstanceLockPath();
    EXPECT_EQ(QFileInfo(lock).absolutePath(), QFileInfo(StorePath()).absolutePath());
    // The folder has to exist by now, since a lock file cannot be created in a missing one.
    EXPECT_TRUE(QFileInfo(QFileInfo(lock).absolutePath()).isDir());
    EXPECT_TRUE(lock.endsWith(QStringLiteral(".lock")));
    // An empty copy means the variable was unset or empty at the start; it then stays unset.
    if (!saved.isEmpty()) qputenv("XDG_RUNTIME_DIR", saved);
}
