// Start-up and closing of the main window against the fake source: loopback TCP, a pseudo-terminal, and
// nothing listening.
#include "shellfixture.h"
#include "shell/forms.h"
#include "app/frmMain.h"
#include "setup/setupforms.h"
#include "app/settingsstore.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "io/lostlink.h"
#include "link/readbackhelpers.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "interfacedriver.h"
#include "setup/windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

class StartupLink : public ShellFixture {
protected:
    std::unique_ptr<FakeLink> link;

    void SetUp() override
    {
        ShellFixture::SetUp();
        Clock::SetSpeed(2);   // the identification's reply time-outs must hold on a loaded machine too
        FakeProfile profile;
        profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,KZ1234,REV 4.40");
        link = std::make_unique<FakeLink>(profile);
        PointStoreHere();   // the link points the store at a folder of its own; the window's store is ours
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        link.reset();
        ShellFixture::TearDown();
    }

    // The fake's log lines, lower case.
    QStringList Lines() const
    {
        QStringList l;
        for (const QString& line : link->Source().Lines()) l << line.trimmed().toLower();
        return l;
    }
};

// True when `expected` appears in `lines` in this order (other lines may stand between).
bool InOrder(const QStringList& lines, const QStringList& expected)
{
    int at = 0;
    for (const QString& line : lines)
        if (at < expected.size() && line == expected[at]) ++at;
    return at == expected.size();
}

} // namespace

TEST_F(StartupLink, OverLoopbackTcpIdentifiesAndReadsTheSourceInOrder)
{
    const quint16 port = link->Server().StartTcp();
    ASSERT_NE(port, 0);
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);

    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, InterfaceLan);
    EXPECT_EQ(gModelIndex, 5);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("test_app - KQ45-3Ze S/N: KZ1234 [FW rev = ") + gFirmwareRev
                                    + QStringLiteral("] "));
    EXPECT_TRUE(gFirmwareRev.trimmed() == QLatin1String("4.40")) << gFirmwareRev.toStdString();
    EXPECT_EQ(w->StatusText(5), QStringLiteral("IP# 127.0.0.1"));
    EXPECT_TRUE(w->lblDemoMode->isHidden());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    // The phase frame follows the configuration window's MODE box, which follows the installed options.
    EXPECT_EQ(w->fraPhase->isEnabled(), gOption[OptMode] == 1) << gOption[OptMode];
    const QStringList lines = Lines();
    // Identification, array mode, configuration read-back, steady state, status clear, steady state again.
    EXPECT_TRUE(InOrder(lines, {"*cls", "*idn?", "*idn?", "meas:array:mode bin", "lim:freq?", "lim:volt?", "*opt?",
                                "pons:volt?", "freq?", "trac:cat?", "volt?", "*cls", "freq?", "trac:cat?", "volt?"}))
        << lines.join(" | ").toStdString();
    // Ticking the front-panel lock at start-up puts a LAN source in remote state once.
    EXPECT_EQ(lines.filter(QStringLiteral("syst:rem")).size(), 1);
    // The low range is selected at load with the handlers quiet: no range is programmed.
    EXPECT_TRUE(w->optRange[0]->isChecked());
    for (const QString& line : lines) EXPECT_FALSE(line.startsWith(QLatin1String("volt:rang "))) << line.toStdString();
}

// A start-up whose read-back gets SCPI's codes where settings should be: panel 1 names the first of them,
// as "Upload Settings" does, once the window has shown and become active, and keeps it until the operator
// acts.
TEST_F(StartupLink, ReadBacksThatAreNoReadingAreNamedAfterTheWindowShows)
{
    const quint16 port = link->Server().StartTcp();
    ASSERT_NE(port, 0);
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);
    link->Source().SetValue(QStringLiteral("freq"), QStringLiteral("9.91E37"));

    auto w = Window();
    const float before = gFreq;
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gFreq, before);   // not taken
    w->show();
    QApplication::setActiveWindow(w.get());
    ServeEventsUntil([] { return false; }, 300);
    const QString status = w->StatusText(1);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Ready. Not taken: the reply \"9.91E37\" to \"freq?\", which is not a number")))
        << status.toStdString();
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    w->close();
}

