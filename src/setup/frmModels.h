#pragma once
// "Model Configuration": the model simulated without a source. Shows the model that
// Forms::frmModels() keeps (setup/setupforms.h).
#include <QDialog>
#include <map>

class QGroupBox;
class QPushButton;
class QRadioButton;
struct ModelsModel;

class frmModels : public QDialog {
public:
    explicit frmModels(QWidget* owner = nullptr);

    // Opening: gDialogResult 0, then the activation step.
    void Form_Activate();
    void cmdOK_Click();
    void cmdCancel_Click();
    void reject() override;   // the close box counts as Cancel

    QGroupBox* fraModel = nullptr;
    std::map<int, QRadioButton*> optModel;   // by model code
    QPushButton *cmdKQSeries = nullptr, *cmdZtSeries = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr;

private:
    void ShowModel();
    ModelsModel& mModel;
};

// Opener (registered as "frmModels").
void OpenModels(QWidget* owner);
