// The About box by edition, its test-library labels and this computer's facts, and the splash window.
#include "setuprig.h"

#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "core/globals.h"
#include "platform/documents/twips.h"
#include "setup/about_logic.h"
#include "setup/frmAbout.h"
#include "setup/frmSplash.h"

#include <QDir>
#include <QLabel>
#include <QSysInfo>
#include <gtest/gtest.h>

TEST(AboutLogic, EditionByManufacturer)
{
    struct Case {
        const char* maker;
        const char* logo;
        int height;
    } cases[] = {
        {"Korvanth", "imgApplicationIcon", 6870}, {"Korvanth   ", "imgApplicationIcon", 6870},
        {"korvanth", "", kAboutDesignHeightTwips}, {"Pellix", "imgPellix", 6765},
        {"Haldor", "imgHaldor", 5895},            {"Quenta", "imageQuenta", 5895},
        {"", "", kAboutDesignHeightTwips},
    };
    for (const Case& c : cases) {
        const AboutEdition e = AboutEditionFor(QString::fromLatin1(c.maker));
        EXPECT_EQ(e.logoControl, QLatin1String(c.logo)) << c.maker;
        EXPECT_EQ(e.heightTwips, c.height) << c.maker;
    }
    EXPECT_EQ(AboutEditionFor(QStringLiteral("Korvanth")).authorLine, QLatin1String(kMakerContactLine));
    EXPECT_NE(AboutEditionFor(QStringLiteral("Quenta")).authorLine, QLatin1String(kMakerContactLine));
}

TEST(AboutLogic, KernelVersionAndBuild)
{
    struct Case {
        const char* kernel;
        const char* version;
        const char* build;
    } cases[] = {
        {"6.5.0-14-generic", "6.5", "0-14-generic"},
        {"5.15.90.1-microsoft-standard-WSL2", "5.15", "90.1-microsoft-standard-WSL2"},
        {"6.1", "6.1", ""},
        {"6.8-rc3", "6.8", "rc3"},
        {"unknown", "unknown", ""},
    };
    for (const Case& c : cases) {
        const KernelVersion k = SplitKernelVersion(QString::fromLatin1(c.kernel));
        EXPECT_EQ(k.version, QLatin1String(c.version)) << c.kernel;
        EXPECT_EQ(k.build, QLatin1String(c.build)) << c.kernel;
    }
}

TEST(AboutLogic, TestLibraryLabels)
{
    TempDir dir;
    EXPECT_EQ(ReadTestLibraryLabels(dir.path(), QStringLiteral("KQ")).id, QStringLiteral("n/a"));
    ASSERT_TRUE(WriteText(dir.file(QLatin1String(kSummaryFileName)), QStringLiteral("[General]\r\nFile_HashCode=AB-12-cd-3\r\n")));
    const TestLibraryLabels t = ReadTestLibraryLabels(dir.path(), QStringLiteral("KQ"));
    EXPECT_EQ(t.id, QStringLiteral("AB12cd3"));
    EXPECT_EQ(t.date, QStringLiteral("June 19, 2015"));
    const TestLibraryLabels hvt = ReadTestLibraryLabels(dir.path(), QStringLiteral("HVT"));
    EXPECT_EQ(hvt.id, QStringLiteral("n/a"));
    EXPECT_EQ(hvt.date, QStringLiteral("n/a"));
}

class AboutWindow : public SetupRig {};

TEST_F(AboutWindow, ShowsTitleVersionLibraryAndThisMachineForEachEdition)
{
    TempDir dir;
    ASSERT_TRUE(WriteText(dir.file(QLatin1String(kSummaryFileName)), QStringLiteral("[General]\r\nFile_HashCode=12-34\r\n")));
    gAppTitle = QStringLiteral("KQ GUI");
    gAppVersion = QStringLiteral("3.2.1");
    gSeries = QStringLiteral("KQ");
    const char* makers[] = {"Korvanth", "Pellix", "Haldor", "Quenta", "Other"};
    for (const char* maker : makers) {
        SCOPED_TRACE(maker);
        gManufacturer = QLatin1String(maker);
        frmAbout w;
        w.Form_Load(dir.path());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("About KQ GUI"));
        EXPECT_EQ(w.lblApplicationName->text(), QStringLiteral("KQ GUI"));
        EXPECT_EQ(w.lblVersion->text(), QStringLiteral("3.2.1"));
        EXPECT_EQ(w.lblSummaryFileID->text(), QStringLiteral("1234"));
        EXPECT_EQ(w.lblSummaryFileDate->text(), QStringLiteral("June 19, 2015"));
        EXPECT_EQ(w.lblPCName->text(), QSysInfo::machineHostName());
        EXPECT_EQ(w.lblCPU->text(), QSysInfo::currentCpuArchitecture());
        EXPECT_EQ(w.lblWinVer->text(), SplitKernelVersion(QSysInfo::kernelVersion()).version);
        EXPECT_NE(w.lblUserName->text(), QString());
        EXPECT_GT(w.lblNoProcessors->text().toInt(), 0);
        const AboutEdition e = AboutEditionFor(gManufacturer);
        int shown = 0;
        for (QLabel* l : {w.imgApplicationIcon, w.imgPellix, w.imgHaldor, w.imageQuenta}) {
            EXPECT_EQ(!l->isHidden(), l->objectName() == e.logoControl) << l->objectName().toStdString();
            shown += l->isHidden() ? 0 : 1;
        }
        EXPECT_EQ(shown, e.logoControl.isEmpty() ? 0 : 1);
        EXPECT_EQ(w.lblAuthorName->text(), e.authorLine);
        EXPECT_EQ(w.height(), ScreenTwipsToPixels(e.heightTwips));
        EXPECT_WINDOW_OK(&w);
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmAbout_%1.png")).arg(QLatin1String(maker)));
    }
    // An "HVT" source: no library.
    gSeries = QStringLiteral("HVT");
    frmAbout hvt;
    hvt.Form_Load(dir.path());
    EXPECT_EQ(hvt.lblSummaryFileID->text(), QStringLiteral("n/a"));
}

TEST_F(AboutWindow, SplashShowsAndCloses)
{
    OpenSplash(false);
    frmSplash* s = Forms::frmSplashShown();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isHidden());
    EXPECT_EQ(s->pos(), QPoint(ScreenTwipsToPixels(100), ScreenTwipsToPixels(100)));
    EXPECT_WINDOW_OK(s);
    SaveWindowImage(s, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmSplash.png")));
    OpenSplash(true);
    EXPECT_EQ(Forms::frmSplashShown(), nullptr);
}