TEST_F(StartupLink, OverAPseudoTerminalIdentifiesAndSendsRemote)
{
    const QString pty = link->Server().StartPty();
    ASSERT_FALSE(pty.isEmpty());
    Store(SerialDevicePathKey(3), pty);
    Store(QStringLiteral("Interface/Bus"), 1);
    Store(QStringLiteral("Interface/CommPort"), 3);
    Store(QStringLiteral("Interface/CommBaud"), 2);

    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, InterfaceRs232);
    EXPECT_EQ(gModelName, QStringLiteral("KQ45-3Ze"));
    EXPECT_EQ(w->StatusText(5), QStringLiteral("RS232 COM3"));
    EXPECT_TRUE(Comm1().IsOpen());   // opened again after identification
    EXPECT_TRUE(w->chkFront->isChecked());
    const QStringList lines = Lines();
    EXPECT_TRUE(InOrder(lines, {"*idn?", "*idn?", "meas:array:mode bin", "syst:rem", "lim:freq?", "*opt?", "freq?",
                                "*cls", "freq?"}))
        << lines.join(" | ").toStdString();

    link->Source().ClearLog();
    link->Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    ClearMsgBoxLog();
    w->close();
    EXPECT_EQ(Stored(QStringLiteral("Interface/Bus")), QStringLiteral("1"));
    // The relay is open ("0"): no question; status cleared; back to local control, although saving the
    // settings closed the port before.
    EXPECT_TRUE(link->Source().WaitForLines(4, 5000));
    EXPECT_EQ(Lines().join(" | "), QStringLiteral("sens:swe:tint min | outp? | *cls | syst:loc"));
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
    EXPECT_FALSE(Comm1().IsOpen());
}

TEST_F(StartupLink, WithNothingListeningStartsInSimulationAndKeepsTheConfiguredInterface)
{
    quint16 port = link->Server().StartTcp();
    link->Server().Stop();
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);

    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, InterfaceSimulation);
    EXPECT_EQ(w->StatusText(5), QStringLiteral("Simulation"));
    EXPECT_FALSE(w->lblDemoMode->isHidden());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].style, int(vbInformation));
    EXPECT_FALSE(MsgBoxLog()[0].prompt.isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("test_app - KQ45-3Ze S/N:  [FW rev = 4.40] "));

    w->close();
    EXPECT_EQ(Stored(QStringLiteral("Interface/Bus")), QStringLiteral("4"));   // the next start tries the source
}

