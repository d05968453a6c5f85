#include "shell/frmProgress.h"
#include "core/globals.h"
#include "shell/help.h"
#include "platform/events/msgbox.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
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
    HelpWindow()->close();   // no window of this test stays open for the next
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

TEST(CenterForm, PlacesInsideTheAreaAsFarAsTheWindowFits)
{
    const QRect screen(0, 0, 1280, 1024);
    struct Case { QRect over; QSize frame; QPoint at; const char* what; };
    const Case cases[] = {
        {screen, {1036, 520}, {122, 252}, "centred on the screen"},
        {screen, {1281, 520}, {0, 252}, "wider than the screen: its left edge on it"},
        {screen, {600, 1100}, {340, 0}, "taller than the screen: its title bar on it"},
        {{900, 700, 400, 300}, {600, 400}, {680, 624}, "centred on an owner near the corner, moved onto the screen"},
        {{-300, -200, 400, 300}, {200, 100}, {0, 0}, "an owner off the screen's top-left"},
        {{100, 100, 800, 600}, {200, 100}, {400, 350}, "centred on its owner"},
    };
    for (const Case& c : cases) EXPECT_EQ(CentredWithin(c.over, c.frame, screen), c.at) << c.what;
    // An area that does not start at the origin (a task bar at the top or left).
    EXPECT_EQ(CentredWithin(QRect(0, 40, 1280, 984), QSize(300, 1000), QRect(0, 40, 1280, 984)), QPoint(490, 40));
    EXPECT_EQ(MovedWithin(QRect(1200, 900, 200, 200), QRect(60, 0, 1220, 1024)), QPoint(1080, 824));
    EXPECT_EQ(MovedWithin(QRect(10, 10, 200, 200), QRect()), QPoint(10, 10));   // no screen: left as it is
}

// A dialog not yet shown is centred at the size its layout gives it when shown, not at the toolkit's
// first guess of 640 x 480 (which put a 1036 px wide window partly off a 1280 px screen).
TEST(CenterForm, CentresADialogAtTheSizeItShowsAt)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* content = new QLabel(QStringLiteral("content"));
    content->setFixedSize(520, 330);
    layout->addWidget(content);
    CenterForm(&dialog);
    dialog.show();
    QCoreApplication::processEvents();
    const QRect area = dialog.screen()->availableGeometry();
    const QRect frame = dialog.frameGeometry();
    EXPECT_GT(frame.width(), 520);
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1) << frame.x() << " of " << area.width();
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1) << frame.y() << " of " << area.height();
    EXPECT_TRUE(area.contains(frame));
}

TEST(CenterForm, ADialogTooLargeForTheScreenKeepsItsTitleBarOnIt)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* content = new QLabel(QStringLiteral("content"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    content->setFixedSize(area.width() + 100, 200);
    layout->addWidget(content);
    CenterForm(&dialog);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.frameGeometry().left(), area.left());
    EXPECT_GE(dialog.frameGeometry().top(), area.top());
}

TEST(CenterOnOwner, CentresOnTheOwnersWindowWithinTheScreen)
{
    QWidget owner;
    owner.setGeometry(40, 30, 500, 400);
    owner.show();
    QWidget window(&owner, Qt::Window);
    window.resize(200, 100);
    CenterOnOwner(&window, &owner);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - owner.frameGeometry().center().x()), 1);
    EXPECT_LE(std::abs(window.frameGeometry().center().y() - owner.frameGeometry().center().y()), 1);
    // An owner at the screen's corner: the window stays on the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    owner.move(area.right() - 100, area.bottom() - 100);
    QWidget late(&owner, Qt::Window);
    late.resize(300, 200);
    CenterOnOwner(&late, &owner);
    late.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(late.frameGeometry())) << late.frameGeometry().x() << "," << late.frameGeometry().y();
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

