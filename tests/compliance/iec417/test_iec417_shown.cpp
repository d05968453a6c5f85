// What the DC ripple window shows is what its run sends: each box read back as it is drawn, as a screen
// reader reads it and as the run uses it, against the source's log; a box changes only with the
// operator's typing or a file, in either locale.
#include "common/testutil.h"
#include "iec417rig.h"
#include "compliance/iec417/windows.h"
#include "shell/forms.h"
#include "platform/events/clock.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

class Iec417Shown : public Iec417Rig {
protected:
    // The operator's typing: into the box, the old text replaced, then Tab.
    static void TypeInto(QLineEdit* box, const QString& text)
    {
        Activate(box->window());
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }
    // A click into the box and Tab, nothing typed.
    static void VisitBox(QLineEdit* box)
    {
        Activate(box->window());
        QTest::mouseClick(box, Qt::LeftButton);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Tab);
    }
    static void Activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        (void)QTest::qWaitForWindowActive(window, 1000);
    }
    // The command text of a shown number (C locale): two decimals.
    static QString Wire(const QString& shown) { return QString::number(shown.toDouble(), 'f', 2); }
    // The box as the operator sees it, as a screen reader reads it, and as the control holds it: one text.
    static QString Shown(QLineEdit* box)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        const QString spoken = iface ? iface->text(QAccessible::Value) : QString();
        EXPECT_EQ(spoken, box->displayText()) << box->objectName().toStdString();
        EXPECT_EQ(box->text(), box->displayText()) << box->objectName().toStdString();
        return box->displayText();
    }
};

// An old-syntax source on a serial line in AC+DC mode with a DC offset of 24 V at 60 Hz: the operator
// picks "2 x AC Line" and level 2, types 50 Hz and 0.1 minutes, and starts. The window is opened as the
// menu opens it, after an earlier opening at 14 V and 50 Hz: nothing of that one is shown or used.
TEST_F(Iec417Shown, TheRunSendsWhatTheBoxesShow)
{
    ASSERT_TRUE(link.UseSerial(1));
    gFirmwareRevNum = 1.2f;
    Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
    RegisterIec417Windows();
    // Runs `operate` on the window the registry opens, then closes it.
    auto openAndOperate = [](const std::function<void(frmNewIEC417&)>& operate) {
        bool operated = false;
        QTimer poll;   // the window loads (talking to the source) before it runs modally
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<frmNewIEC417*>(QApplication::activeModalWidget());
            if (!w || operated) return;
            operated = true;
            poll.stop();
            operate(*w);
            w->SettingsChanged = false;
            w->close();
        });
        poll.start();
        Forms::Run(QStringLiteral("frmNewIEC417"), Forms::Action::ShowModal);
        EXPECT_TRUE(operated);
    };
    gPhase[0].DcOffset = 14;
    gFreq = 50;
    openAndOperate([](frmNewIEC417& w) { EXPECT_EQ(Shown(w.txtDCVolt[0]), QStringLiteral("14.0")); });
    gPhase[0].DcOffset = 24;
    gFreq = 60;
    openAndOperate([this](frmNewIEC417& w) {
        EXPECT_EQ(Shown(w.txtDCVolt[0]), QStringLiteral("24.0"));
        EXPECT_EQ(Shown(w.txtDCVolt[1]), QStringLiteral("26.4"));
        EXPECT_EQ(Shown(w.txtDCVolt[2]), QStringLiteral("21.6"));
        EXPECT_EQ(Shown(w.txtLineFreq), QStringLiteral("60.0"));
        w.optFreq[1]->click();
        w.optLevel[1]->click();
        TypeInto(w.txtLineFreq, QStringLiteral("50"));
        TypeInto(w.txtTestTime, QStringLiteral("0.1"));
        const QString shownFreq = Shown(w.txtLineFreq), shownVolt = Shown(w.txtDCVolt[0]);
        EXPECT_EQ(shownFreq, QStringLiteral("50.0"));   // the check of the box left formats it
        Unit(0).ClearLog();
        w.cmdStart->click();
        ASSERT_EQ(w.StatusText(), QStringLiteral("Test completed"));
        EXPECT_EQ(SentStarting(QStringLiteral("trac:def ")).size(), 12);
        // "2 x AC Line" at the line frequency shown: the source's frequency is that frequency.
        EXPECT_EQ(SentStarting(QStringLiteral("freq ")).value(0), QStringLiteral("freq ") + Wire(shownFreq));
        EXPECT_EQ(SentStarting(QStringLiteral("volt:ac ")).value(1), QStringLiteral("volt:ac ") + Wire(shownVolt));
        EXPECT_TRUE(Sent().contains(QStringLiteral("func I417DCPR5")));
        // The boxes show what they showed before the run.
        EXPECT_EQ(Shown(w.txtLineFreq), shownFreq);
        EXPECT_EQ(Shown(w.txtDCVolt[0]), shownVolt);
        EXPECT_EQ(Shown(w.txtDCVolt[1]), QStringLiteral("26.4"));
    });
}

