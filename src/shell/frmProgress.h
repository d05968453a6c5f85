#pragma once
// The "Progress Monitor" window that long transfers show: one window for the whole program, created on
// first use, kept on top, placed at the centre of its owner.
#include <QDialog>

class QLabel;
class QProgressBar;

class frmProgress : public QDialog {
    Q_OBJECT
public:
    explicit frmProgress(QWidget* parent = nullptr);

    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblPercent = nullptr;
    QLabel* lblPSign = nullptr;
};

namespace Forms {
// The one progress window (created hidden on first use).
frmProgress* frmProgressWindow();
} // namespace Forms

// Shows the progress window (modeless, at the centre of `owner` or of the screen) and paints it now.
void ProgressShow(QWidget* owner = nullptr);
// Sets the bar and the percentage label (0 to 100; values outside are held at the ends) and paints
// the label at once, even when the caller does not yield to the event queue.
void ProgressSet(int percent);
// Sets the bar to 0 and the label to "0" and hides the window.
void ProgressHide();
