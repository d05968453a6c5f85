#pragma once
// The About box: the program and its version, the edition's logo and contact line, the installed test
// library and facts about this computer.
#include <QDialog>

class QLabel;
class QPushButton;

class frmAbout : public QDialog {
public:
    explicit frmAbout(QWidget* owner = nullptr);

    QLabel *lblApplicationName = nullptr, *lblVersionLabel = nullptr, *lblVersion = nullptr, *lblAuthorName = nullptr;
    QLabel *imgApplicationIcon = nullptr, *imgPellix = nullptr, *imgHaldor = nullptr, *imageQuenta = nullptr;
    QLabel *Label2 = nullptr, *lblSummaryFileID = nullptr, *Label1 = nullptr, *lblSummaryFileDate = nullptr;
    QLabel *lblPlatFormLabel = nullptr, *lblWinPlatform = nullptr, *lblWinVersionLabel = nullptr, *lblWinVer = nullptr;
    QLabel *lblBuildLabel = nullptr, *lblWinBuild = nullptr, *lblComputerName = nullptr, *lblPCName = nullptr;
    QLabel *lblUserNameLabel = nullptr, *lblUserName = nullptr, *lblCPULabel = nullptr, *lblCPU = nullptr;
    QLabel *lblNoProcessorsLabel = nullptr, *lblNoProcessors = nullptr;
    QPushButton* cmdOK = nullptr;

    // Fills the window; each step that fails leaves its labels as designed. `programFolder` holds the
    // test library's summary file.
    void Form_Load(const QString& programFolder);

private:
    void Build();
};

// Opener (registered as "frmAbout").
void OpenAbout(QWidget* owner, bool modal);
