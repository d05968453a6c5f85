#pragma once
// A status bar whose message is never cut: a message wider than the bar goes on over further lines, the
// bar as high as they need (and back to one line with a shorter message). For a bar without permanent
// widgets, in a narrow window whose messages may name another window (a waiting start names the run it
// waits for by that window's caption). A word-wrapped label the bar holds as a panel (beside permanent
// ones, a clock) is never cut either: the bar is as high as its text needs at the width it has.
#include <QStatusBar>

class WrappingStatusBar : public QStatusBar {
public:
    explicit WrappingStatusBar(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the message is painted at `width`.
    QRect MessageRect(int width, int height) const;
    // The height the message needs at `width` (0 when it fits on the bar's one line).
    int WrappedHeight(int width) const;
    // The height the panels need at the bar's width (0 when none wraps its text).
    int PanelsHeight() const;
    // Makes the bar as high as its message needs at its width (its least height while it needs no more).
    void Fit();
    int mWrappedHeight = 0;       // the height the bar was made for its message (0: one line)
    int mOwnMinimumHeight = 0;    // the bar's least height, its message on one line
};
