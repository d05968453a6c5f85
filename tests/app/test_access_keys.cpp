// A window gives each access key to one caption: two captions shown in one window that mark the same key make
// the key do one or the other by turns. Every window the program registers is looked at as the program opens
// it (in simulation), on every tab page and for each interface type.
#include "app/windowsweep.h"
#include "panelrig.h"
#include "common/accesskeycheck.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {
class AccessKeys : public RegisteredWindowSweep {};
} // namespace

// The check itself on a small window: a button and a frame that share L, a label and its box that share none
// with them, a hidden button that does not count; in a window whose listed texts share a key, that key alone
// passes.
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
    // Named as the main window, whose own texts share L between these two: that key passes, A still fails.
    w.setObjectName(QStringLiteral("frmMain"));
    EXPECT_EQ(AccessKeyClashes(&w), QStringList{QStringLiteral("Alt+A: \"Amplitude:\", \"Amplitude\"")});
    // A third caption on the listed key is no longer the listed pair.
    auto* lock = new QCheckBox(QStringLiteral("&Lock"));
    layout->addWidget(lock);
    lock->show();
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

TEST_F(AccessKeys, EveryRegisteredWindowGivesEachAccessKeyToOneCaption)
{
    QStringList failures;
    failures << OpenEach([&](const QString& name, QWidget* window) {
        EachState(window, [&](const QString& state) {
            for (const QString& p : AccessKeyClashes(window, name)) {
                const QString line = name + (state.isEmpty() ? QString() : QStringLiteral(" (") + state + QLatin1Char(')'))
                                     + QStringLiteral(": ") + p;
                if (!failures.contains(line)) failures << line;
            }
        });
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}