TEST_F(StartupLink, TheProgramItselfRefusesASecondInstanceAndWritesNoStore)
{
    Clock::SetSpeed(1);   // the waits below are for real processes
    const QString exe = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KQZTGui"));
    ASSERT_TRUE(QFileInfo(exe).isExecutable());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString lock = QDir(runtime.path()).filePath(QStringLiteral("KQZTGui.lock"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted(ScaledMs(5000)));
    // Another process writes the lock file: no event here announces it, so the wait looks every 10 ms.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(lock); }, 10000, 10));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(ScaledMs(10000)));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(config.file(QStringLiteral("KQZTGui/KQZTGui.ini"))));

    first.kill();
    first.waitForFinished(5000);
}

// A source that goes silent, or closes the connection, half-way through start-up: the first lost reply
// ends the reading with one report, and the window comes up within a few time-outs.
TEST_F(StartupLink, ASourceLostDuringStartUpEndsTheReadingWithOneReport)
{
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "closes the connection" : "goes silent");
        ResetInterfaceObjects();
        link = std::make_unique<FakeLink>(link->Source().Profile());
        const quint16 port = link->Server().StartTcp();
        ASSERT_NE(port, 0);
        Store(QStringLiteral("Interface/Bus"), 4);
        Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
        Store(QStringLiteral("Interface/SocketPort"), port);
        constexpr int kLostFromLine = 20;
        QTimer dropper;
        if (closes) {
            // The connection closes once the source has received its twentieth line.
            QObject::connect(&dropper, &QTimer::timeout, [&] {
                if (link->Source().Lines().size() >= kLostFromLine) {
                    dropper.stop();
                    link->Server().DropConnections();
                }
            });
            dropper.start(1);
        } else {
            FakeFaults faults;
            faults.silentFromLine = kLostFromLine;
            link->Source().SetFaults(faults);
        }
        ClearMsgBoxLog();

        auto w = Window();
        const qint64 started = Clock::NowMs();
        ASSERT_TRUE(w->Form_Load());
        const qint64 took = Clock::NowMs() - started;
        EXPECT_EQ(gInterfaceType, InterfaceLan);   // identified: the source stays the configured one
        // Without the rule every remaining query of the read-backs waits out its 2 s time-out (over a hundred).
        EXPECT_LT(took, std::min(ScaledMs(5 * 10000), 100000)) << took;
        ASSERT_EQ(MsgBoxLog().size(), 1) << MsgBoxLog().value(1).prompt.toStdString();
        EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("Start-up: ")) && StartsWithLostLinkCause(QStringView(MsgBoxLog()[0].prompt).mid(10)))
            << MsgBoxLog()[0].prompt.toStdString();
        EXPECT_EQ(w->StatusText(1), MsgBoxLog()[0].prompt);
        w->close();
    }
}

