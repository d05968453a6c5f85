#include "shell/forms.h"
#include "shell/runregistry.h"
#include "app/frmMain.h"
#include "app/menulogic.h"
#include "app/setupfile.h"
#include "setup/frmInter.h"
#include "interfacedriver.h"
#include "setup/windows.h"
#include "common/testutil.h"
#include "fakesource/fakelink.h"
#include "avionics/tables/state.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "io/programreset.h"
#include "io/lantransport.h"
#include "io/interfaceobjects.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QApplication>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

// A fake source on loopback TCP (connected when a test chooses a source interface); scripts message
// boxes and file dialogs; records how windows were asked to open.
struct Bench {
    FakeLink link;
    QList<MsgBoxRequest> boxes;
    QList<int> answers;                    // next message box answers (default button when empty)
    QList<std::optional<QString>> files;   // next file dialog answers
    QStringList opened;                    // "window modal|modeless|hide owner"

    Bench()
    {
        ResetProgramState();   // nothing an earlier test left (an interface, a table's open flag) stays
        // Fast enough for the pacing waits, slow enough that reply time-outs hold on a loaded machine.
        Clock::SetSpeed(10);
        gAppTitle = QStringLiteral("KQZT GUI");
        EXPECT_TRUE(link.UseLan());
        gInterfaceType = InterfaceSimulation;   // each test picks its interface
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            boxes << r;
            MsgBoxAnswer a;
            a.button = !answers.isEmpty() ? answers.takeFirst()
                       : (r.style & vbDefaultButton2)
                           ? ((r.style & 7) == vbOKCancel ? vbCancel : vbNo)
                           : ((r.style & 7) == vbYesNo ? vbYes : vbOK);
            return a;
        });
        SetFileDialogResponder([this](const FileDialogRequest&) -> std::optional<QString> {
            return files.isEmpty() ? std::nullopt : files.takeFirst();
        });
    }
    // What the source received, without the error-queue reads.
    QStringList Sent()
    {
        // The fake's server thread takes in what was written: wait (at most 3 s) until its log has not
        // grown for 150 ms, so a briefly held-up server thread is not mistaken for a quiet line.
        int quietPolls = 0;
        for (int i = 0, n = -1; i < 150 && quietPolls < 8; ++i) {
            const int now = int(link.Source().Lines().size());
            quietPolls = now == n ? quietPolls + 1 : 0;
            n = now;
            QThread::msleep(20);
        }
        QStringList l;
        for (const QString& line : link.Source().Lines()) {
            const QString t = line.trimmed();
            if (t.compare(QLatin1String("*esr?"), Qt::CaseInsensitive) && t.compare(QLatin1String("syst:err?"), Qt::CaseInsensitive))
                l << t;
        }
        return l;
    }
    void ClearSent() { link.Source().ClearLog(); }
    ~Bench()
    {
        ResetInterfaceObjects();
        SetMsgBoxResponder(nullptr);
        SetFileDialogResponder(nullptr);
        Forms::Clear();
        Clock::SetSpeed(1);
    }
    // An opener that records how it was asked and runs `during` while the window "is open".
    void Window(const char* name, std::function<void()> during = {})
    {
        const QString n = QLatin1String(name);
        Forms::Register(n, [this, n, during](const Forms::Request& r) {
            const char* how = r.action == Forms::Action::ShowModal ? "modal"
                              : r.action == Forms::Action::Hide  ? "hide"
                                                                 : "modeless";
            opened << n + QLatin1Char(' ') + QLatin1String(how) + (r.owner ? QStringLiteral(" owned") : QString());
            if (during) during();
        });
    }
};

} // namespace

