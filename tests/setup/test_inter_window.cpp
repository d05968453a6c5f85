// The interface dialog as the operator uses it: frames per type, Load, Verify, Close and Cancel.
#include "setuprig.h"

#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowcheck.h"
#include "common/windowqueue.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "io/lantransport.h"
#include "link/interfacegate.h"
#include "setup/frmWattHour.h"
#include "setup/watthour_logic.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "shell/help.h"
#include "setup/frmInter.h"
#include "shell/runregistry.h"

#include <QDir>
#include <QPointer>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

using InterWindow = SetupRig;

TEST_F(InterWindow, TypeChoiceShowsItsFramesAndPassesTheWindowCheck)
{
    struct Case {
        int type;
        bool rs, ieee, lan, terminal, close;
        const char* warning;
    } cases[] = {
        {0, false, false, false, false, true, "SELECT INTERFACE TYPE OR USE SIMULATION MODE"},
        {1, true, false, false, true, false, "CHECK UART FIFO SETTINGS, THEN CLICK VERIFY! (See Help)"},
        {2, false, true, false, true, false, "CLICK VERIFY TO ESTABLISH CONNECTION"},
        {3, false, true, false, true, false, "CLICK VERIFY TO ESTABLISH CONNECTION"},
        {4, false, false, true, true, false, "CLICK VERIFY TO ESTABLISH CONNECTION"},
    };
    frmInter w;
    w.Form_Load();
    int simulationHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        w.optType[size_t(c.type)]->setChecked(true);
        w.optType_Click(c.type);
        EXPECT_WINDOW_OK(&w);
        EXPECT_EQ(w.fraRS->isVisible(), c.rs);
        EXPECT_EQ(w.fraIEEE->isVisible(), c.ieee);
        EXPECT_EQ(w.fraLANSetting->isVisible(), c.lan);
        EXPECT_EQ(w.fraSend->isVisible(), c.terminal);
        EXPECT_EQ(w.cmdVerify->isVisible(), c.terminal);
        EXPECT_EQ(w.cmdOK->isEnabled(), c.close);
        EXPECT_EQ(w.lblWarning->text(), QLatin1String(c.warning));
        if (c.type == 0) simulationHeight = w.height();
        else EXPECT_GT(w.height(), simulationHeight);
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmInter_%1.png")).arg(c.type));
    }
    // Any other value changes nothing.
    w.ShowInterfaceFrames(7);
    EXPECT_TRUE(w.fraLANSetting->isVisible());
    w.cmdOK->setEnabled(true);
    w.cmdCancel_Click();
}

// The terminal's command box (an editable list) and the box the operator types in are both announced by
// their frame's title.
TEST_F(InterWindow, TheCommandBoxIsAnnouncedByItsFrame)
{
    frmInter w;
    w.Form_Load();
    w.optType[4]->setChecked(true);
    w.optType_Click(4);
    EXPECT_TRUE(CheckAccessibleNames(&w).empty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.cboSend->lineEdit())->text(QAccessible::Name), QStringLiteral("Send Command:"));
    w.cmdCancel_Click();
}

