#include "shell/clsReadINISetting.h"
#include "core/globals.h"
#include "core/host.h"
#include "shell/programfiles.h"
#include "platform/system/inifile.h"
#include "platform/events/msgbox.h"
#include "io/programreset.h"

#include "common/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

TEST(clsReadINISetting, ReadsTrimmedValueOrReportsAndGivesEmpty)
{
    TempDir dir;
    const QString path = dir.file("s.ini");
    ASSERT_TRUE(WriteText(path, "[General]\nFile_HashCode =  ab12cd  \nEmpty=\n"));
    clsReadINISetting r;
    r.ININame(path);
    r.Section("general");
    r.Key("file_hashcode");
    ClearMsgBoxLog();
    EXPECT_EQ(r.ReadINISettings(), "ab12cd");
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    for (const char* key : {"Empty", "Missing"}) {
        r.Key(key);
        ClearMsgBoxLog();
        EXPECT_EQ(r.ReadINISettings(), "");
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].title, "Error in reading .ini file setting");
        EXPECT_EQ(MsgBoxLog()[0].prompt,
                  "Error Number: -2147221504\r\nError Description: Error in reading .ini file setting");
        EXPECT_EQ(MsgBoxLog()[0].style & 0x70, vbCritical);
    }
}

TEST(ReadSummaryFileInfo, SetsIdentityAndDate)
{
    TempDir dir;
    const QString path = dir.file("TestConfigurationFiles.txt");
    ASSERT_TRUE(WriteText(path, "[General]\nFile_HashCode=9F3A\nFile_Creation_Date=2014-06-12\n"));
    ReadSummaryFileInfo(path);
    EXPECT_EQ(gTestLibraryId, "9F3A");
    EXPECT_EQ(gTestLibraryDate, "June 12, 2014");

    ASSERT_TRUE(WriteText(path, "[General]\nFile_Creation_Date=2014-06-12\n"));
    ClearMsgBoxLog();
    ReadSummaryFileInfo(path);
    EXPECT_EQ(gTestLibraryId, "");
    EXPECT_EQ(gTestLibraryDate, "June 12, 2014");
    EXPECT_EQ(MsgBoxLog().size(), 1);
}

TEST(ProgramFiles, FileExistsAndEnsureFolder)
{
    TempDir dir;
    ASSERT_TRUE(WriteText(dir.file("a.seq"), "x"));
    ASSERT_TRUE(WriteText(dir.file(".hidden"), "x"));
    EXPECT_TRUE(FileExists(dir.file("a.seq")));
    EXPECT_TRUE(FileExists(dir.file("*.seq")));
    EXPECT_FALSE(FileExists(dir.file("*.abw")));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.file(".hidden")));
    EXPECT_FALSE(FileExists(dir.file("missing/a.seq")));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(EnsureFolder(dir.file("IEC_Test")));
    EXPECT_TRUE(QDir(dir.file("IEC_Test")).exists());
    EXPECT_TRUE(EnsureFolder(dir.file("IEC_Test")));
    EXPECT_FALSE(EnsureFolder(dir.file("no/parent")));
}

// Each case starts from the program's defaults (the status bar and the factors an earlier test left).
class HFVoltCalFactors : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

TEST_F(HFVoltCalFactors, MissingFileGivesOnes)
{
    TempDir dir;
    for (auto& step : gHFVoltCorr) step = {0.5f, 0.5f, 0.5f};
    ReadHFVoltCalFactors(dir.file("HFVolt_CalFactors.ini"));
    for (const auto& step : gHFVoltCorr)
        for (float f : step) EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(host().StatusText(1), "");
}

TEST_F(HFVoltCalFactors, RoundTripWithCalibrationRecordUnderACommaLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TempDir dir;
    const QString path = dir.file("HFVolt_CalFactors.ini");
    ASSERT_TRUE(WriteText(path, "[Notes]\nkeep=this\n[Voltage2]\nVF600=0.5\nOperator=J. Doe\n"));
    gModelName = "ZT540-3Ze";
    gSerialNumber = "SN1234";
    gAppVersion = "1.0.0";
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) gHFVoltCorr[size_t(i)][size_t(j)] = 0.98761f + 0.01f * float(i) + 0.001f * float(j);
    ASSERT_TRUE(SaveHFVoltCalFactors(path));
    const auto saved = gHFVoltCorr;

    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains("[Notes]\nkeep=this\n")) << qPrintable(text);
    EXPECT_TRUE(text.contains("VF600=0.9986\nOperator=J. Doe\n")) << qPrintable(text);
    EXPECT_TRUE(text.contains("[Voltage1]\nVF500=0.9876\nVF600=0.9976\nVF700=1.0076\nVF800=1.0176\n"))
        << qPrintable(text);
    EXPECT_FALSE(text.contains(','));
    const IniFile ini(path);
    EXPECT_TRUE(QRegularExpression("^\\d\\d-\\d\\d-\\d{4}$").match(ini.ReadString("Calibration_Info", "Last Cal Date")).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(ini.ReadString("Calibration_Info", "Last Cal Time")).hasMatch());
    EXPECT_EQ(ini.ReadString("Calibration_Info", "Source Model"), "ZT540-3Ze");
    EXPECT_EQ(ini.ReadString("Calibration_Info", "Serial no"), "SN1234");
    EXPECT_EQ(ini.ReadString("Calibration_Info", "GUI version"), "1.0.0");

    for (auto& step : gHFVoltCorr) step = {0, 0, 0};
    ReadHFVoltCalFactors(path);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(gHFVoltCorr[size_t(i)][size_t(j)], saved[size_t(i)][size_t(j)], 0.00005f) << i << "," << j;
    QLocale::setDefault(QLocale::c());
}

TEST_F(HFVoltCalFactors, ReadsTheOtherSpellingAndReplacesBadValues)
{
    TempDir dir;
    const QString path = dir.file("HFVolt_CalFactors.ini");
    ASSERT_TRUE(WriteText(path, "[1Voltage]\n500VF=0.95\n600VF=\n[Voltage2]\nVF500=0,98\nVF600=1.0 12\n"
                                "[2Voltage]\n500VF=0.5\n700VF=0.75\n"));
    ReadHFVoltCalFactors(path);
    EXPECT_FLOAT_EQ(gHFVoltCorr[0][0], 0.95f);   // "1Voltage"/"500VF"
    EXPECT_FLOAT_EQ(gHFVoltCorr[1][0], 1.0f);    // present but empty
    EXPECT_FLOAT_EQ(gHFVoltCorr[0][1], 1.0f);    // "0,98" is not a number with a point
    EXPECT_FLOAT_EQ(gHFVoltCorr[1][1], 1.012f);  // blanks inside the digits are skipped
    EXPECT_FLOAT_EQ(gHFVoltCorr[2][1], 0.75f);   // the other spelling where the owner's lacks the key
    EXPECT_FLOAT_EQ(gHFVoltCorr[3][2], 1.0f);    // missing
    const QString status = host().StatusText(1);
    EXPECT_TRUE(status.contains("1Voltage/600VF")) << qPrintable(status);
    EXPECT_TRUE(status.contains("Voltage2/VF500")) << qPrintable(status);
    EXPECT_TRUE(status.contains("1.0 used")) << qPrintable(status);
}
