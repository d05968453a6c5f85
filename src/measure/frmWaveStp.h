#pragma once
// The trace settings dialog ("Waveform Trace Setup"): trace colours, scales, grid, print options and
// the trace buffer of a capture. Works on the program-wide trace settings; stores them only on Close.
#include "measure/wave_logic.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class frmWaveStp : public QDialog {
    Q_OBJECT
public:
    explicit frmWaveStp(QWidget* parent = nullptr);

    std::array<QComboBox*, 3> cmbColor{};
    QComboBox* cmbGrid = nullptr;
    std::array<QGroupBox*, 3> fraScaling{};
    std::array<QRadioButton*, 6> optScale{};
    std::array<QLineEdit*, 3> txtScale{};
    std::array<QRadioButton*, 2> optGP{};
    QCheckBox* chkBorder = nullptr;
    QCheckBox* chkWhiteBack = nullptr;
    QGroupBox* fraBufferSetup = nullptr;
    QSlider* hscBufferSize = nullptr;
    QSlider* hscBufferOffset = nullptr;
    QLabel* lblBufSize = nullptr;
    QLabel* lblBufOffset = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdHelp = nullptr;

    int mPendingBufSize = 16;
    int mPendingBufOffset = 0;

    void SetBufferSize(int size);
    void SetBufferOffset(int offset);
    void txtScale_Enter(int i);
    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    // Escape is the Cancel button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    void Form_Load();
    void ShowBuffer();
};
