#pragma once
// The data file set-up ("Data File Setup"): file name, comment, interval, time stamp and file mode of the
// standard measurement log (frame 0) and the harmonic log (frame 1).
#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmLogger : public QDialog {
    Q_OBJECT
public:
    explicit frmLogger(QWidget* parent = nullptr);

    std::array<QGroupBox*, 2> fraLogger{};
    std::array<QLineEdit*, 2> txtLog{};
    std::array<QLabel*, 2> lblLogger{};
    std::array<QPushButton*, 2> cmdBrowse{};
    std::array<QLineEdit*, 2> txtComment{};
    std::array<QLabel*, 2> lblComment{};
    std::array<QGroupBox*, 2> fraIntvl{};
    std::array<QLineEdit*, 2> txtIntvl{};
    std::array<QLabel*, 2> lblIntvl{};
    std::array<QGroupBox*, 2> frmStamp{};
    std::array<QRadioButton*, 4> optStamp{};
    std::array<QGroupBox*, 2> fraMode{};
    std::array<QRadioButton*, 4> optMode{};
    QGroupBox* fraPhase = nullptr;
    std::array<QCheckBox*, 3> chkPhase{};
    QCheckBox* chkHmPhs = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdHelp = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdBrowse_Click(int i);

private:
    void Build();
    void Form_Load();
};