TEST(frmMainMenus, MenuBarHasEveryItemWithItsNameAndCaption)
{
    frmMain w;
    for (const MenuItemDef& d : MenuBarItems()) {
        QAction* a = w.MenuAction(QLatin1String(d.name));
        ASSERT_NE(a, nullptr) << d.name;
        EXPECT_EQ(a->objectName(), QLatin1String(d.name));
        if (QLatin1String(d.caption) == QLatin1String("-")) EXPECT_TRUE(a->isSeparator()) << d.name;
        else EXPECT_EQ(a->text(), QString::fromUtf8(d.caption)) << d.name;
    }
    EXPECT_EQ(w.mnuAIEC13->text(), QStringLiteral("EN/I&EC-61000-4-13"));
    ASSERT_NE(w.mnuAMIL->menu(), nullptr);
    EXPECT_TRUE(w.mnuAMIL->menu()->actions().contains(w.mnuAMS704FW));
    EXPECT_EQ(w.menuBar()->actions().size(), 7);
}

TEST(frmMainMenus, EntryWithoutItsWindowSaysNotAvailable)
{
    Bench b;
    frmMain w;
    gOutputMode = ModeAc;
    w.mnuAIEC14->trigger();
    EXPECT_EQ(host().StatusText(1), QStringLiteral("frmNewIEC414: not available"));
    w.mnuAB787Tables_Click();
    EXPECT_FALSE(gB787TablesLoaded);   // nothing was shown
}

TEST(frmMainMenus, RefusalShowsItsMessageAndTouchesNothing)
{
    Bench b;
    b.Window("frmNewIEC429");
    frmMain w;
    gInterfaceType = InterfaceLan;
    gOutputMode = ModeAc;
    w.mnuAIEC29_Click();
    ASSERT_EQ(b.boxes.size(), 1);
    EXPECT_EQ(b.boxes[0].prompt, QLatin1String(MenuText::R7));
    EXPECT_EQ(b.boxes[0].title, QStringLiteral("KQZT GUI"));
    EXPECT_EQ(b.boxes[0].style, int(vbInformation));
    EXPECT_TRUE(b.opened.isEmpty());
    EXPECT_TRUE(b.Sent().isEmpty());
}

TEST(frmMainMenus, Iec11ProgramsAroundTheModalWindow)
{
    Bench b;
    QStringList sentWhileOpen;
    b.Window("frmIEC11", [&] { sentWhileOpen = b.Sent(); });
    frmMain w;
    gInterfaceType = InterfaceLan;
    gOutputMode = ModeAc;
    gOption[Opt411] = 1;
    w.mnuAIEC11_Click();
    EXPECT_EQ(b.opened, QStringList{"frmIEC11 modal"});
    EXPECT_EQ(sentWhileOpen, (QStringList{"iec411:stat off", "trig:sync:sour imm"}));
    EXPECT_EQ(b.Sent(), (QStringList{"iec411:stat off", "trig:sync:sour imm", "iec411:stat off"}));

    // Optional range: No (the default) leaves everything as it was.
    b.ClearSent();
    b.opened.clear();
    gVoltRange = RangeOptional;
    w.mnuAIEC11_Click();
    ASSERT_EQ(b.boxes.size(), 1);
    EXPECT_EQ(b.boxes[0].prompt, QLatin1String(MenuText::AskIec11Hv));
    EXPECT_TRUE(b.opened.isEmpty() && b.Sent().isEmpty());
}

TEST(frmMainMenus, Iec13FrequencyQuestionAndOwnItem)
{
    Bench b;
    bool itemEnabledWhileOpen = true;
    frmMain w;
    b.Window("frmNewIEC413", [&] { itemEnabledWhileOpen = w.mnuAIEC13->isEnabled(); });
    gInterfaceType = InterfaceLan;
    gFreq = 59.9f;
    w.mnuAIEC13_Click();   // Cancel is the default
    EXPECT_TRUE(b.opened.isEmpty());
    EXPECT_FLOAT_EQ(gFreq, 59.9f);

    b.answers = {vbOK};
    w.mnuAIEC13_Click();
    EXPECT_EQ(b.Sent(), QStringList{"freq 50"});
    EXPECT_EQ(gFreq, 50.f);
    EXPECT_TRUE(itemEnabledWhileOpen);   // not disabled on this path

    w.mnuAIEC13_Click();   // now at 50 Hz: opens directly, item disabled while open
    EXPECT_FALSE(itemEnabledWhileOpen);
    EXPECT_TRUE(w.mnuAIEC13->isEnabled());
    EXPECT_EQ(b.opened.size(), 2);
}

