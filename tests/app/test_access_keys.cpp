// A window gives each access key to one caption: two captions shown in one window that mark the same key make
// the key do one or the other by turns.
#include "panelrig.h"
#include "common/accesskeycheck.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

// The check itself on a small window: a button and a frame that share L, a label and its box that share none
// with them, a hidden button that does not count.
TEST(AccessKeyCheck, NamesTheCaptionsThatShareAKey)
{
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(new QPushButton(QStringLiteral("Reca&ll")));
    auto* frame = new QGroupBox(QStringLiteral("Over&load Mode/Dly:"));
    layout->addWidget(frame);
    auto* label = new QLabel(QStringLiteral("&Amplitude:"));
    auto* entry = new QLineEdit;
    label->setBuddy(entry);
    layout->addWidget(label);
    layout->addWidget(entry);
    auto* hidden = new QCheckBox(QStringLiteral("&Amplitude"));
    layout->addWidget(hidden);
    hidden->hide();
    w.show();
    EXPECT_EQ(AccessKeyClashes(&w), QStringList{QStringLiteral("Alt+L: \"Recall\", \"Overload Mode/Dly:\"")});
    hidden->show();
    EXPECT_EQ(AccessKeyClashes(&w).size(), 2);
}

// The main window with every part shown that a source can show (the register recall among them).
TEST(AccessKeyCheck, TheMainWindowGivesEachAccessKeyToOneCaption)
{
    PanelRig rig(InterfaceLan);
    gNvmMaxRegister = 7;
    rig.w->ShowNvmRegister();
    ShowPanelActive(rig);
    QStringList all;
    for (const inputkeep::AccessKey& k : inputkeep::AccessKeysOf(rig.w.get(), false)) all << k.key.toString() + QLatin1Char('=') + k.caption;
    EXPECT_EQ(AccessKeyClashes(rig.w.get()), QStringList()) << all.join(QStringLiteral(" | ")).toStdString();
}
