#pragma once
// Report Setup: the header lines of test reports, the report format, the naming of document reports
// and their folder. Changes the settings in memory on Close; Cancel (or Esc) changes nothing.
#include <QDialog>
#include <array>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

class frmIEC_Report_setup : public QDialog {
    Q_OBJECT
public:
    explicit frmIEC_Report_setup(QWidget* owner = nullptr);

    std::array<QLineEdit*, 2> txtHeader{};
    std::array<QRadioButton*, 3> optReportFormat{};
    std::array<QRadioButton*, 2> optUserPrompt{};
    QLineEdit* txtFolder = nullptr;
    // The folder tree stands for both the drive list and the directory list.
    QTreeView* drvDirectory = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdHelp = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    // A double click on a folder of the tree (or a choice made by code) puts it into txtFolder.
    void drvDirectory_Change(const QString& folder);

private:
    void Form_Load();
    void ShowFolderInTree(const QString& folder);
    QFileSystemModel* mModel = nullptr;
};
