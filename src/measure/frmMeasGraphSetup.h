#pragma once
// The waveform graph settings of the test-table windows ("Waveform Graph Settings"): the voltage and
// current trace colours and scales. Every way of closing it stores them.
#include <QDialog>
#include <array>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmMeasGraphSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmMeasGraphSetup(QWidget* parent = nullptr);

    std::array<QGroupBox*, 2> fraScaling{};
    std::array<QRadioButton*, 4> optScale{};
    std::array<QLineEdit*, 2> txtScale{};
    std::array<QComboBox*, 2> cmbColor{};
    QPushButton* cmdHelp = nullptr;

    void txtScale_Enter(int i);
    // Stores both colours and scales (run by every close).
    void StoreSettings();

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool mStored = false;
};
