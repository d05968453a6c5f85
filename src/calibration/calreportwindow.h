#pragma once
// What the two calibration report windows share: the coefficient cells shown as labels, the read when
// the window is first shown, and the commands save, load-and-write-back, print, help and the closing
// question. frmRuqs (older syntax) and frmRNewuQ (newer syntax) lay out their own frames and controls.
#include "calibration/calcoefficients.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <functional>

class QGridLayout;
class QGroupBox;
class QLabel;

class CalReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit CalReportWindow(CalDialect dialect, QWidget* parent = nullptr);

    CalCoefficientSet Set;   // the cells
    // Under the coefficient frames: the coefficients the read left empty, each with what the source sent (the
    // window's only; the saved and printed report say "not measured"). Hidden when every one was read.
    QLabel* lblNotRead = nullptr;
    bool Saved = false;      // saved or loaded since opening: closing asks nothing
    // Whether the cells hold a whole set: every coefficient read from the source (or a loaded file).
    bool Complete() const { return mComplete; }
    // Whether the coefficients are being read now.
    bool Reading() const { return mReading; }

    // The label that shows a cell ("OutCoef(4)"), or nullptr.
    QLabel* CellLabel(const QString& cell) const { return mCells.value(cell); }
    // Shows every cell's text.
    void ShowCells();

    void Form_Load();
    void Form_Activate();   // reads the coefficients the first time only
    // The commands; `setEnabled` switches the control that started them.
    void SaveCommand();
    void LoadCommand(const std::function<void(bool)>& setEnabled);
    void PrintCommand(const std::function<void(bool)>& setEnabled);
    void HelpCommand();
    bool Form_QueryUnload();   // false: the window stays (the question could not be asked)

public slots:
    void reject() override;   // any way of closing: the closing question, once

protected:
    // A label showing `cell`, remembered for ShowCells.
    QLabel* AddCell(QGridLayout* grid, const QString& cell, int row, int column, const QString& toolTip = {});
    // A frame, a heading label, and the phase letters over columns `first`.. of a grid row.
    static QGroupBox* Frame(const QString& title, const QString& name);
    static void AddHeading(QGridLayout* grid, const QString& text, int row, int column, int span = 1);
    static void AddPhaseLetters(QGridLayout* grid, int row, int first);
    // The impedance frame: rows Min Resistance (Z 0..2), Min Inductance (3..5), Cal Resistance (6..8),
    // Cal Inductance (9..11).
    QGroupBox* BuildImpedanceFrame();
    // The frames that depend on the source's conditions (impedance, IEC 61000-4-13 option).
    virtual void ShowConditionalFrames() = 0;
    // Shows the note of the coefficients not read (`notRead` empty: none, hidden).
    void ShowNotRead(const QStringList& notRead);

private:
    // While the read runs, `command` is kept and runs once the read has ended (true); else false.
    bool AfterRead(std::function<void()> command);

    QMap<QString, QLabel*> mCells;
    bool mRead = false;
    bool mReading = false;
    bool mComplete = false;
    QList<std::function<void()>> mAfterRead;
    bool mUnloaded = false;
};

// The refusal of a save when the read did not bring every coefficient.
QString CalIncompleteSaveRefused();

// The caption suffix of both windows: " - model S/N: serial [Firmware revision = rev]".
QString CalReportCaptionSuffix();