TEST_F(InterWindow, LoadShowsTheStoredSettings)
{
    gInterfaceType = InterfaceSimulation;
    gIpAddress = QStringLiteral("sourcehost");
    gSourceAddress = 7;
    gCommBaudIndex = 4;
    gSocketPort = 5026;
    gModelIndex = 9;
    frmInter w;
    w.Form_Load();
    EXPECT_TRUE(w.IPField[0]->text().isEmpty() && w.IPField[1]->text().isEmpty() && w.IPField[2]->text().isEmpty());
    EXPECT_EQ(w.IPField[3]->text(), QStringLiteral("sourcehost"));
    EXPECT_EQ(w.cboAddress->count(), 31);
    EXPECT_EQ(w.cboAddress->currentIndex(), 7);
    EXPECT_EQ(w.cmbBaud->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(w.txtIPPort->text(), QStringLiteral("5026"));
    EXPECT_EQ(w.TxtComPort->text(), QStringLiteral("1"));
    EXPECT_EQ(w.cboSend->count(), 8);
    EXPECT_EQ(w.FoundModel, 9);
    EXPECT_TRUE(w.cmdOK->isEnabled());
    // Close in simulation sends nothing and hands back the model it had.
    w.cmdOK_Click();
    EXPECT_EQ(gInterfaceType, InterfaceSimulation);
    EXPECT_EQ(gModelIndex, 9);
    EXPECT_EQ(gDialogResult, 1);
}

TEST_F(InterWindow, GoodVerifyThenCancelAppliesTheLanChoice)
{
    FakeSource& src = Connect(5, 4.4f);
    Clock::SetSpeed(5);        // the time-outs keep room for a busy machine
    ResetInterfaceObjects();   // the dialog opens the socket itself
    gInterfaceType = InterfaceLan;
    gDialogResult = 0;
    frmInter w;
    w.Form_Load();
    const QStringList octets = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    for (int i = 0; i < 4; ++i) w.IPField[size_t(i)]->setText(octets[i]);
    w.txtIPPort->setText(QString::number(link->TcpPort()));
    w.show();
    w.cmdVerify_Click();
    EXPECT_TRUE(w.txtReceive->toPlainText().startsWith(QStringLiteral("Found:"))) << w.txtReceive->toPlainText().toStdString();
    EXPECT_TRUE(w.cmdOK->isEnabled());
    EXPECT_EQ(w.LanAddress, QStringLiteral("127.0.0.1"));
    src.ClearLog();
    w.cmdCancel_Click();   // an enabled Close: Cancel applies the choice as Close does
    EXPECT_EQ(gInterfaceType, InterfaceLan);
    EXPECT_EQ(gIpAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_TRUE(Traffic(4).contains(QStringLiteral("Lim:Phase?")));
}

TEST_F(InterWindow, FailedOrImpossibleVerifyKeepsCloseDisabled)
{
    Clock::SetSpeed(200);
    gInterfaceType = InterfaceLan;
    gDialogResult = 0;
    frmInter w;
    w.Form_Load();
    w.show();
    w.txtIPPort->setText(QStringLiteral("x25"));
    w.cmdVerify_Click();
    EXPECT_FALSE(w.cmdOK->isEnabled());
    EXPECT_TRUE(w.txtReceive->toPlainText().contains(QStringLiteral("x25")));
    EXPECT_TRUE(w.cmdVerify->isEnabled());

    const QStringList octets = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    for (int i = 0; i < 4; ++i) w.IPField[size_t(i)]->setText(octets[i]);
    w.txtIPPort->setText(QStringLiteral("1"));   // nothing listens there
    w.cmdVerify_Click();
    EXPECT_FALSE(w.cmdOK->isEnabled());
    EXPECT_FALSE(w.txtReceive->toPlainText().isEmpty());
    // Cancel with a closed socket: simulation, and no result.
    w.cmdCancel_Click();
    EXPECT_EQ(gInterfaceType, InterfaceSimulation);
    EXPECT_EQ(gDialogResult, 0);
}

TEST_F(InterWindow, OpeningClearsAnEarlierResultAndCancelKeepsIt)
{
    gInterfaceType = InterfaceRs232;
    gDialogResult = 1;   // an earlier window's OK
    QTimer::singleShot(0, [] {
        if (auto* w = dynamic_cast<frmInter*>(QApplication::activeModalWidget())) w->cmdCancel_Click();
    });
    OpenInter(nullptr);
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_EQ(gInterfaceType, InterfaceSimulation);
}

TEST_F(InterWindow, EntryChecksWriteBack)
{
    frmInter w;
    w.Form_Load();
    QStringList prompts;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        prompts << r.prompt;
        return MsgBoxAnswer{};
    });
    w.TxtComPort->setText(QStringLiteral("33"));
    w.TxtComPort_Validate();
    EXPECT_EQ(w.TxtComPort->text(), QStringLiteral("1"));
    EXPECT_EQ(prompts.size(), 1);
    w.TxtComPort->setText(QStringLiteral("abc"));
    w.TxtComPort_Validate();
    EXPECT_EQ(w.TxtComPort->text(), QStringLiteral("1"));
    EXPECT_EQ(prompts.size(), 1);
    w.txtBoardID->setText(QStringLiteral("12"));
    w.txtBoardID_LostFocus();
    EXPECT_EQ(w.txtBoardID->text(), QStringLiteral("7"));
    w.cmdCancel_Click();
}

