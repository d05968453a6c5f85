#pragma once
// The About box's contents: the edition's logo, contact line and window height, the installed test
// library's identity, and the facts about this computer.
#include <QString>

struct AboutEdition {
    QString logoControl;     // the logo shown: "imgApplicationIcon", "imgPellix", "imgHaldor", "imageQuenta"; empty: none
    QString logoResource;    // its picture
    QString authorLine;      // lblAuthorName
    int heightTwips = 0;     // the window's height
};
// The maker's contact line (the design caption of lblAuthorName) and the design height.
extern const char* const kMakerContactLine;
inline constexpr int kAboutDesignHeightTwips = 6870;
// The edition by gManufacturer: trailing blanks removed, compared case-sensitively.
AboutEdition AboutEditionFor(const QString& manufacturer);

// The test-library labels: with "TestConfigurationFiles.txt" in `programFolder` and a series other than
// "HVT", the identity read from it (gTestLibraryId) without dashes and the library's date; else "n/a"
// for both.
struct TestLibraryLabels {
    QString id = QStringLiteral("n/a");
    QString date = QStringLiteral("n/a");
};
TestLibraryLabels ReadTestLibraryLabels(const QString& programFolder, const QString& series);
inline constexpr const char* kSummaryFileName = "TestConfigurationFiles.txt";
inline constexpr const char* kTestLibraryDate = "June 19, 2015";

// A kernel version ("6.5.0-14-generic") as version ("6.5") and build (what follows: "0-14-generic").
struct KernelVersion {
    QString version, build;
};
KernelVersion SplitKernelVersion(const QString& kernel);

// This computer: the distribution's name, the kernel's version and build, host and user names, the
// processor architecture and count. An empty fact could not be found (its label keeps its design text).
struct MachineFacts {
    QString system, version, build, computer, user, cpu, processors;
};
MachineFacts ReadMachineFacts();