// A single-phase source that floods after its reply to "freq?" cuts the start-up short: what it did not read
// shows as not read (the status names the settings; the entries empty, the phases' values "n/a", no range or
// phase-mode button selected from a default), and a setting typed or a button chosen meanwhile is refused,
// naming why, with no command built from the defaults (no three-phase form); "Upload Settings" on a clean line
// reads them again and shows the source's values.
TEST_F(StartupLink, AStartUpCutShortByAFloodBuildsNoCommandFromSettingsNotRead)
{
    link->Source().SetValue(QStringLiteral("SYST:CONF:NOUT"), QStringLiteral("ONE"));
    link->Source().SetValue(QStringLiteral("FREQ"), QStringLiteral("55.00"));
    link->Source().SetPhaseValue(QStringLiteral("VOLT"), QStringLiteral("117.0"));
    const quint16 port = link->Server().StartTcp();
    ASSERT_NE(port, 0);
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);
    FakeFaults flood;
    flood.floodAt = QStringLiteral("freq?");
    flood.floodLines = 200;
    flood.floodGapMs = 5;
    link->Source().SetFaults(flood);
    ClearMsgBoxLog();

    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, InterfaceLan);
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("Start-up: "))) << MsgBoxLog()[0].prompt.toStdString();
    EXPECT_TRUE(w->StatusText(1).contains(QStringLiteral("Settings not read: \""))) << w->StatusText(1).toStdString();
    w->show();

    // Nothing not read looks read: no value in an entry, "n/a" for the phases, no button chosen by a default.
    const auto expectNothingShownAsRead = [&w](const char* when) {
        SCOPED_TRACE(when);
        for (QLineEdit* e : {w->txtFreq, w->txtAmpc, w->txtCurc, w->txtPhsc, w->txtCLDelay})
            EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString() << ": " << e->text().toStdString();
        for (int p = 0; p < 3; ++p)
            for (QLabel* l : {w->lblAmp[p], w->lblCur[p], w->lblPhs[p]})
                EXPECT_EQ(l->text(), QStringLiteral("n/a")) << l->objectName().toStdString();
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(w->optRange[0]), static_cast<QAbstractButton*>(w->optRange[1]),
                                   static_cast<QAbstractButton*>(w->optRange[2]), static_cast<QAbstractButton*>(w->optPhase[0]),
                                   static_cast<QAbstractButton*>(w->optPhase[1]), static_cast<QAbstractButton*>(w->optSense[0]),
                                   static_cast<QAbstractButton*>(w->optSense[1])})
            EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    };
    expectNothingShownAsRead("after the start-up");
    EXPECT_WINDOW_OK(w.get());
    if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
        SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmMain_SettingsNotRead.png")));

    // The flood over, the link back in step: still no command is built from what was not read, by an entry or
    // by a button.
    ServeEventsUntil([this] { return !link->Source().HoldsReplies() && !link->OwesWork(); }, ScaledMs(20000));
    const qsizetype before = link->Source().Lines().size();
    ClearMsgBoxLog();
    w->txtAmpc->setFocus();
    w->txtAmpc->clear();
    QTest::keyClicks(w->txtAmpc, QStringLiteral("50"));
    QTest::keyClick(w->txtAmpc, Qt::Key_Return);
    EXPECT_EQ(w->StatusText(1), QLatin1String(readback::kSettingsNotReadRefusal));
    // The buttons the operator reaches on this model are clicked; the phase-mode and output-mode buttons (in a
    // frame this model's configuration disables) have their handlers run as a click on another model would.
    const std::vector<std::pair<std::string, std::function<void()>>> actions{
        {"range 0", [&] { w->optRange[0]->click(); }},
        {"range 1", [&] { w->optRange[1]->click(); }},
        {"protection", [&] { w->optProt[1]->click(); }},
        {"overload delay up", [&] { w->spnCLDelay[0]->click(); }},
        {"frequency", [&] {
             w->txtFreq->setFocus();
             QTest::keyClicks(w->txtFreq, QStringLiteral("50"));
             QTest::keyClick(w->txtFreq, Qt::Key_Return);
         }},
        {"single phase", [&] { w->optPhase_Click(0); }},
        {"three phases", [&] { w->optPhase_Click(1); }},
        {"range 2 handler", [&] { w->optRange_Click(2); }},
        {"DC", [&] { w->optMode_Click(1); }},
    };
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        w->SetStatusText(1, QString());
        act();
        EXPECT_EQ(w->StatusText(1), QLatin1String(readback::kSettingsNotReadRefusal));
    }
    expectNothingShownAsRead("after the refused actions");
    ServeEventsUntil([this] { return !link->OwesWork(); }, ScaledMs(2000));
    for (const QString& line : Lines().mid(before)) {
        EXPECT_FALSE(line.contains(QLatin1String("inst:coup")) || line.contains(QLatin1String("inst:nsel"))) << line.toStdString();
        if (line.contains(QLatin1Char('?'))) continue;
        for (const char* built : {"volt", "curr", "freq", "rang", "mode", "syst:conf"})
            EXPECT_FALSE(line.startsWith(QLatin1String(built))) << line.toStdString();
    }

    // Read whole again on a clean line: the fields show the source's values, and the settings build commands again.
    link->Source().SetFaults(FakeFaults{});
    w->RefreshScreen_Click();
    EXPECT_TRUE(readback::SourceSettingsRead()) << w->StatusText(1).toStdString();
    EXPECT_EQ(w->txtFreq->text(), QStringLiteral("55.00"));
    EXPECT_EQ(w->txtAmpc->text(), QStringLiteral("117.0"));
    EXPECT_FALSE(w->txtCurc->text().isEmpty());
    EXPECT_EQ(w->lblAmp[0]->text(), QStringLiteral("117.0"));
    EXPECT_TRUE(w->optPhase[0]->isChecked());
    EXPECT_FALSE(w->optPhase[1]->isChecked());
    EXPECT_TRUE(w->optRange[0]->isChecked() || w->optRange[1]->isChecked() || w->optRange[2]->isChecked());
    EXPECT_WINDOW_OK(w.get());
    w->close();
}