TEST(frmMainMenus, Iec17RestoresTheProgrammedOutputOnlyWithASource)
{
    Bench b;
    b.Window("frmNewIEC417", [] { gFreq = 400; gPhase[0].Voltage = 1; });
    frmMain w;
    gOutputMode = ModeAcDc;
    gFreq = 60; gPhase[0].Voltage = 120; gPhase[0].DcOffset = 5;
    w.mnuAIEC17_Click();
    EXPECT_TRUE(b.Sent().isEmpty());   // simulation
    gInterfaceType = InterfaceLan;
    gFreq = 60; gPhase[0].Voltage = 120;
    w.mnuAIEC17_Click();
    EXPECT_EQ(b.Sent(), (QStringList{"freq 60.00", "volt 120.0", "volt:offs 5.0"}));
}

TEST(frmMainMenus, Ms704FirmwareProgramsOnYesAndLocksTheWindow)
{
    Bench b;
    frmMain w;
    bool appsEnabledWhileOpen = true;
    std::array<float, 3> offsetsWhileOpen{};
    b.Window("frmMil704", [&] {
        appsEnabledWhileOpen = w.mnuApps->isEnabled();
        for (int p = 0; p < 3; ++p) offsetsWhileOpen[p] = gPhase[p].DcOffset;
    });
    gInterfaceType = InterfaceLan;
    gOutputMode = ModeDc;
    gPhaseMode = PhaseThree;
    for (PhaseSetting& p : gPhase) p.DcOffset = 24;
    w.mnuAMS704FW_Click();   // Yes is the default
    ASSERT_EQ(b.boxes.size(), 1);
    EXPECT_EQ(b.boxes[0].prompt, QString::fromUtf8(MenuText::AskMs704Fw));
    // The programming, then (after the window closed) the read-back of the present settings.
    const QStringList sent = b.Sent();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), QStringLiteral("inst:coup all;:volt:dc 28"));
    EXPECT_TRUE(sent.mid(1).contains(QStringLiteral("source:mode?"), Qt::CaseInsensitive));
    for (float v : offsetsWhileOpen) EXPECT_EQ(v, 28.f);
    EXPECT_EQ(b.opened, QStringList{"frmMil704 modal"});
    EXPECT_FALSE(appsEnabledWhileOpen);
    EXPECT_TRUE(w.mnuApps->isEnabled());

    b.answers = {vbNo};
    b.opened.clear();
    for (PhaseSetting& p : gPhase) p.DcOffset = 24;
    w.mnuAMS704FW_Click();
    EXPECT_TRUE(b.opened.isEmpty());
}

TEST(frmMainMenus, Ms704TablesSetAnglesLabelsAndOpenFlag)
{
    Bench b;
    b.Window("frmMS704_Tables");
    frmMain w;
    gInterfaceType = InterfaceLan;
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    gPhase[1].PhaseAngle = 120; gPhase[2].PhaseAngle = 240;
    w.mnuAMS704Tables_Click();
    EXPECT_EQ(b.Sent(), (QStringList{"outp 0", "inst:nsel 2;:phas 240", "inst:nsel 3;:phas 120"}));
    EXPECT_EQ(w.lblPhs[1]->text(), QLocale().toString(240.0, 'f', 1));
    EXPECT_EQ(b.opened, QStringList{"frmMS704_Tables modeless"});
    EXPECT_TRUE(gMs704TablesLoaded);
}

TEST(frmMainMenus, RegenerativeItemsFollowTheConfigurationBox)
{
    Bench b;
    frmMain w;
    gAcRegenAvail = true; gDcRegenAvail = true;
    Forms::RegisterCheckBox(QStringLiteral("frmConfig.chkOption(18)"), [] { return 0; });
    w.mnuApps_Click();
    EXPECT_FALSE(gAcRegenAvail);
    EXPECT_FALSE(w.mnuACRegControl->isEnabled());
    EXPECT_TRUE(w.mnuDCRegControl->isEnabled());
}