// A port outside 1..65535 in the "IP Port :" box: Verify says so in the Receive box and keeps Close
// disabled; Close (enabled by an earlier Verify) shows the message, changes nothing and stays open with the
// box to correct.
TEST_F(InterWindow, AnIpPortOutsideItsRangeIsRefusedNamingTheBox)
{
    gInterfaceType = InterfaceLan;
    gSocketPort = 5025;
    frmInter w;
    w.Form_Load();
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    for (const char* port : {"0", "-1", "70000", "5025.7"}) {
        SCOPED_TRACE(port);
        const QString refusal = QStringLiteral("The \"IP Port :\" box takes a whole number from 1 to 65535: \"%1\" is not a port.")
                                    .arg(QLatin1String(port));
        w.txtIPPort->setText(QLatin1String(port));
        w.cmdVerify_Click();
        EXPECT_EQ(w.txtReceive->toPlainText(), refusal);
        EXPECT_FALSE(w.cmdOK->isEnabled());
        ClearMsgBoxLog();
        w.cmdOK->setEnabled(true);   // as after a good Verify, the port changed since
        w.cmdOK_Click();
        EXPECT_EQ(MsgBoxPrompts(), QStringList{refusal});
        EXPECT_FALSE(w.isHidden());
        EXPECT_EQ(QApplication::focusWidget(), w.txtIPPort);
        EXPECT_EQ(gSocketPort, 5025);
        EXPECT_TRUE(w.optType[4]->isChecked());
    }
    w.cmdOK->setEnabled(false);
    w.cmdCancel_Click();
}

// An address typed or pasted into an octet box: spread over the boxes from there, or refused with a
// message that names the box (the box keeps what it held); Verify then takes the four numbers.
TEST_F(InterWindow, AnAddressPastedIntoAnOctetBoxIsSpreadOrRefused)
{
    FakeSource& src = Connect(5, 4.4f);
    (void)src;
    Clock::SetSpeed(5);
    ResetInterfaceObjects();
    gInterfaceType = InterfaceLan;
    frmInter w;
    w.Form_Load();
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QStringList prompts;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        prompts << r.prompt;
        return MsgBoxAnswer{};
    });
    auto boxes = [&w] {
        QStringList out;
        for (QLineEdit* f : w.IPField) out << f->text();
        return out;
    };
    auto paste = [&w](int box, const QString& text) {
        QLineEdit* f = w.IPField[size_t(box)];
        f->setFocus();
        f->selectAll();
        f->insert(text);   // as the operator's paste: an edit
    };
    for (QLineEdit* f : w.IPField) f->setText(QStringLiteral("9"));
    struct Case {
        int box;
        const char* text;
        QStringList after;
        bool refused;
        int focus;   // the box the operator goes on in
    };
    const Case cases[] = {
        {0, "127.0.0.1", {"127", "0", "0", "1"}, false, 3},
        {2, " 10.20 ", {"127", "0", "10", "20"}, false, 3},
        {0, "192.", {"192", "0", "10", "20"}, false, 1},          // typing on: the next box
        {1, "1.2.3.4", {"192", "0", "10", "20"}, true, 1},        // more numbers than boxes left
        {0, "127.0.0.1:5025", {"192", "0", "10", "20"}, true, 0},
        {3, "300.", {"192", "0", "10", "20"}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompts.clear();
        paste(c.box, QLatin1String(c.text));
        EXPECT_EQ(boxes(), c.after);
        ASSERT_EQ(prompts.size(), c.refused ? 1 : 0);
        if (c.refused) {
            static const char* const kOrdinal[4] = {"first", "second", "third", "fourth"};
            EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("The %1 box of \"IP Address :\"").arg(QLatin1String(kOrdinal[c.box]))))
                << prompts[0].toStdString();
        }
        EXPECT_EQ(QApplication::focusWidget(), w.IPField[size_t(c.focus)]);
    }
    // The spread address is the one Verify uses.
    paste(0, QStringLiteral("127.0.0.1"));
    w.txtIPPort->setText(QString::number(link->TcpPort()));
    w.cmdVerify_Click();
    EXPECT_EQ(w.LanAddress, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(w.cmdOK->isEnabled()) << w.txtReceive->toPlainText().toStdString();
    w.cmdCancel_Click();
}

