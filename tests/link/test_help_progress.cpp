#include "link/calibrationaccess.h"
#include "link/frmProgress.h"
#include "link/globals.h"
#include "link/help.h"
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

TEST(ShowHelp, WindowTypeByEdition)
{
    struct Case { const char* manufacturer; const char* type; };
    const Case cases[] = {{"Korvanth", ">KQZTGui_Window"}, {"Korvanth  ", ">KQZTGui_Window"},
                          {"Pellix", ">Kel3361_Window"},  {"Haldor", ">Kel3361_Window"},
                          {"Quenta", ">YPGui_Window"},    {" Korvanth", ""},
                          {"korvanth", ""},               {"", ""}};
    for (const Case& c : cases) {
        gManufacturer = c.manufacturer;
        EXPECT_EQ(HelpWindowType(), c.type) << c.manufacturer;
    }
}

TEST(ShowHelp, TopicPageOrIndex)
{
    gManufacturer = "";
    EXPECT_FALSE(ShowHelp(120));   // an edition without help opens nothing
    EXPECT_EQ(HelpWindowPage(), "");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    gManufacturer = "Korvanth";
    EXPECT_TRUE(ShowHelp(120));
    EXPECT_EQ(HelpWindowPage(), ":/help/120.html");
    EXPECT_FALSE(HelpWindow()->isHidden());
    EXPECT_TRUE(ShowHelp(999));    // no page: the index
    EXPECT_EQ(HelpWindowPage(), ":/help/index.html");
    EXPECT_TRUE(ShowHelp(0));
    EXPECT_EQ(HelpWindowPage(), ":/help/index.html");
    EXPECT_TRUE(ShowHelpIndex());
    EXPECT_EQ(HelpWindowPage(), ":/help/index.html");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CenterForm, CentresOnTheAvailableArea)
{
    QWidget w;
    w.resize(200, 100);
    CenterForm(&w);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = w.frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
    EXPECT_EQ(w.size(), QSize(200, 100));
    CenterForm(nullptr);
}

TEST(frmProgress, SetAndHide)
{
    frmProgress* w = Forms::frmProgressWindow();
    EXPECT_EQ(w, Forms::frmProgressWindow());
    EXPECT_EQ(w->windowTitle(), "Progress Monitor");
    ProgressShow();
    EXPECT_FALSE(w->isHidden());
    ProgressSet(37);
    EXPECT_EQ(w->lblPercent->text(), "37");
    EXPECT_EQ(w->ProgressBar1->value(), 37);
    ProgressSet(150);
    EXPECT_EQ(w->lblPercent->text(), "100");
    ProgressHide();
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(w->lblPercent->text(), "0");
    EXPECT_EQ(w->ProgressBar1->value(), 0);
}

TEST(CheckCalibrationPassword, SimulationAndEntries)
{
    int prompts = 0;
    QString answer;
    bool cancel = false;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        ++prompts;
        EXPECT_TRUE(r.isInput);
        EXPECT_EQ(r.title, "Authorized User Password Verification");
        EXPECT_EQ(r.prompt, "Please enter the Authorization Password\rto gain access to this capability.");
        MsgBoxAnswer a;
        a.text = cancel ? QString() : answer;
        a.cancelled = cancel;
        return a;
    });
    gInterfaceType = InterfaceSimulation;
    EXPECT_TRUE(CheckCalibrationPassword());
    EXPECT_EQ(prompts, 0);

    gInterfaceType = InterfaceLan;
    struct Case { const char* entry; bool cancel; bool ok; };
    for (const Case& c : {Case{"VEX_GATE", false, true}, Case{"vex_gate", false, true}, Case{" vex_gate", false, false},
                          Case{"vex_gate ", false, false}, Case{"wrong", false, false}, Case{"", true, false}}) {
        answer = c.entry;
        cancel = c.cancel;
        EXPECT_EQ(CheckCalibrationPassword(), c.ok) << c.entry;
    }
    EXPECT_EQ(prompts, 6);
    SetMsgBoxResponder(nullptr);
}
