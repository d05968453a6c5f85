// The harmonics and the arbitrary waveform windows closed by each of their close paths while a source is
// connected: the close reads the waveform catalogue again, and the source answers it slowly, so the
// handler waits in a nested loop after the window has closed. The window is hidden at once and stays
// alive until its handler has returned (the catalogue read and anything after it may touch it); then,
// once events are processed, it is gone.
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"
#include "waveforms/frmArb.h"
#include "waveforms/frmHarmgen.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class CloseFromHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gAppTitle = "KQ GUI";
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 2000;
        gVoltRange = RangeLow;
        gVacLowMax = 150;
        gVacHighMax = 300;
        Clock::SetSpeed(20);
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        SetMsgBoxResponder([](const MsgBoxRequest&) {
            MsgBoxAnswer a;
            a.button = vbOK;
            return a;
        });
        SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
        ASSERT_TRUE(link.UseLan());
        gOption[OptAdv] = 1;   // the source keeps a waveform catalogue
        // The catalogue comes late: the close's read of it waits in a nested loop.
        FakeFaults slow;
        slow.lateAt = QStringLiteral("trac:cat?");
        slow.lateAtMs = 600;
        link.Source().SetFaults(slow);
    }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        SetFileDialogResponder(nullptr);
        ResetInterfaceObjects();
        QDir::setCurrent(oldDir);
        Clock::SetSpeed(1);
    }

    // Closes `window` by `close` and follows it: inside the catalogue's wait the window is hidden, alive,
    // and its delete held; after the handler it is gone once events are processed.
    void CloseAndFollow(QWidget* window, const std::function<void()>& close)
    {
        const QPointer<QWidget> w(window);
        w->show();
        QApplication::processEvents();
        link.Source().ClearLog();
        bool lookedInside = false;
        bool hiddenInside = false;
        bool aliveInside = false;
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&] {
            // Inside the catalogue's wait: its query has gone out and its reply is still on its way.
            if (lookedInside || !CatalogAsked()) return;
            lookedInside = true;
            aliveInside = !w.isNull();
            hiddenInside = w && w->isHidden();
        });
        look.start();
        close();
        look.stop();
        EXPECT_TRUE(lookedInside) << "the close read no catalogue: " << link.Source().Lines().join(u'|').toStdString();
        EXPECT_TRUE(aliveInside);
        EXPECT_TRUE(hiddenInside);
        // The catalogue was read after the window had closed (its handler's order).
        EXPECT_TRUE(CatalogAsked());
        for (int i = 0; i < 20 && w; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
        EXPECT_TRUE(w.isNull()) << "the window stayed after its handler returned";
    }

    bool CatalogAsked()
    {
        for (const QString& line : link.Source().Lines())
            if (line.trimmed() == QLatin1String("trac:cat?")) return true;
        return false;
    }

    // The ways to close a window: its Close and Cancel buttons clicked, Escape, and each handler called
    // as code calls it.
    struct CloseWay {
        const char* name;
        std::function<void(QWidget*, QPushButton* ok, QPushButton* cancel)> act;
    };
    static std::vector<CloseWay> Ways(const std::function<void(QWidget*)>& ok, const std::function<void(QWidget*)>& cancel)
    {
        return {
            {"Close clicked", [](QWidget*, QPushButton* b, QPushButton*) { QTest::mouseClick(b, Qt::LeftButton); }},
            {"Cancel clicked", [](QWidget*, QPushButton*, QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }},
            {"Escape", [](QWidget* w, QPushButton*, QPushButton*) { QTest::keyClick(w, Qt::Key_Escape); }},
            {"Close's handler called", [ok](QWidget* w, QPushButton*, QPushButton*) { ok(w); }},
            {"Cancel's handler called", [cancel](QWidget* w, QPushButton*, QPushButton*) { cancel(w); }},
        };
    }

    TempDir dir;
    QString oldDir;
    FakeLink link;
};

// The harmonics window showing, if any.
frmHarmgen* ShownHarmonicsWindow()
{
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* w = dynamic_cast<frmHarmgen*>(t); w && !w->isHidden()) return w;
    return nullptr;
}

} // namespace

TEST_F(CloseFromHandlerTest, HarmonicsGenerationGoesOnlyAfterItsHandlerHasReturned)
{
    const auto ways = Ways([](QWidget* w) { static_cast<frmHarmgen*>(w)->cmdOk_Click(); },
                           [](QWidget* w) { static_cast<frmHarmgen*>(w)->cmdCancel_Click(); });
    for (const CloseWay& way : ways) {
        SCOPED_TRACE(way.name);
        auto* w = new frmHarmgen;
        CloseAndFollow(w, [&] { way.act(w, w->cmdOk, w->cmdCancel); });
    }
}

TEST_F(CloseFromHandlerTest, ArbitraryWaveformsGoOnlyAfterTheirHandlerHasReturned)
{
    const auto ways = Ways([](QWidget* w) { static_cast<frmArb*>(w)->cmdOk_Click(); },
                           [](QWidget* w) { static_cast<frmArb*>(w)->cmdCancel_Click(); });
    for (const CloseWay& way : ways) {
        SCOPED_TRACE(way.name);
        auto* w = new frmArb;
        CloseAndFollow(w, [&] { way.act(w, w->cmdOk, w->cmdCancel); });
    }
}

// Asked for again while the closed window waits in its handler, the window opens afresh: the one going
// is not shown again, and goes once its handler has returned.
TEST_F(CloseFromHandlerTest, HarmonicsGenerationAskedForDuringItsCloseOpensAfresh)
{
    ShowHarmgen(nullptr, nullptr);
    const QPointer<frmHarmgen> going = ShownHarmonicsWindow();
    ASSERT_TRUE(going);
    QApplication::processEvents();
    link.Source().ClearLog();
    QPointer<frmHarmgen> reopened;
    QTimer ask;
    ask.setInterval(5);
    QObject::connect(&ask, &QTimer::timeout, [&] {
        if (reopened || !CatalogAsked()) return;
        ShowHarmgen(nullptr, nullptr);
        reopened = ShownHarmonicsWindow();
    });
    ask.start();
    QTest::mouseClick(going->cmdOk, Qt::LeftButton);
    ask.stop();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened.data(), going.data());
    EXPECT_FALSE(reopened->isHidden());
    for (int i = 0; i < 20 && going; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    EXPECT_TRUE(going.isNull());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(ShownHarmonicsWindow(), reopened.data());
    delete reopened.data();
}