// While a run is under way (between two of its steps) the window's scans, Verify, terminal and Close write
// nothing and say why, naming the run; Close keeps the dialog open, and Cancel leaves the interface as it
// was.
TEST_F(InterWindow, WhileARunIsUnderWayTheWindowWritesNothingAndSaysWhy)
{
    Connect(5, 4.4f);
    gInterfaceType = InterfaceLan;
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Transient List"));
    const RunRegistration run(&runWindow, RunKind::Run, [] { return true; }, [] {});
    const QString why = QStringLiteral("another exchange with the source is in progress (\"Transient List\" is running).");
    frmInter w;
    w.Form_Load();
    w.show();
    auto choose = [&w](int type) {
        w.optType[size_t(type)]->setChecked(true);
        w.optType_Click(type);
    };
    choose(InterfaceNiGpib);
    w.CmdGPIBScan_Click();
    EXPECT_EQ(w.txtReceive->toPlainText(), QStringLiteral("The scan was not started: ") + why);
    choose(InterfaceRs232);
    w.CmdAutoScan_Click();
    EXPECT_EQ(w.txtReceive->toPlainText(), QStringLiteral("The scan was not started: ") + why);
    choose(InterfaceLan);
    const QStringList octets = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    for (int i = 0; i < 4; ++i) w.IPField[size_t(i)]->setText(octets[i]);
    w.txtIPPort->setText(QString::number(link->TcpPort()));
    w.cmdVerify_Click();
    EXPECT_EQ(w.txtReceive->toPlainText(), QStringLiteral("The source was not identified: ") + why);
    EXPECT_FALSE(w.cmdOK->isEnabled());
    w.cboSend->setEditText(QStringLiteral("*IDN?"));
    w.cmdSend_Click();
    EXPECT_EQ(w.txtReceive->toPlainText(), QStringLiteral("Not sent: ") + why);
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmInter_refused.png")));

    ClearMsgBoxLog();
    w.cmdOK->setEnabled(true);   // as after a Verify before the run began
    w.cmdOK_Click();
    EXPECT_EQ(MsgBoxPrompts(), QStringList{QStringLiteral("The interface was not changed: ") + why});
    EXPECT_FALSE(w.isHidden());
    w.cmdOK->setEnabled(false);
    w.cmdCancel_Click();
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(gInterfaceType, InterfaceLan);
    EXPECT_TRUE(SourceSocketConnected());
    link->WaitForWritten();
    EXPECT_TRUE(Traffic().isEmpty()) << Traffic().join(QLatin1Char('|')).toStdString();
}