namespace {

// The operator's click that brings the main window to the front: the button's press and release wait in
// the queue while the window becomes active (and runs its activation), as they do on a desktop.
void ClickThatActivates(QWidget* window, QAbstractButton* button)
{
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    QCoreApplication::processEvents();
    const QPointF at = QPointF(button->rect().center());
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(StartupLink, TheFirstRangeClickAfterAModelChangeProgramsTheRange)
{
    // Simulation of the KQ45-3Ze: 300 V, 230 V typed, the relay closed.
    Store(QStringLiteral("Interface/Bus"), 0);
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    w->show();
    ASSERT_EQ(gInterfaceType, InterfaceSimulation);
    ASSERT_EQ(gModelName, QStringLiteral("KQ45-3Ze"));
    w->optRange[1]->click();
    w->txtAmpc->setText(QStringLiteral("230"));
    QTest::keyClick(w->txtAmpc, Qt::Key_Return);
    w->optRelay[1]->click();

    // The interface window, as the operator uses it: LAN to a source of another model, Verify, Close.
    RegisterSetupWindows();
    FakeLink other;   // a KQ3000iX
    const quint16 port = other.Server().StartTcp();
    ASSERT_NE(port, 0);
    bool driven = false;
    DriveInterfaceWindowToLan(port, driven);
    w->mnuSInter_Click();
    ASSERT_TRUE(driven);
    ASSERT_EQ(gInterfaceType, InterfaceLan);
    ASSERT_EQ(gModelName, QStringLiteral("KQ3000iX"));
    ASSERT_TRUE(w->optRange[0]->isChecked());   // the source's 150 V range
    ASSERT_TRUE(w->optRelay[0]->isChecked());

    // "300 V", clicked as the window comes to the front: the range click's sequence goes out.
    other.Source().ClearLog();
    ClickThatActivates(w.get(), w->optRange[1]);
    ASSERT_TRUE(other.WaitForWritten());
    QStringList lines;
    for (const QString& l : other.Source().Lines()) lines << l.trimmed();
    const int asked = lines.indexOf(QStringLiteral("outp?"));
    ASSERT_GE(asked, 0) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.mid(asked, 3), (QStringList{"outp?", "source:mode?", "volt:rang 300"})) << lines.join(" | ").toStdString();
    EXPECT_EQ(other.Source().Value(QStringLiteral("RANG")), QStringLiteral("300"));
    EXPECT_TRUE(w->optRange[1]->isChecked());
    EXPECT_EQ(gVoltRange, RangeHigh);
    w->close();
}

// A source restarted in another state (its power-on state: 120 V, 60 Hz, the 150 V range, output off)
// while the panel still shows 230 V, 50 Hz, 300 V and the relay closed: Source > Interface..., Verify,
// Close re-reads it. The panel shows the source's state, nothing is judged as an entry (no box), and
// nothing but the read-back goes to the source: no handler of the panel sends a command, nor asks, while
// the window is filled from what was read.
TEST_F(StartupLink, AReconnectionShowsTheRestartedSourceAndJudgesNothing)
{
    const quint16 port = link->Server().StartTcp();
    ASSERT_NE(port, 0);
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);
    Clock::SetSpeed(10);   // the read-backs' pauses; the replies' time-outs keep room for a busy machine
    // The source at 230 V, 50 Hz, in its 300 V range with the output on: the panel shows it from the start.
    FakeSource& src = link->Source();
    auto sourceState = [&](const char* volt, const char* freq, const char* range, const char* output) {
        src.SetValue(QStringLiteral("rang"), QLatin1String(range));
        src.SetValue(QStringLiteral("voltAcMax"), QLatin1String(range) + QStringLiteral(".0"));   // the range's maximum
        src.SetValue(QStringLiteral("freq"), QLatin1String(freq));
        src.SetValue(QStringLiteral("outp"), QLatin1String(output));
        src.SetCoupled(true);
        src.SetPhaseValue(QStringLiteral("volt"), QLatin1String(volt));
    };
    sourceState("230", "50", "300", "1");
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    w->show();
    gDisplayEntryErrors = true;
    ASSERT_TRUE(w->optRange[1]->isChecked());
    ASSERT_TRUE(w->optRelay[1]->isChecked());
    ASSERT_EQ(w->txtAmpc->text(), QStringLiteral("230.0"));
    ASSERT_EQ(w->txtFreq->text(), QStringLiteral("50.00"));
    w->txtAmpc->setFocus();   // where the operator's cursor stands
    ASSERT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join(" | "));

    // The source restarts in its power-on state.
    sourceState("120", "60", "150", "0");
    src.ClearLog();

    RegisterSetupWindows();
    bool driven = false;
    DriveInterfaceWindowToLan(port, driven);
    w->mnuSInter_Click();
    ASSERT_TRUE(driven);
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join(" | "));
    EXPECT_TRUE(w->optRange[0]->isChecked());
    EXPECT_TRUE(w->optRelay[0]->isChecked());
    EXPECT_EQ(w->txtAmpc->text(), QStringLiteral("120.0"));
    EXPECT_EQ(w->txtFreq->text(), QStringLiteral("60.00"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w->lblAmp[i]->text(), QStringLiteral("120.0")) << i;

    // The source as it restarted; what it was sent is the identification and the read-back: queries, the
    // phase each is asked of, and the read-back's own settings of the link.
    EXPECT_EQ(src.Value(QStringLiteral("rang")), QStringLiteral("150"));
    EXPECT_EQ(src.Value(QStringLiteral("freq")), QStringLiteral("60"));
    EXPECT_EQ(src.Value(QStringLiteral("outp")), QStringLiteral("0"));
    EXPECT_EQ(src.PhaseValue(QStringLiteral("volt"), 1), QStringLiteral("120"));
    static const QRegularExpression readBackSetting(
        QStringLiteral("^(\\*cls|meas:array:mode (asc|bin)|syst:(rem|rwl)|outp:ttlt 0|(inst:coup none;:)?inst:nsel [123])$"));
    const QStringList lines = Lines();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(u'?') || readBackSetting.match(line).hasMatch()) << qPrintable(line);
    // Each phase's maximum and current limit asked once, by the read-back: the range the refill selects and
    // the amplitude box it applies again ask nothing.
    EXPECT_EQ(lines.filter(QStringLiteral("volt:ac? max")).size(), 3) << qPrintable(lines.join(" | "));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^curr\\?$"))).size(), 3) << qPrintable(lines.join(" | "));
    w->close();
}