TEST(frmMainMenus, HarmonicsRefillsTheWaveformLists)
{
    Bench b;
    b.Window("frmHarmgen");
    frmMain w;
    w.fraWave->setHidden(false);
    gWaveCount = 10;
    const char* names[] = {"SINEWAVE", "SQUARE", "CLIPSINE", "", "USER1", "", "USER2"};
    for (int i = 0; i < 7; ++i) gWaveNames[i] = QLatin1String(names[i]);
    gPhase[0].Waveform = 7; gPhase[1].Waveform = 2;
    w.mnuWHarm_Click();
    EXPECT_EQ(w.cmbWave[0]->count(), 5);
    EXPECT_EQ(gPhase[0].Waveform, 4);
    EXPECT_EQ(w.cmbWave[0]->currentIndex(), 4);
    EXPECT_EQ(gPhase[1].Waveform, 2);
    EXPECT_TRUE(b.Sent().isEmpty());
}

TEST(frmMainMenus, FileOpenSetsTheNameOnlyWhenTheFileLoaded)
{
    Bench b;
    TempDir dir;
    frmMain w;
    gModelIndex = 5;
    const QString good = dir.file(QStringLiteral("good.stp"));
    const QString other = dir.file(QStringLiteral("other"));
    ASSERT_TRUE(WriteText(good, QStringLiteral("5\r\n50,0,0,1,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n")));
    ASSERT_TRUE(WriteText(other + QStringLiteral(".stp"),
                          QStringLiteral("6\r\n50,0,0,1,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n")));
    b.files = {other};   // no point: ".stp" is appended
    w.mnuFOpen_Click();
    ASSERT_EQ(b.boxes.size(), 1);
    EXPECT_TRUE(b.boxes[0].prompt.startsWith(QLatin1String("Sorry, the file you are trying to load is for a\r\n")));
    EXPECT_TRUE(w.SetupFileName.isEmpty());
    EXPECT_EQ(gFreq, 60.f);

    gInterfaceType = InterfaceLan;
    gVacLowMax = 150;
    gFreqMin = 16;   // the model's frequency limits, which the window keeps the frequency within
    gFreqMax = 905;
    b.files = {good};
    w.mnuFOpen_Click();
    EXPECT_EQ(w.SetupFileName, good);
    EXPECT_EQ(gFreq, 50.f);
    EXPECT_EQ(b.Sent().mid(0, 2), (QStringList{"source:mode ac", "freq 50.0"}));
    EXPECT_TRUE(b.Sent().contains(QStringLiteral("outp off")));
    EXPECT_TRUE(w.mEventsEnabled);
    EXPECT_FALSE(w.mApplyingSetup);

    b.files = {std::nullopt};   // Cancel: nothing
    w.mnuFOpen_Click();
    EXPECT_EQ(w.SetupFileName, good);
}

