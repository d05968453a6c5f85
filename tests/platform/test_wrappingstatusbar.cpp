// A status bar's message that is wider than the bar goes on over further lines, the window as high as
// they need, and back to one line with a shorter message.
#include "platform/widgets/wrappingstatusbar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(WrappingStatusBar, ALongMessageWrapsWholeAndAShortOneTakesOneLine)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A narrow window"), &window));
    auto* bar = new WrappingStatusBar(&window);
    bar->setMinimumHeight(19);   // a least height of the window's own
    layout->addWidget(bar);
    window.resize(300, 80);
    window.show();
    bar->showMessage(QStringLiteral("Ready"));
    Settle();
    const int windowHeight = window.height();

    const QString text = QStringLiteral("Waiting for the run in \"IEC 61000-4-29 DC Dips, Interruptions and Variations "
                                        "Precompliance Test\" to end...");
    bar->showMessage(text);
    Settle();
    const QRect wrapped = bar->fontMetrics().boundingRect(QRect(0, 0, bar->width() - 18, 10000), Qt::TextWordWrap, text);
    EXPECT_GT(wrapped.height(), bar->fontMetrics().height());
    EXPECT_GE(bar->height(), wrapped.height());
    EXPECT_GT(window.height(), windowHeight);
    EXPECT_LE(bar->geometry().bottom(), window.height());

    bar->showMessage(QStringLiteral("Ready"));
    Settle();
    EXPECT_EQ(bar->minimumHeight(), 19);
    EXPECT_EQ(bar->sizeHint().height(), QStatusBar().sizeHint().height());
}

// A word-wrapped panel beside permanent ones (a clock) is as high as its text needs at the width it has,
// never the many lines of the toolkit's own hint; a short text takes one line again.
TEST(WrappingStatusBar, AWrappedPanelBesideAClockIsNeverCut)
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("The client area"), &window));
    auto* bar = new WrappingStatusBar(&window);
    window.setStatusBar(bar);
    auto* panel = new QLabel(&window);
    panel->setWordWrap(true);
    panel->setMinimumWidth(1);
    bar->addWidget(panel, 1);
    bar->addPermanentWidget(new QLabel(QStringLiteral("17:40:16"), &window));
    window.resize(600, 300);
    window.show();
    panel->setText(QStringLiteral("Ready"));
    Settle();
    const int oneLine = bar->height();

    panel->setText(QStringLiteral("Source lost: no reply from the source to \"FETC:CURR:AC?\". Check the source, then click "
                                  "\"Verify Connection...\" in Source > Interface... to connect again. Test sequence aborted."));
    Settle();
    const int needed = panel->heightForWidth(panel->width());
    EXPECT_GT(needed, panel->fontMetrics().height());
    EXPECT_GE(panel->height(), needed);
    EXPECT_GT(bar->height(), oneLine);
    EXPECT_LT(bar->height(), needed + 3 * panel->fontMetrics().height());   // not the toolkit's many lines
    EXPECT_LE(bar->geometry().bottom(), window.height());

    panel->setText(QStringLiteral("Ready"));
    Settle();
    EXPECT_EQ(bar->height(), oneLine);
}
