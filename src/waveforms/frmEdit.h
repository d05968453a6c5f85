#pragma once
// The point editor: the 1024 points of gArbWave in whole volts, one grid row each; "Cl&ose" writes them
// back (every row checked first), "&Cancel" leaves the buffer. Modal; opened by the name "frmEdit".
#include <QDialog>
#include <functional>

class Grid;
class QGroupBox;
class QPushButton;

class frmEdit : public QDialog {
    Q_OBJECT
public:
    // `status` writes into the arbitrary window's status bar.
    explicit frmEdit(QWidget* parent = nullptr, std::function<void(const QString&)> status = {});

    QGroupBox* fraEdit = nullptr;
    Grid* grdEdit = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr, *cmdInsert = nullptr,
                *cmdDelete = nullptr, *cmdClear = nullptr;

    float PeakVoltage = 0;
    bool PointsChanged = false;
    int CurrentRow = 1;

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdInsert_Click();
    void cmdDelete_Click();
    void cmdClear_Click();

private:
    QStringList Cells() const;
    void SetCells(const QStringList& cells);
    void Status(const QString& text);
    std::function<void(const QString&)> mStatus;
};
