#pragma once
// A word-wrapped label that is never cut: its least height is what its text needs at the width it has
// (and at least the lines reserved for it), so a window whose layout gives it no more grows instead. For
// a note or status line that may name a lost source with the way back to it, in a window of a fixed
// width.
#include <QLabel>

class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    // Keeps room for `lines` lines of text even while the text needs fewer (so a note that appears does
    // not move what lies below it).
    void SetReservedLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int mReservedLines = 1;
};