// A source with its advanced features and a stored configuration that allows DC and AC+DC: the window
// starts with the three mode buttons, so the AC+DC test can be reached at once (the button's visibility
// follows the options read at start-up, not what the model's defaults said before they were read).
TEST_F(StartupLink, AcDcIsThereFromTheStartWhereTheSourceAndTheConfigurationAllowIt)
{
    FakeProfile profile;
    profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,KZ1234,REV 4.40");
    profile.options = QStringLiteral("1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0");
    link = std::make_unique<FakeLink>(profile);
    PointStoreHere();
    const quint16 port = link->Server().StartTcp();
    ASSERT_NE(port, 0);
    Store(QStringLiteral("Interface/Bus"), 4);
    Store(QStringLiteral("Interface/IPAdress"), QStringLiteral("127.0.0.1"));
    Store(QStringLiteral("Interface/SocketPort"), port);
    Store(QStringLiteral("UserLimits/AllowDCMode"), 1);
    Store(QStringLiteral("UserLimits/AllowACDCMode"), 1);

    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    ASSERT_EQ(gInterfaceType, InterfaceLan);
    ASSERT_EQ(gOption[OptAdv], 1);
    for (int m = 0; m < 3; ++m) {
        EXPECT_FALSE(w->optMode[m]->isHidden()) << m;
        EXPECT_TRUE(w->optMode[m]->isEnabled()) << m;
    }
    w->show();

    // AC+DC, then Applications > EN/IEC-61000-4-17: the window opens, no refusal.
    QStringList opened;
    Forms::Register(QStringLiteral("frmNewIEC417"), [&](const Forms::Request&) { opened << QStringLiteral("frmNewIEC417"); });
    w->optMode[2]->click();
    ASSERT_EQ(gOutputMode, ModeAcDc);
    ClearMsgBoxLog();
    w->mnuAIEC17_Click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("frmNewIEC417")});
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join(" | "));
    w->close();
}