// The window opens with the interface in use focused (Space does not switch it to another), and Tab goes
// through every control: into the Receive box and out of it again (the box never takes a tab) to Clear,
// Verify, Cancel and Help, and round to the start. Help opens the Interface page.
TEST_F(InterWindow, FocusStartsOnTheInterfaceInUseAndTabLeavesTheReceiveBox)
{
    gInterfaceType = InterfaceLan;
    frmInter w;
    w.Form_Load();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 5000));
    ASSERT_EQ(QApplication::focusWidget(), w.optType[size_t(InterfaceLan)]);
    w.txtReceive->setPlainText(QStringLiteral("KORVANTH"));

    QList<QWidget*> order;
    QWidget* const start = QApplication::focusWidget();
    for (int i = 0; i < 40; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        order << focused;
        QTest::keyClick(focused, Qt::Key_Tab);
        if (QApplication::focusWidget() == start) break;
    }
    EXPECT_EQ(QApplication::focusWidget(), start) << "Tab does not come round";
    const qsizetype receive = order.indexOf(w.txtReceive);
    ASSERT_GE(receive, 0);
    EXPECT_EQ(order.mid(receive), (QList<QWidget*>{w.txtReceive, w.cmdClear, w.cmdVerify, w.cmdCancel, w.cmdHelp}));
    EXPECT_EQ(w.txtReceive->toPlainText(), QStringLiteral("KORVANTH"));

    gManufacturer = QStringLiteral("Korvanth");
    w.cmdHelp->click();
    EXPECT_EQ(HelpWindowPage(), QStringLiteral(":/help/170.html"));
    EXPECT_EQ(HelpWindow()->findChild<QTextBrowser*>()->documentTitle(), QStringLiteral("Interface set-up"));
    HelpWindow()->close();
    w.cmdCancel_Click();
}


// The watt-hour meter ticks on a link out of step (a source that knows no "*ESE" answered one reading
// late): each of its queries waits for the link's check, so the meter is inside a step nearly all the time.
// Source > Interface... chosen from inside one of those steps opens once the step has ended (the status
// bar says it waits), from the top of the event loop; while the window is open the meter's turns skip,
// naming it; "Verify Connection..." finds the source at the first click, and after Close the meter reads
// again.
TEST_F(InterWindow, WithTheMeterTickingOnALinkOutOfStepVerifyGoesThroughAtTheFirstClick)
{
    FakeSource& src = Connect(5, 4.4f);
    src.SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,3,45"));
    FakeFaults faults;
    faults.noEse = true;
    faults.lateAt = QStringLiteral("whm:etim?");
    faults.lateAtMs = 3000;
    faults.lateRepeat = 1;
    src.SetFaults(faults);
    QPointer<frmWattHour> meter = new frmWattHour;
    meter->StartWattHour();
    ASSERT_TRUE(ServeEventsUntil([] { return OwedReplies(0) > 0; }, 5000));
    EXPECT_EQ(meter->lblMELT->text(), QLatin1String(kWattHourNotRead));

    // The operator's choice of the menu item, made while a meter query waits: it waits for the meter's
    // reading in progress (the operator's input waits for the handler in progress), and the window then
    // opens with no step below it.
    QWidget menu;
    auto* choice = new QPushButton(QStringLiteral("Interface..."), &menu);
    menu.resize(200, 80);
    menu.show();
    std::unique_ptr<frmInter> inter;
    bool openedAtTop = false;
    bool chosenInWait = false;
    QObject::connect(choice, &QPushButton::clicked, &menu, [&] {
        openedAtTop = WaitDepth() == 0 && !ExchangeInUse();
        inter = std::make_unique<frmInter>();
        inter->Form_Load();
        inter->show();
    });
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (chosenInWait || !ExchangeInUse()) return;
        chooser.stop();
        chosenInWait = true;
        WindowQueue::Click(choice);
    });
    chooser.start(1);
    ASSERT_TRUE(ServeEventsUntil([&] { return inter != nullptr; }, 10000));
    EXPECT_TRUE(chosenInWait);
    EXPECT_TRUE(openedAtTop);
    EXPECT_TRUE(ServeEventsUntil(
        [&] { return meter->windowTitle() == QLatin1String("Waiting for the run in \"Interface Configuration\""); }, 5000))
        << meter->windowTitle().toStdString();

    const QStringList octets = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    for (int i = 0; i < 4; ++i) inter->IPField[size_t(i)]->setText(octets[i]);
    inter->txtIPPort->setText(QString::number(link->TcpPort()));
    inter->cmdVerify_Click();
    EXPECT_TRUE(inter->txtReceive->toPlainText().startsWith(QStringLiteral("Found:")))
        << inter->txtReceive->toPlainText().toStdString();
    ASSERT_TRUE(inter->cmdOK->isEnabled());
    inter->cmdOK_Click();
    EXPECT_TRUE(inter->isHidden());
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_TRUE(ServeEventsUntil([&] { return meter->lblMELT->text() == QLatin1String("01:02:03:045"); }, 10000))
        << meter->lblMELT->text().toStdString();
    EXPECT_EQ(meter->windowTitle(), QStringLiteral("Watt Hour Measurement"));
    meter->StopWattHour();
    delete meter.data();
}