// A box whose text lies outside its range when the run starts (typed, the box not left): the run
// corrects it as leaving the box would, so the box shows what goes out.
TEST_F(Iec417Shown, AnEntryNotYetCheckedIsCorrectedOnScreenBeforeTheRun)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
    frmNewIEC417 w;
    w.show();
    w.txtTestTime->setText(QStringLiteral("0.1"));
    w.txtDCVolt[0]->setFocus();
    w.txtDCVolt[0]->selectAll();
    QTest::keyClicks(w.txtDCVolt[0], QStringLiteral("500"));   // above the 220 V range, the box not left
    Unit(0).ClearLog();
    prompts.clear();
    w.cmdStart->click();
    EXPECT_TRUE(prompts.contains(QStringLiteral("Requested test voltage exceeds voltage range.\r\nUser entry adjusted.")));
    EXPECT_EQ(Shown(w.txtDCVolt[0]), QStringLiteral("220.0"));
    EXPECT_TRUE(Sent().contains(QStringLiteral("volt:ac 220.00")));
    w.SettingsChanged = false;
}

// Under a comma locale: a file's 50 Hz shows as "50,0" and stays so when the operator only passes
// through the box; the run sends 50 Hz.
TEST_F(Iec417Shown, ACommaLocaleShowsTheFilesValueAndSendsIt)
{
    GermanLocale german;
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
    gFreq = 60;
    TempDir dir;
    const QString path = dir.file(QStringLiteral("fifty.417"));
    ASSERT_TRUE(WriteText(path, QStringLiteral("[TestSetup]\r\nPhaseMode=0\r\nTestTime=0.1\r\nACLineFreq=50\r\n"
                                               "DCRippleLevel=15\r\nLevelIndex=0\r\nFreqIndex=1\r\nFreqMult=4\r\n"
                                               "VDCNomSelect0=True\r\nVDCNomSelect1=False\r\nVDCNomSelect2=False\r\n"
                                               "DCVoltNom0=24\r\nDCVoltNom1=26.4\r\nDCVoltNom2=21.6\r\n")));
    frmNewIEC417 w;
    w.show();
    EXPECT_EQ(Shown(w.txtLineFreq), QStringLiteral("60,0"));
    chosen = {path};
    w.mnuFOpen_Click();
    EXPECT_EQ(Shown(w.txtLineFreq), QStringLiteral("50,0"));
    EXPECT_EQ(Shown(w.txtTestTime), QStringLiteral("0,1"));
    for (QLineEdit* box : {w.txtLineFreq, w.txtDCVolt[0], w.txtTestTime}) {
        const QString before = Shown(box);
        VisitBox(box);
        EXPECT_EQ(Shown(box), before) << box->objectName().toStdString();
    }
    Unit(0).ClearLog();
    w.cmdStart->click();
    ASSERT_EQ(w.StatusText(), QStringLiteral("Test completed"));
    EXPECT_EQ(SentStarting(QStringLiteral("freq ")).value(0), QStringLiteral("freq 50.00"));
    EXPECT_TRUE(Sent().contains(QStringLiteral("volt:ac 24.00")));
    EXPECT_EQ(Shown(w.txtLineFreq), QStringLiteral("50,0"));
    w.SettingsChanged = false;
}

} // namespace