TEST(frmMainMenus, SaveAsNamesAndQuestions)
{
    Bench b;
    TempDir dir;
    frmMain w;
    gModelIndex = 5;
    gPhase[0].CurrLimit = 4;
    // A folder with a point: the file name still gets ".stp".
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("v1.2"))));
    b.files = {dir.file(QStringLiteral("v1.2/setup"))};
    w.mnuFAs_Click();
    EXPECT_EQ(w.SetupFileName, dir.file(QStringLiteral("v1.2/setup.stp")));
    EXPECT_TRUE(ReadText(w.SetupFileName).startsWith(QLatin1String("5\r\n")));

    // Overwrite answered No (the default): nothing written, name kept.
    const QString keep = w.SetupFileName;
    ASSERT_TRUE(WriteText(dir.file(QStringLiteral("old.stp")), QStringLiteral("x")));
    b.files = {dir.file(QStringLiteral("old.stp"))};
    w.mnuFAs_Click();
    EXPECT_EQ(ReadText(dir.file(QStringLiteral("old.stp"))), QStringLiteral("x"));
    EXPECT_EQ(w.SetupFileName, keep);

    // Save without a current file and a zero limit asks the limit question twice.
    b.boxes.clear();
    w.SetupFileName.clear();
    gPhase[0].CurrLimit = 0;
    b.answers = {vbYes, vbYes};
    b.files = {dir.file(QStringLiteral("zero.stp"))};
    w.mnuFSave_Click();
    ASSERT_EQ(b.boxes.size(), 2);
    EXPECT_EQ(b.boxes[0].prompt, QStringLiteral("Current limit set to zero.\r\nAre you sure you want to save this setup?"));
    EXPECT_EQ(w.SetupFileName, dir.file(QStringLiteral("zero.stp")));

    // Three-phase with phase B at zero.
    b.boxes.clear();
    gPhaseMode = PhaseThree;
    gPhase[0].CurrLimit = 4; gPhase[2].CurrLimit = 4;
    w.mnuFSave_Click();   // No
    ASSERT_EQ(b.boxes.size(), 1);
    EXPECT_TRUE(b.boxes[0].prompt.startsWith(QLatin1String("One or more current limits set to zero.")));
}

