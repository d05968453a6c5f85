#include "platform/widgets/wrappinglabel.h"

#include <QResizeEvent>

#include <algorithm>

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void WrappingLabel::SetReservedLines(int lines)
{
    mReservedLines = std::max(1, lines);
    updateGeometry();
}

QSize WrappingLabel::minimumSizeHint() const
{
    QSize s = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    int height = mReservedLines * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2;
    // The height the text needs at the present width (before the first layout, the toolkit's own guess).
    if (width() > 0) height = std::max(height, heightForWidth(width()));
    s.setHeight(std::max(s.height(), height));
    return s;
}

QSize WrappingLabel::sizeHint() const
{
    QSize s = QLabel::sizeHint();
    s.setHeight(std::max(s.height(), minimumSizeHint().height()));
    return s;
}

void WrappingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Another width wraps the text anew.
    if (event->oldSize().width() != event->size().width()) updateGeometry();
}
