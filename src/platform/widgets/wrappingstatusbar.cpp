#include "platform/widgets/wrappingstatusbar.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <limits>

namespace {
// The bar's own margins around its message (as the bar paints a message of one line).
constexpr int kMessageLeft = 6;
constexpr int kMessageRightMargin = 12;
constexpr int kMessageVertical = 4;
} // namespace

WrappingStatusBar::WrappingStatusBar(QWidget* parent) : QStatusBar(parent)
{
    connect(this, &QStatusBar::messageChanged, this, [this] {
        Fit();
        update();
    });
}

QRect WrappingStatusBar::MessageRect(int width, int height) const
{
    return QRect(kMessageLeft, 0, std::max(1, width - kMessageLeft - kMessageRightMargin), height);
}

int WrappingStatusBar::WrappedHeight(int width) const
{
    const QString message = currentMessage();
    const QRect area = MessageRect(width, std::numeric_limits<int>::max() / 4);
    if (message.isEmpty() || fontMetrics().horizontalAdvance(message) <= area.width()) return 0;
    return fontMetrics().boundingRect(area, Qt::AlignLeading | Qt::TextWordWrap, message).height() + kMessageVertical;
}

int WrappingStatusBar::PanelsHeight() const
{
    // The toolkit's own hint takes a word-wrapped panel at the least width it has (many lines): the bar's
    // height is what its panels need at its present width.
    return hasHeightForWidth() && width() > 0 ? heightForWidth(width()) : 0;
}

QSize WrappingStatusBar::sizeHint() const
{
    QSize s = QStatusBar::sizeHint();
    if (const int panels = PanelsHeight(); panels > 0) s.setHeight(panels);
    s.setHeight(std::max(s.height(), WrappedHeight(width())));
    return s;
}

QSize WrappingStatusBar::minimumSizeHint() const
{
    QSize s = QStatusBar::minimumSizeHint();
    s.setHeight(std::max({s.height(), PanelsHeight(), WrappedHeight(width())}));
    return s;
}

void WrappingStatusBar::paintEvent(QPaintEvent* event)
{
    const QString message = currentMessage();
    if (WrappedHeight(width()) == 0) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &opt, &p, this);
    p.setPen(palette().windowText().color());
    p.drawText(MessageRect(width(), height()), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextWordWrap, message);
}

void WrappingStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    // A new width wraps the message anew, and the panels.
    Fit();
    if (event->oldSize().width() != event->size().width() && hasHeightForWidth()) updateGeometry();
}

void WrappingStatusBar::Fit()
{
    const int needed = WrappedHeight(width());
    if (needed == mWrappedHeight) return;
    // The least height the window gave the bar is kept for a message on one line; a wrapped message
    // makes the bar (and with it the window) as high as it needs.
    if (mWrappedHeight == 0) mOwnMinimumHeight = minimumHeight();
    mWrappedHeight = needed;
    setMinimumHeight(needed > 0 ? std::max(needed, mOwnMinimumHeight) : mOwnMinimumHeight);
    updateGeometry();
}
