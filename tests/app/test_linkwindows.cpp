// The link's own windows open from the main window's menu entries and tool-bar buttons through the
// window registry, as the program registers them at start-up.
#include "app/folders.h"
#include "io/programreset.h"
#include "app/frmMain.h"
#include "shell/forms.h"
#include "shell/frmProgress.h"
#include "shell/frmViewer.h"
#include "core/globals.h"
#include "shell/help.h"
#include "core/host.h"
#include "platform/events/msgbox.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

struct Registered {
    Registered()
    {
        ResetProgramState();
        Forms::Clear();
        SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
        RegisterFolderWindows();
    }
    ~Registered()
    {
        if (Forms::frmViewerLoaded()) Forms::frmViewer()->hide();
        HelpWindow()->hide();
        ProgressHide();
        Forms::Clear();
        SetMsgBoxResponder(nullptr);
    }
};

} // namespace

TEST(LinkWindows, BusMonitorOpensFromItsMenuEntryAndItsButton)
{
    Registered r;
    frmMain w;
    for (const auto& open : {std::function<void()>([&] { w.mnuOViewer->trigger(); }),
                             std::function<void()>([&] { w.Toolbar1_ButtonClick(QStringLiteral("tb-busmonitor")); })}) {
        if (Forms::frmViewerLoaded()) Forms::frmViewer()->hide();
        host().SetStatusText(1, QString());
        open();
        ASSERT_TRUE(Forms::frmViewerLoaded());
        EXPECT_FALSE(Forms::frmViewer()->isHidden());
        EXPECT_NE(host().StatusText(1), Forms::NotAvailableText(QStringLiteral("frmViewer")));
    }
}

TEST(LinkWindows, HelpOpensFromTheHelpMenuAndItsButton)
{
    Registered r;
    frmMain w;
    gManufacturer = QStringLiteral("Korvanth");
    struct Case {
        const char* how;
        std::function<void()> open;
    };
    const Case cases[] = {{"contents", [&] { w.mnuHContents->trigger(); }},
                          {"search", [&] { w.mnuHSearch->trigger(); }},
                          {"button", [&] { w.Toolbar1_ButtonClick(QStringLiteral("tb-help")); }}};
    for (const Case& c : cases) {
        HelpWindow()->hide();
        c.open();
        EXPECT_FALSE(HelpWindow()->isHidden()) << c.how;
        EXPECT_EQ(HelpWindowPage(), QStringLiteral(":/help/index.html")) << c.how;
    }
}

TEST(LinkWindows, ProgressWindowShowsAndHidesThroughTheRegistry)
{
    Registered r;
    ASSERT_TRUE(Forms::Run(QStringLiteral("frmProgress"), Forms::Action::ShowModeless));
    EXPECT_FALSE(Forms::frmProgressWindow()->isHidden());
    ProgressSet(40);
    ASSERT_TRUE(Forms::Run(QStringLiteral("frmProgress"), Forms::Action::Hide));
    EXPECT_TRUE(Forms::frmProgressWindow()->isHidden());
}
