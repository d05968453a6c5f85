// Each test process works on a private copy of the program folder, and in a working folder of its own:
// what a test writes never lands beside the built program.
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "platform/system/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(PrivateProgramFolder, HoldsTheBuildsDataButNotItsProgramsAndIsNotTheBuildsFolder)
{
    const QString built = QFileInfo(BuiltProgramFolder()).canonicalFilePath();
    const QString folder = ProgramFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_NE(QFileInfo(folder).canonicalFilePath(), built);
    EXPECT_EQ(ProgramFolder(), folder);   // one copy for the whole process
    const QDir copy(folder);
    for (const char* data : {"OEMInfo.ini", "IEC_Test/Class2.427", "Reports/SampleTemplate.docx", "MS704_RevF"})
        EXPECT_TRUE(copy.exists(QLatin1String(data))) << data;
    for (const char* work : {"IEC_Test", "SEQ_Test", "Reports", "Waveform Library"})
        EXPECT_TRUE(QFileInfo(copy.filePath(QLatin1String(work))).isDir()) << work;
    EXPECT_FALSE(copy.exists(QStringLiteral("KQZTGui")));
    EXPECT_FALSE(copy.exists(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));

    // A file written there stays there.
    ASSERT_TRUE(WriteText(copy.filePath(QStringLiteral("Reports/written-by-a-test.txt")), QStringLiteral("x")));
    EXPECT_FALSE(QFileInfo::exists(QDir(built).filePath(QStringLiteral("Reports/written-by-a-test.txt"))));
}

TEST(PrivateProgramFolder, RelativePathsLandInAWorkingFolderOfTheTestsOwn)
{
    const QString built = QFileInfo(BuiltProgramFolder()).canonicalFilePath();
    const QString here = QFileInfo(QDir::currentPath()).canonicalFilePath();
    EXPECT_FALSE(here.startsWith(built)) << here.toStdString();
    EXPECT_NE(here, QFileInfo(ProgramFolder()).canonicalFilePath());
}