// Each scan started and cancelled as the operator does it (both clicks through the window system's queue):
// Cancel clicked while the scan waits at a port or an address is taken in that wait. The scan tries
// nothing after the one in progress, the window closes and no Verify follows.
TEST_F(InterWindow, CancelClickedWhileAScanWaitsStopsTheScanThere)
{
    enum class Scan { SerialPorts, GpibAddresses };
    for (Scan scan : {Scan::SerialPorts, Scan::GpibAddresses}) {
        const bool serial = scan == Scan::SerialPorts;
        SCOPED_TRACE(serial ? "serial ports" : "GPIB addresses");
        FakeGpibBackend bus;   // no unit answers at any address
        if (serial) {
            // A silent source at port 5; the other ports map to devices that do not exist.
            link = std::make_unique<FakeLink>();
            ASSERT_TRUE(link->UseSerial(5));
            FakeFaults silent;
            silent.silent = true;
            link->Source().SetFaults(silent);
            for (int p = 1; p <= 32; ++p)
                if (p != 5) MapSerialPort(p, QStringLiteral("/nonexistent/tty%1").arg(p));
        } else {
            SetGpibBackend(&bus);
        }
        frmInter w;
        w.Form_Load();
        w.show();
        const int type = serial ? InterfaceRs232 : InterfaceNiGpib;
        w.optType[size_t(type)]->setChecked(true);
        w.optType_Click(type);
        // Where the scan stands (its progress), and Cancel queued once it waits at port 5 for the identity
        // or has reached address 3.
        int reached = -1;
        bool cancelQueued = false;
        auto note = [&](int at) {
            reached = std::max(reached, at);
            if (!serial && at == 3 && !cancelQueued) {
                cancelQueued = true;
                WindowQueue::Click(w.cmdCancel);
            }
        };
        QObject::connect(w.TxtComPort, &QLineEdit::textChanged, &w, [&](const QString& t) {
            if (serial) note(t.toInt());
        });
        QObject::connect(w.cboAddress, &QComboBox::currentIndexChanged, &w, [&](int a) {
            if (!serial) note(a);
        });
        QTimer waitsForTheIdentity;
        QObject::connect(&waitsForTheIdentity, &QTimer::timeout, [&] {
            if (cancelQueued || !serial || reached != 5 || !link->Source().Lines().contains(QStringLiteral("*idn?"))) return;
            cancelQueued = true;
            WindowQueue::Click(w.cmdCancel);
        });
        waitsForTheIdentity.start(1);
        ClearMsgBoxLog();
        QPushButton* const start = serial ? w.CmdAutoScan : w.CmdGPIBScan;
        WindowQueue::Click(start);
        EXPECT_TRUE(ServeEventsUntil([&] { return cancelQueued && w.isHidden() && start->isEnabled(); }, ScaledMs(5000)));
        waitsForTheIdentity.stop();
        EXPECT_TRUE(cancelQueued);
        EXPECT_TRUE(w.isHidden());
        EXPECT_EQ(reached, serial ? 5 : 3);
        EXPECT_TRUE(MsgBoxPrompts().isEmpty()) << qPrintable(MsgBoxPrompts().join(QLatin1Char('|')));
        if (!serial) {
            // Nothing was sent to an address after the one in progress.
            int highest = -1;
            for (const FakeGpibCall& c : bus.Calls())
                if (c.name == QLatin1String("Send")) highest = std::max(highest, c.address);
            EXPECT_EQ(highest, 3);
            SetGpibBackend(nullptr);
        }
        link.reset();
    }
}