TEST(frmMainMenus, NewAnsweredNoChangesNothing)
{
    Bench b;
    frmMain w;
    gModelIndex = 5;
    gFreq = 55;
    w.mnuFNew_Click();
    ASSERT_EQ(b.boxes.size(), 1);
    EXPECT_EQ(b.boxes[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(gFreq, 55.f);
}

TEST(frmMainMenus, CommandLineSetupFileIsAppliedAndBecomesCurrent)
{
    Bench b;
    TempDir dir;
    frmMain w;
    gModelIndex = 5;
    gInterfaceType = InterfaceLan;
    const QString path = dir.file(QStringLiteral("start.stp"));
    ASSERT_TRUE(WriteText(path, QStringLiteral("5\r\n60,0,1,1,0,0,0,1.5,0,0\r\n28,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n")));
    EXPECT_FALSE(w.OpenCommandLineSetupFile(dir.file(QStringLiteral("missing.stp"))));
    EXPECT_TRUE(b.Sent().isEmpty());
    EXPECT_TRUE(w.OpenCommandLineSetupFile(path));
    EXPECT_EQ(w.SetupFileName, path);
    EXPECT_TRUE(b.Sent().contains(QStringLiteral("volt:dc 28.0")));
    EXPECT_EQ(b.Sent().count(QStringLiteral("source:mode dc")), 1);   // applied once
}

TEST(frmMainMenus, InterfaceCancelRestoresEverythingTheVerifyStepChanged)
{
    Bench b;
    frmMain w;
    gInterfaceType = InterfaceRs232; gCommPort = 3; gIpAddress = QStringLiteral("10.0.0.1"); gSocketPort = 5025;
    gModelIndex = 5; gModelName = QStringLiteral("KQ 3001"); gSerialNumber = QStringLiteral("S1");
    gFirmwareRev = QStringLiteral("4.40"); gFirmwareRevNum = 4.4; gSeries = QStringLiteral("KQ");
    b.Window("frmInter", [] {
        gInterfaceType = InterfaceLan; gIpAddress = QStringLiteral("10.0.0.9"); gSocketPort = 5026; gCommPort = 1;
        gModelIndex = 23; gModelName = QStringLiteral("Other"); gSerialNumber = QStringLiteral("S9");
        gFirmwareRev = QStringLiteral("1.00"); gFirmwareRevNum = 1; gSeries = QStringLiteral("ZT");
        gOption[OptAdv] = 1;
        gDialogResult = 0;
    });
    w.mnuSInter_Click();
    EXPECT_EQ(gInterfaceType, InterfaceRs232);
    EXPECT_EQ(gCommPort, 3);
    EXPECT_EQ(gIpAddress, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(gSocketPort, 5025);
    EXPECT_EQ(gModelIndex, 5);
    EXPECT_EQ(gModelName, QStringLiteral("KQ 3001"));
    EXPECT_EQ(gSerialNumber, QStringLiteral("S1"));
    EXPECT_EQ(gFirmwareRev, QStringLiteral("4.40"));
    EXPECT_EQ(gSeries, QStringLiteral("KQ"));
    EXPECT_EQ(gOption[OptAdv], 0);
    EXPECT_FALSE(gSetupBusy);
}

TEST(frmMainMenus, InterfaceChangeHidesTheOpenTestTablesInOrder)
{
    Bench b;
    frmMain w;
    const char* windows[] = {"frmDO160Tables", "frmMS704_Tables", "frmABD010018Tables", "frmABD0100Dips",
                             "frmABD_A350Tables", "frmAMD24_Tables", "frmB787_Tables"};
    for (const char* n : windows) b.Window(n);
    b.Window("frmInter", [] { gInterfaceType = InterfaceLan; gModelIndex = 5; gDialogResult = 1; });
    gInterfaceType = InterfaceRs232;
    gModelIndex = 5;
    gDo160TablesLoaded = true; gB787TablesLoaded = true;
    w.mnuSInter_Click();
    EXPECT_EQ(b.opened, (QStringList{"frmInter modal", "frmDO160Tables hide", "frmABD0100Dips hide",
                                      "frmABD0100Dips hide", "frmB787_Tables hide"}));
    EXPECT_FALSE(gDo160TablesLoaded);
    EXPECT_FALSE(gB787TablesLoaded);
    EXPECT_TRUE(w.FrontPanelLockTicked());

    // Changed to simulation: nothing hidden.
    b.opened.clear();
    gDo160TablesLoaded = true;
    b.Window("frmInter", [] { gInterfaceType = InterfaceSimulation; gDialogResult = 1; });
    w.mnuSInter_Click();
    EXPECT_EQ(b.opened, QStringList{"frmInter modal"});
    EXPECT_TRUE(gDo160TablesLoaded);
}

TEST(frmMainMenus, PowerOnSettingsInSimulation)
{
    Bench b;
    frmMain w;
    b.Window("frmInit", [] { gDialogResult = 1; });
    b.Window("frmKQ15Init", [] { gDialogResult = 1; });
    gModelIndex = 16;
    w.mnuSInit_Click();
    EXPECT_FLOAT_EQ(gImax, 83.3f);
    EXPECT_EQ(gVacLowMax, 150.f);
    EXPECT_EQ(gVacHighMax, 300.f);
    gModelIndex = 23;
    w.mnuSInit_Click();
    EXPECT_EQ(b.opened, (QStringList{"frmInit modal owned", "frmKQ15Init modal owned"}));
    EXPECT_EQ(gImax, 250.f);
}

TEST(frmMainMenus, ApplySetupSendsTheSetupOrderToTheSource)
{
    Bench b;
    TempDir dir;
    frmMain w;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    gModelIndex = 5;
    gInterfaceType = InterfaceLan;
    gVacLowMax = 150;
    gOption[OptMode] = 1;
    const QString path = dir.file(QStringLiteral("example.stp"));
    ASSERT_TRUE(WriteText(path, QStringLiteral("5\r\n60,0,0,1,0,0,0,1.5,0,0\r\n120,4,0,0,0\r\n0,0,240,0,0\r\n0,0,120,0,0\r\n")));
    ASSERT_TRUE(w.LoadSetupFile(path));
    // The setup, then whatever the window's refresh asks of the source.
    EXPECT_EQ(b.Sent().mid(0, 15), (QStringList{"source:mode ac", "freq 60.0", "outp?", "volt:rang 150.0", "*OPC?", "volt:alc on",
                                     "syst:conf:nout onep", "volt:ac 120.0", "curr 4.0", "phas 0.0", "curr:prot:stat off",
                                     "curr:prot:del 1.50", "outp 0", "volt:sens int", "outp off"}));
    EXPECT_TRUE(b.boxes.isEmpty());

    // Relay closed on the source, and an error in the queue: the range change is framed, the error is
    // shown, and the relay command still goes out.
    b.ClearSent();
    b.link.Source().Register(QStringLiteral("OUTPut[:STATe]?"), [](FakeSource& s, const ScpiCommand&) {
        s.Reply(QStringLiteral("1"));
    });
    FakeFaults faults;
    faults.errorAfter = QStringLiteral("volt:sens");
    b.link.Source().SetFaults(faults);
    gOutputOn = 0;
    w.ApplySetup();
    const QStringList sent = b.Sent();
    const int off = sent.indexOf(QStringLiteral("OUTP OFF"));
    ASSERT_GE(off, 0);
    EXPECT_EQ(sent.mid(off, 4), (QStringList{"OUTP OFF", "volt:rang 150.0", "*OPC?", "OUTP ON"}));
    ASSERT_EQ(b.boxes.size(), 1);
    EXPECT_TRUE(b.boxes[0].prompt.contains(QLatin1String("Data out of range")));
    EXPECT_EQ(b.boxes[0].style, int(vbExclamation));
    EXPECT_EQ(sent.last(), QStringLiteral("outp off"));
    QLocale::setDefault(QLocale::c());
}

TEST(frmMainMenus, CancelledInterfaceWindowReconnectsTheSourceItLeft)
{
    Bench b;
    frmMain w;
    gInterfaceType = InterfaceLan;
    const int port = gSocketPort;
    FakeLink other;
    b.Window("frmInter", [&] {
        ASSERT_TRUE(other.UseLan());   // the verify step talks to another source
        gDialogResult = 0;
    });
    w.mnuSInter_Click();
    EXPECT_EQ(gSocketPort, port);
    EXPECT_EQ(Winsock1().RemotePort(), port);
    EXPECT_EQ(Winsock1().State(), int(LanConnected));
    b.ClearSent();
    SendCommandNoCheck(0, QStringLiteral("freq 50"));
    EXPECT_EQ(b.Sent(), QStringList{"freq 50"});
}

TEST(frmMainMenus, DcRegenerateControlProgramsTheShownRelayStateFirst)
{
    Bench b;
    frmMain w;
    QStringList sentWhenOpened;
    b.Window("frmDCRegControl", [&] { sentWhenOpened = b.Sent(); });
    w.mEventsEnabled = false;
    w.optMode[1]->setChecked(true);   // the "DC" button, set quietly (in simulation: no read-back)
    w.optRelay[0]->setChecked(true);
    w.mEventsEnabled = true;
    gInterfaceType = InterfaceLan;
    b.ClearSent();
    ASSERT_TRUE(w.ModeButtonSelected(ModeDc));
    w.mnuDCRegControl_Click();
    EXPECT_EQ(b.opened, QStringList{"frmDCRegControl modal"});
    ASSERT_FALSE(sentWhenOpened.isEmpty());
    EXPECT_EQ(sentWhenOpened.first(), QStringLiteral("abort;:outp off"));

    // The AC button selected instead: the warning, nothing sent, nothing opened.
    gInterfaceType = InterfaceSimulation;
    w.mEventsEnabled = false;
    w.optMode[0]->setChecked(true);
    w.mEventsEnabled = true;
    gInterfaceType = InterfaceLan;
    b.ClearSent();
    b.opened.clear();
    w.mnuDCRegControl_Click();
    EXPECT_TRUE(b.opened.isEmpty());
    ASSERT_FALSE(b.boxes.isEmpty());
    EXPECT_EQ(b.boxes.last().prompt, QLatin1String(MenuText::R12));
    EXPECT_TRUE(b.Sent().isEmpty());
}

TEST(frmMainMenus, VerifyAndCloseShowTheConnectedSourceAtOnce)
{
    Bench b;
    ResetInterfaceObjects();   // the dialog opens the socket itself
    gInterfaceType = InterfaceSimulation;
    gSerialNumber.clear();
    frmMain w;
    w.show();
    ASSERT_FALSE(w.lblDemoMode->isHidden());
    RegisterSetupWindows();
    QString bannerAfterVerify;
    bool driven = false;
    // The banner follows the link as soon as the Close step has applied it, before the read-back.
    // So does the caption once the model is set: the new source's identity, not the simulation's, at the
    // read-back's query (the last one asked; the identification asks it first).
    std::optional<bool> bannerHiddenAtReadBack;
    QString captionAtReadBack;
    b.link.Source().Register(QStringLiteral("LIMit:PHASe?"), [&](FakeSource& src, const ScpiCommand&) {
        if (!bannerHiddenAtReadBack) bannerHiddenAtReadBack = w.lblDemoMode->isHidden();
        captionAtReadBack = w.windowTitle();
        src.Reply(QStringLiteral("120"));
    });
    // The interface dialog, as the operator uses it: LAN, the address, Verify, Close.
    DriveInterfaceWindowToLan(b.link.TcpPort(), driven, [&](frmInter& dlg) { bannerAfterVerify = dlg.lblWarning->text(); });
    w.mnuSInter_Click();
    ASSERT_TRUE(driven);
    ASSERT_TRUE(bannerHiddenAtReadBack.has_value());
    EXPECT_TRUE(*bannerHiddenAtReadBack);
    EXPECT_TRUE(captionAtReadBack.contains(QStringLiteral("S/N: 12345"))) << captionAtReadBack.toStdString();
    EXPECT_FALSE(bannerAfterVerify.contains(QStringLiteral("CLICK VERIFY"))) << bannerAfterVerify.toStdString();
    EXPECT_EQ(gInterfaceType, InterfaceLan);
    EXPECT_TRUE(w.lblDemoMode->isHidden());
    EXPECT_NE(host().StatusText(5), QStringLiteral("Simulation"));
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("S/N: 12345"))) << w.windowTitle().toStdString();
}

// During another window's run, which owns the source, an entry whose window talks to the source as it opens
// (the test tables, the 4-x and modulation windows, the output check) is refused at its item with the run's
// text, in the status bar and a box that waits for nothing; nothing of it reaches the source. A window that
// talks to nothing as it opens still opens.
TEST(frmMainMenus, EntriesWhoseWindowsTalkToTheSourceAreRefusedDuringAnotherWindowsRun)
{
    Bench b;
    for (const MenuEntryDef& e : MenuEntries())
        if (e.window && *e.window) b.Window(e.window);
    frmMain w;
    gInterfaceType = InterfaceLan;
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    gPhase[1].PhaseAngle = 240;
    gPhase[2].PhaseAngle = 120;
    QWidget running;
    running.setWindowTitle(QStringLiteral("Mil-Std 704 Test Tables"));
    const RunRegistration registration(&running, RunKind::Run, [] { return true; }, [] {});
    const QString refusal =
        RunRegistry::RefusalText(QStringLiteral("Mil-Std 704 Test Tables"), RunRegistry::RunRefusal::OpenWindow);
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"Tables Rev E, F, G", [&] { w.mnuADO160Tables_Click(); }},
        {"MIL-STD-704 tables", [&] { w.mnuAMS704Tables_Click(); }},
        {"4-14", [&] { w.mnuAIEC14_Click(); }},
        {"Modulation", [&] { w.mnuSModulation_Click(); }},
        {"Check output", [&] { w.mnuSCalCheck_Click(); }},
    };
    for (const auto& [name, choose] : refused) {
        SCOPED_TRACE(name);
        b.ClearSent();
        b.boxes.clear();
        b.opened.clear();
        host().SetStatusText(1, QStringLiteral("Ready"));
        choose();
        EXPECT_TRUE(b.opened.isEmpty()) << b.opened.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(host().StatusText(1), refusal);
        ASSERT_EQ(b.boxes.size(), 1);
        EXPECT_TRUE(b.boxes.front().noWait);
        EXPECT_EQ(b.boxes.front().prompt, refusal);
        EXPECT_EQ(b.Sent(), QStringList());
    }
    b.opened.clear();
    w.mnuSTrans_Click();
    EXPECT_EQ(b.opened.size(), 1);
}
