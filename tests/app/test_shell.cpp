// The main window shell: start-up, edition, command line, second instance, tool bars, status bar,
// activation and closing.
#include "shellfixture.h"
#include "io/programreset.h"
#include "shell/forms.h"
#include "setup/setupforms.h"
#include "app/frmMain.h"
#include "app/frontpanel_traps.h"
#include "app/settingsstore.h"
#include "app/shellrules.h"
#include "app/shutdown.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowqueue.h"
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/runregistry.h"
#include "io/transports.h"
#include "measure/state.h"
#include "setup/state.h"
#include "waveforms/state.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "io/rawreply.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLockFile>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using Shell = ShellFixture;

TEST_F(Shell, StartsInSimulationWithTheMakersEdition)
{
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gManufacturer, QStringLiteral("Korvanth"));
    EXPECT_EQ(gModelIndex, 5);
    EXPECT_EQ(gModelName, QStringLiteral("KQ45-3Ze"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("test_app - KQ45-3Ze S/N:  [FW rev = 4.40] "));
    EXPECT_EQ(w->StatusText(1), QStringLiteral("Ready"));
    EXPECT_EQ(w->StatusText(5), QStringLiteral("Simulation"));
    EXPECT_FALSE(w->lblDemoMode->isHidden());
    EXPECT_FALSE(w->chkFront->isHidden());
    EXPECT_FALSE(w->chkFront->isChecked());
    EXPECT_TRUE(gStopMeas);
    EXPECT_TRUE(w->mEventsEnabled);
    EXPECT_TRUE(w->optRange[0]->isChecked());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(QDir(program.file("IEC_Test")).exists());
    ASSERT_EQ(w->Toolbar2->actions().size(), 1);
    EXPECT_EQ(w->Toolbar2->actions()[0]->objectName(), QStringLiteral("ZQlogo"));
    EXPECT_FALSE(w->imgTrelvane->isHidden());
    EXPECT_TRUE(w->imgPellix->isHidden());
    EXPECT_EQ(gReportHeader[0], QStringLiteral("Korvanth"));
    EXPECT_FALSE(QFileInfo::exists(StoreFile()));   // nothing is written before the window closes
}

TEST_F(Shell, OemFileDecidesTheEdition)
{
    const struct { const char* value; const char* manufacturer; const char* title; const char* logo; bool barHidden; } cases[] = {
        {"Manufacturer= Pellix \n", "Pellix", "KEL3361", "Pellixlogo", true},
        {"Manufacturer=Quenta\n", "Quenta", "YP Series YPGUI", "quentalogo", false},
        {"Manufacturer=quenta\n", "quenta", "", nullptr, false},
        {"Manufacturer=\n", "Korvanth", "HVT/KQ/ZT Series GUI", "ZQlogo", false},
        {"MANUFACTURER=Haldor Labs\n", "Haldor Labs", "HALDOR KEL3361", nullptr, false},
    };
    for (const auto& c : cases) {
        ResetProgramState();
        WriteText(program.file("OEMInfo.ini"), QStringLiteral("[oem_info]\n") + QLatin1String(c.value));
        auto w = Window();
        w->StartUp();
        EXPECT_EQ(gManufacturer, QLatin1String(c.manufacturer)) << c.value;
        // The edition's title (the window later names the series in its place).
        EXPECT_EQ(AppTitleFor(gManufacturer).value_or(QString()), QLatin1String(c.title)) << c.value;
        if (c.logo) {
            ASSERT_EQ(w->Toolbar2->actions().size(), 1) << c.value;
            EXPECT_EQ(w->Toolbar2->actions()[0]->objectName(), QLatin1String(c.logo));
        } else {
            EXPECT_TRUE(w->Toolbar2->actions().isEmpty()) << c.value;
        }
    }
    ResetProgramState();
    WriteText(program.file("OEMInfo.ini"), QStringLiteral("[OEM_Info]\nManufacturer=Pellix\n"));
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_TRUE(w->Toolbar2->isHidden());
    EXPECT_FALSE(w->imgPellix->isHidden());
    EXPECT_EQ(gReportHeader[0], QStringLiteral("Pellix Vantor Series"));
    EXPECT_EQ(gModelName, QStringLiteral("KLD5590-45-3Ze"));
}

TEST_F(Shell, ASecondInstanceIsRefusedWithoutTouchingTheStore)
{
    QLockFile other(QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                        .filePath(SettingsStore::ApplicationName() + QStringLiteral(".lock")));
    ASSERT_TRUE(other.tryLock(0));
    auto w = Window();
    EXPECT_FALSE(w->Form_Load());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("A previous instance of this\r\nprogram is already running.\r\n"
                                                    "Please exit it before starting a new one"));
    EXPECT_EQ(MsgBoxLog()[0].style, int(vbExclamation));
    EXPECT_FALSE(QFileInfo::exists(StoreFile()));
    EXPECT_FALSE(gStopMeas);
}

TEST_F(Shell, ClosingWritesTheStoreAndASecondRunReadsItBackUnderEitherLocale)
{
    for (const char* locale : {"de_DE", "C"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        ResetProgramState();
        ClearMsgBoxLog();
        {
            auto w = Window();
            ASSERT_TRUE(w->Form_Load());
            EXPECT_EQ(gDecimalChar, QLatin1String(locale) == QLatin1String("de_DE") ? 44 : 46);
            gUserLimits[2] = 270.6f;
            gAcqInterval = 12.5f;
            gRegDFreq = 0.25f;
            gModelIndex = 54;
            w->close();
        }
        EXPECT_EQ(Stored("UserLimits/VACHigh"), QStringLiteral("270.0"));
        EXPECT_EQ(Stored("WaveAcquisition/Period"), QStringLiteral("12.5"));
        EXPECT_EQ(Stored("PowerSource/ProgramName"), QStringLiteral("KQ GUI"));
        EXPECT_FALSE(Stored("Position/Width").isEmpty());

        QLocale::setDefault(QLocale(QString::fromLatin1(locale == QLatin1String("C") ? "de_DE" : "C")));
        ResetProgramState();
        auto again = Window();
        ASSERT_TRUE(again->Form_Load());
        EXPECT_FLOAT_EQ(gUserLimits[2], 270);
        EXPECT_FLOAT_EQ(gAcqInterval, 12.5f);
        EXPECT_FLOAT_EQ(gRegDFreq, 0.25f);
        EXPECT_EQ(gModelIndex, 54);
        EXPECT_EQ(gModelName, QStringLiteral("KQ45-1Ze"));
        again->close();
    }
}

TEST_F(Shell, AStoreValueThatDoesNotConvertIsReportedOnceAndTheRestLoads)
{
    QDir().mkpath(QFileInfo(StoreFile()).path());
    WriteText(StoreFile(), QStringLiteral("[Interface]\nBus=serial\nCmdDelay=75\n[PowerSource]\nModel_number=2\n"));
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, 0);
    EXPECT_EQ(gCmdDelay, 75);
    EXPECT_EQ(gModelIndex, 2);
    ASSERT_EQ(MsgBoxLog().size(), 1);   // both reads of the store meet the key; one report
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("Interface/Bus"))) << MsgBoxLog()[0].prompt.toStdString();
}

TEST_F(Shell, CommandLineOptionOpensItsWindowOrNamesTheUnknownWord)
{
    int opened = 0;
    Forms::Register(QStringLiteral("frmTMeas"), [&](const Forms::Request&) { ++opened; });
    {
        auto w = Window({QStringLiteral("/O"), QStringLiteral("meas_wave")});
        ASSERT_TRUE(w->Form_Load());
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        w->close();
    }
    ClearMsgBoxLog();
    {
        auto w = Window({QStringLiteral("/Odefn_arbx")});
        ASSERT_TRUE(w->Form_Load());
        EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Requested /O option DEFN_ARBX in command line not recognized")});
        EXPECT_EQ(MsgBoxLog()[0].style, int(vbInformation));
        w->close();
    }
    ClearMsgBoxLog();
    {
        // A window that is not built yet says so in the status bar.
        auto w = Window({QStringLiteral("/O"), QStringLiteral("DEFN_ARB")});
        w->StartUp();
        EXPECT_EQ(w->StatusText(1), Forms::NotAvailableText(QStringLiteral("frmArb")));
        EXPECT_TRUE(MsgBoxLog().isEmpty());
    }
}

TEST(ShellRules, CommandLine)
{
    const struct { QStringList args; const char* file; bool option; const char* word; } cases[] = {
        {{}, "", false, ""},
        {{"/home/op/setup.stp"}, "/home/op/setup.stp", false, ""},
        {{"/opt/lab/my", "setup.stp"}, "/opt/lab/my setup.stp", false, ""},
        {{"/opt/x.stp", "/O", "meas_wave"}, "/opt/x.stp", true, "MEAS_WAVE"},
        {{"\"C:/a b.stp\" ", "/o", "MEAS_HARM"}, "C:/a b.stp", true, "MEAS_HARM"},
        {{"/Omeas_harm"}, "", true, "MEAS_HARM"},
        {{"/O"}, "", true, ""},
        {{"/O", "DEFN_ARB "}, "", true, "DEFN_ARB "},
    };
    for (const auto& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.setupFile, QLatin1String(c.file)) << c.args.join('|').toStdString();
        EXPECT_EQ(cl.hasOption, c.option) << c.args.join('|').toStdString();
        EXPECT_EQ(cl.optionWord, QLatin1String(c.word)) << c.args.join('|').toStdString();
    }
    EXPECT_EQ(UnknownOptionMessage(QString()), QStringLiteral("Requested /O option  in command line not recognized"));
    EXPECT_EQ(PreselectedModelFor(QStringLiteral("ZTGui")), 19);
    EXPECT_EQ(PreselectedModelFor(QStringLiteral("WBx")), 1);
    EXPECT_EQ(PreselectedModelFor(QStringLiteral("ztGui")), -1);
    EXPECT_EQ(PreselectedModelFor(QStringLiteral("KQZTGui")), -1);
    EXPECT_EQ(OemFileName(QStringLiteral("Kel3361")), QStringLiteral("OEMInfo_Pellix.ini"));
    EXPECT_EQ(OemFileName(QStringLiteral("kel3361")), QStringLiteral("OEMInfo.ini"));
}

TEST(ShellRules, InterfaceAndSerialEventTexts)
{
    EXPECT_EQ(InterfaceStatusText(1, 5, 3, 1, {}), QStringLiteral("USB COM3"));
    EXPECT_EQ(InterfaceStatusText(1, 4, 1, 1, {}), QStringLiteral("RS232 COM1"));
    EXPECT_EQ(InterfaceStatusText(2, 0, 1, 5, {}), QStringLiteral("IEEE-488 #5"));
    EXPECT_EQ(InterfaceStatusText(3, 0, 1, 7, {}), QStringLiteral("Agilent GPIB #7"));
    EXPECT_EQ(InterfaceStatusText(4, 0, 1, 1, QStringLiteral("10.1.2.3")), QStringLiteral("IP# 10.1.2.3"));
    EXPECT_EQ(InterfaceStatusText(9, 0, 1, 1, {}), QStringLiteral("Simulation"));
    EXPECT_EQ(CommEventText(1, 12), QStringLiteral("There are 12 nr of chars in Xmit Buffer"));
    EXPECT_EQ(CommEventText(1010, 0), QStringLiteral("Transmit Buffer Full"));
    for (int code : {3, 4, 5, 7, 1005}) EXPECT_TRUE(CommEventText(code, 0).isEmpty()) << code;
}

TEST_F(Shell, ToolbarHasItsThirtySixItemsAndDispatchesByKey)
{
    auto w = Window();
    w->BuildToolbar();
    w->BuildToolbar();
    const QList<QAction*> actions = w->Toolbar1->actions();
    ASSERT_EQ(actions.size(), 36);
    const QList<ToolbarItem>& items = Toolbar1Items();
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(actions[i]->isSeparator(), items[i].key.isEmpty()) << i;
        if (!items[i].key.isEmpty()) {
            EXPECT_EQ(actions[i]->data().toString(), items[i].key);
            EXPECT_EQ(actions[i]->toolTip(), items[i].toolTip);
            EXPECT_FALSE(actions[i]->icon().isNull()) << items[i].imageKey.toStdString();
        }
    }
    EXPECT_EQ(items[7].key, QStringLiteral("tb-power_on"));
    EXPECT_EQ(items[7].imageKey, QStringLiteral("tb-poweron"));
    EXPECT_EQ(items[35].toolTip, QStringLiteral("On line Help"));

    // The IEC 61000-4-11 button is disabled while its handler runs and enabled again after an error.
    bool enabledDuring = true;
    gOption[Opt411] = 1;   // the entry opens its window only with the option
    Forms::Register(QStringLiteral("frmIEC11"), [&](const Forms::Request&) {
        enabledDuring = w->ToolbarButton(QStringLiteral("tb-iec411"))->isEnabled();
        throw std::runtime_error("preparation failed");
    });
    w->Toolbar1_ButtonClick(QStringLiteral("tb-iec411"));
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(w->ToolbarButton(QStringLiteral("tb-iec411"))->isEnabled());
    EXPECT_TRUE(w->StatusText(1).endsWith(QStringLiteral("preparation failed")));

    w->SetStatusText(1, QStringLiteral("unchanged"));
    w->Toolbar1_ButtonClick(QStringLiteral("tb-unknown"));
    EXPECT_EQ(w->StatusText(1), QStringLiteral("unchanged"));
    w->ToolbarButton(QStringLiteral("tb-harmcomp"))->trigger();
    EXPECT_EQ(w->StatusText(1), Forms::NotAvailableText(QStringLiteral("frmHarmComp")));
}

TEST_F(Shell, StatusBarPanelsAndInterfaceStatus)
{
    auto w = Window();
    w->BuildStatusBar();
    const QStringList tips{"Program Status", "System Time", "System Date", "Output relay status", "Interface Status"};
    for (int i = 1; i <= 5; ++i) {
        auto* panel = w->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->toolTip(), tips[i - 1]);
    }
    EXPECT_EQ(w->StatusText(1), QStringLiteral("Ready"));
    EXPECT_EQ(w->StatusText(5), QStringLiteral("Simulation"));
    gInterfaceType = InterfaceLan;
    gIpAddress = QStringLiteral("127.0.0.1");
    w->ShowInterfaceStatus();
    EXPECT_EQ(w->StatusText(5), QStringLiteral("IP# 127.0.0.1"));
    EXPECT_TRUE(w->lblDemoMode->isHidden());
    EXPECT_FALSE(w->chkFront->isHidden());
    w->Comm1_CommEvent(1004, 0);
    EXPECT_EQ(w->StatusText(1), QStringLiteral("Framing Error"));
    w->Comm1_CommEvent(3, 0);
    EXPECT_EQ(w->StatusText(1), QStringLiteral("Framing Error"));
}

TEST_F(Shell, AnActivationStepIsRetriedOnceThenReportedAndEndsTheActivation)
{
    auto w = Window();
    gStopMeas = true;
    for (const int failures : {1, 2}) {
        int calls = 0;
        SetPanelFaultInjector([&](const char* source) {
            if (QByteArray(source) == "Form_Activate" && ++calls <= failures)
                throw PanelError("Form_Activate", "Device I/O error");
        });
        w->SetStatusText(1, QStringLiteral("Ready"));
        w->Form_Activate();
        SetPanelFaultInjector({});
        if (failures == 1) {
            EXPECT_GT(calls, 2);   // the retry succeeded and the later steps ran
            EXPECT_EQ(w->StatusText(1), QStringLiteral("Ready"));
        } else {
            EXPECT_EQ(calls, 2);   // the first step failed again: nothing after it ran
            EXPECT_EQ(w->StatusText(1), QStringLiteral("Device I/O error"));
        }
    }
}

TEST_F(Shell, ActivationLaysOutThePhasesByModel)
{
    auto w = Window();
    gStopMeas = true;

    gModelIndex = 53;
    gModelName = QStringLiteral("ZT1440-3Ze");
    w->Form_Activate();
    EXPECT_FALSE(w->fraVoltRef->isHidden());
    EXPECT_TRUE(w->optPhase[1]->isChecked());
    EXPECT_TRUE(w->optPhase[0]->isHidden());
    EXPECT_EQ(w->optPhase[1]->text(), QStringLiteral("3Phs"));
    EXPECT_TRUE(gAcRegenAvail && gDcRegenAvail);
    EXPECT_TRUE(w->mnuACRegControl->isEnabled());

    // Three-phase rows whose names the old patterns missed keep their three-phase button.
    for (int code : {27, 28, 2}) {
        w->optPhase[0]->setChecked(true);
        gModelIndex = code;
        gModelName = code == 27 ? QStringLiteral("KQ27-3") : code == 28 ? QStringLiteral("YP30M") : QStringLiteral("KQ45-3");
        w->Form_Activate();
        EXPECT_FALSE(w->optPhase[1]->isHidden()) << code;
        EXPECT_FALSE(w->optPhase[0]->isHidden()) << code;
    }
    gModelIndex = 15;
    gModelName = QStringLiteral("KQ30-1");
    w->Form_Activate();
    EXPECT_TRUE(w->optPhase[1]->isHidden());
    EXPECT_TRUE(w->fraVoltRef->isHidden());
    EXPECT_TRUE(w->chkPh[0]->isChecked());
    EXPECT_TRUE(w->chkPh[1]->isHidden());
    EXPECT_TRUE(w->cmbWave[2]->isHidden());

    gModelIndex = 46;
    gModelName = QStringLiteral("ZT60-2Ze");
    w->Form_Activate();
    EXPECT_EQ(w->optPhase[1]->text(), QStringLiteral("2Phs"));
    EXPECT_FALSE(w->chkPh[1]->isChecked());
    EXPECT_FALSE(w->chkPh[1]->isEnabled());
    EXPECT_TRUE(w->chkPh[2]->isEnabled());
    EXPECT_FALSE(w->optPhaseSelect[1]->isEnabled());
    EXPECT_FALSE(w->cmbWave[1]->isEnabled());
    EXPECT_TRUE(w->cmbWave[2]->isEnabled());

    // The configuration window's MODE box enables the phase frame and ALC; it is loaded on first read.
    Forms::UnloadConfig();
    gOption[OptMode] = 0;
    w->Form_Activate();
    EXPECT_FALSE(w->fraPhase->isEnabled());
    EXPECT_FALSE(w->chkALC->isEnabled());
}

// ---- Shutdown sequence ---------------------------------------------------------------------------------

namespace {
struct RecordedLink {
    QStringList sent;
    QStringList replies;   // answers of the queries, in order
    ShutdownLink link()
    {
        ShutdownLink l;
        l.sendNoCheck = [this](int unit, const QString& c) { sent << QStringLiteral("%1:%2").arg(unit).arg(c); };
        l.query = [this](int unit, const QString& q, int) {
            sent << QStringLiteral("%1:%2").arg(unit).arg(q);
            return ReplyAnswer(q, replies.isEmpty() ? QString() : replies.takeFirst());
        };
        l.delay = [this](int ms) { sent << QStringLiteral("delay %1").arg(ms); };
        l.returnToLocal = [this] { sent << QStringLiteral("local"); };
        return l;
    }
};
} // namespace

TEST(Shutdown, SequenceByReplyAndAnswer)
{
    const struct {
        const char* name;
        int interfaceType;
        int model;
        bool arbRestriction;
        QStringList replies;
        int answer;
        QStringList sent;
        QStringList prompts;
    } cases[] = {
        {"simulation", 0, 5, false, {}, vbYes, {}, {}},
        {"simulation, protection off", 0, 5, true, {}, vbYes, {}, {ProtectionQuestion()}},
        {"relay open", 1, 5, false, {"0"}, vbYes, {"0:OUTP?", "0:*cls", "local"}, {}},
        {"relay closed, No", 4, 5, false, {"1"}, vbNo, {"0:OUTP?", "0:*cls", "local"}, {RelayQuestion()}},
        {"relay ON, Yes, opens", 4, 5, false, {"ON", "0"}, vbYes,
         {"0:OUTP?", "0:OUTP OFF", "delay 200", "0:outp?", "0:*cls", "local"}, {RelayQuestion()}},
        {"single unit answers OFF", 1, 5, false, {"1", "OFF"}, vbYes,
         {"0:OUTP?", "0:OUTP OFF", "delay 200", "0:outp?", "0:*cls", "local"}, {RelayQuestion(), RelayFailedMessage()}},
        {"multi-unit, one unit stays closed", 2, 17, false, {"1", "0", "1", "OFF"}, vbYes,
         {"0:OUTP?", "0:OUTP OFF", "delay 200", "0:outp?", "1:OUTP OFF", "delay 200", "1:outp?", "2:OUTP OFF",
          "delay 200", "2:outp?", "0:*cls", "1:*cls", "2:*cls", "local"},
         {RelayQuestion(), RelayFailedMessage()}},
        {"no answer", 4, 5, false, {""}, vbYes, {"0:OUTP?", "0:*cls", "local"}, {RelayUnknownWarning()}},
        {"answer OFF", 4, 5, false, {"OFF"}, vbYes, {"0:OUTP?", "0:*cls", "local"}, {RelayUnknownWarning()}},
        {"protection off, connected", 4, 5, true, {"0"}, vbYes, {"0:trac:lim on", "0:OUTP?", "0:*cls", "local"},
         {ProtectionQuestion()}},
    };
    for (const auto& c : cases) {
        ResetProgramState();
        ClearMsgBoxLog();
        gInterfaceType = c.interfaceType;
        gModelIndex = c.model;
        gArbRestriction = c.arbRestriction;
        const int answer = c.answer;
        SetMsgBoxResponder([answer](const MsgBoxRequest&) { return MsgBoxAnswer{answer, {}, false}; });
        RecordedLink rec;
        rec.replies = c.replies;
        bool saved = false, protectionAtSave = true;
        RunShutdownSequence(rec.link(), [&] {
            saved = true;
            protectionAtSave = gArbRestriction;
        });
        EXPECT_TRUE(saved) << c.name;
        EXPECT_EQ(rec.sent, c.sent) << c.name << ": " << rec.sent.join(" | ").toStdString();
        QStringList prompts;
        for (const MsgBoxRequest& r : MsgBoxLog()) prompts << r.prompt;
        EXPECT_EQ(prompts, c.prompts) << c.name;
        EXPECT_EQ(protectionAtSave, false) << c.name;
    }
    SetMsgBoxResponder({});
}

TEST(Shutdown, AdvancedOptionRestoresTheAcquisitionIntervalAndAFailingStepIsSkipped)
{
    ResetProgramState();
    gInterfaceType = InterfaceRs232;
    gOption[OptAdv] = 1;
    RecordedLink rec;
    rec.replies = {"0"};
    ShutdownLink link = rec.link();
    link.query = [](int, const QString&, int) -> QueryAnswer { throw std::runtime_error("port closed"); };
    bool saved = false;
    RunShutdownSequence(link, [&] { saved = true; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(rec.sent, QStringList({"0:sens:swe:tint min", "0:*cls", "local"}));
}

TEST_F(Shell, AGpibInterfaceWithoutABoardFallsBackWithOneMessage)
{
    QDir().mkpath(QFileInfo(StoreFile()).path());
    Store(QStringLiteral("Interface/Bus"), 3);
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    EXPECT_EQ(gInterfaceType, InterfaceSimulation);
    EXPECT_EQ(gInterfaceFallBack, InterfaceSiclGpib);
    // The identification's own trapped-error box, and no second box with an empty text.
    ASSERT_EQ(MsgBoxLog().size(), 1) << Prompts().join(" / ").toStdString();
    EXPECT_FALSE(MsgBoxLog()[0].prompt.isEmpty());
    w->close();
    EXPECT_EQ(Stored(QStringLiteral("Interface/Bus")), QStringLiteral("3"));
}

TEST_F(Shell, AMinimizedWindowLeavesItsPlacementInTheStore)
{
    QDir().mkpath(QFileInfo(StoreFile()).path());
    Store(QStringLiteral("Position/Width"), QStringLiteral("9999"));
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    w->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(w->isMinimized());
    w->close();
    EXPECT_EQ(Stored(QStringLiteral("Position/Width")), QStringLiteral("9999"));
    EXPECT_FALSE(Stored(QStringLiteral("Interface/Bus")).isEmpty());   // the rest is written
}

TEST_F(Shell, ASettingsStoreThatCannotBeWrittenIsReportedInABox)
{
    auto w = Window();
    ASSERT_TRUE(w->Form_Load());
    // A folder where the store file should be: nothing can write it, not even the superuser.
    QFile::remove(StoreFile());
    ASSERT_TRUE(QDir().mkpath(StoreFile()));
    ClearMsgBoxLog();
    w->close();
    ASSERT_EQ(MsgBoxLog().size(), 1) << Prompts().join(" / ").toStdString();
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QLatin1String("could not be written")));
    EXPECT_TRUE(MsgBoxLog()[0].style & vbExclamation);
}

namespace {

// A source over LAN that answers at once (no pacing of the program's own).
bool UsePromptLan(FakeLink& link)
{
    gCmdDelay = 1;
    gLanRecDelay = 1;
    gLanTimeout = 1000;
    return link.UseLan();
}

// Every line the source received, once the shutdown's release has come through the socket (a line after it
// would have come by then too).
QStringList LinesThroughTheRelease(FakeSource& source)
{
    source.WaitForLine(QStringLiteral("SYST:LOC"));
    WaitUntil([] { return false; }, 200);
    QStringList lines;
    for (const FakeLogEntry& e : source.Log()) lines << e.text().trimmed();
    return lines;
}

} // namespace

// The close stops the runs of the other windows before the shutdown sequence: a run that stops at once,
// one that takes a while to unwind, and one that never stops (the close waits only to its bound, says so,
// and what the run sends after the release never reaches the source).
TEST_F(Shell, TheCloseLetsTheRunsStopBeforeTheShutdownAndWaitsOnlyToItsBound)
{
    const struct {
        const char* name;
        qint64 unwindMs;   // clock ms the run takes to unwind once asked (-1: never)
    } cases[] = {{"stops at once", 0}, {"unwinds in 2 s", 2000}, {"never stops", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ClearMsgBoxLog();
        FakeLink link;
        ASSERT_TRUE(UsePromptLan(link));
        auto w = Window();
        QWidget runWindow;
        runWindow.setWindowTitle(QStringLiteral("Endless Run"));
        bool running = true;
        int stops = 0;
        QTimer unwound;
        unwound.setSingleShot(true);
        QObject::connect(&unwound, &QTimer::timeout, [&running] {
            SendCommandNoCheck(0, QStringLiteral("list:mode eot"));
            running = false;
        });
        const RunRegistration run(&runWindow, RunKind::Run, [&running] { return running; }, [&] {
            ++stops;
            SendCommandNoCheck(0, QStringLiteral("abort"));
            if (c.unwindMs == 0) running = false;
            else if (c.unwindMs > 0) unwound.start(int(Clock::ToRealMs(double(c.unwindMs))));
        });
        // Another window's timer whose turn comes while the close waits for the run to unwind: refused as under
        // the run, nothing of it written.
        QWidget other;
        QTimer turn(&other);
        turn.setSingleShot(true);
        QObject::connect(&turn, &QTimer::timeout, &other, [] { SendCommandNoCheck(0, QStringLiteral("volt 5")); });
        link.Source().ClearLog();
        const qint64 start = Clock::NowMs();
        w->close();
        if (c.unwindMs != 0) turn.start(int(Clock::ToRealMs(300)));
        EXPECT_EQ(w->HasShutDown(), c.unwindMs == 0);
        ASSERT_TRUE(WaitUntil([&w] { return w->HasShutDown(); }, double(kRunStopBoundMs + 10000)));
        const qint64 took = Clock::NowMs() - start;
        EXPECT_EQ(stops, 1);
        if (c.unwindMs >= 0) {
            EXPECT_LT(took, kRunStopBoundMs);
            EXPECT_FALSE(Prompts().join(QLatin1Char('|')).contains(QLatin1String("did not stop")));
        } else {
            EXPECT_GE(took, kRunStopBoundMs);
            EXPECT_TRUE(Prompts().contains(RunsDidNotStopText({QStringLiteral("Endless Run")}))) << Prompts().join(" / ").toStdString();
            // The run still going sends again: it is cut off from the source.
            try {
                SendCommandNoCheck(0, QStringLiteral("volt 1"));
            } catch (const std::exception&) {
            }
        }
        const QStringList lines = LinesThroughTheRelease(link.Source());
        QStringList expected{QStringLiteral("abort")};
        if (c.unwindMs > 0) expected << QStringLiteral("list:mode eot");
        expected << QStringLiteral("OUTP?") << QStringLiteral("*cls") << QStringLiteral("SYST:LOC");
        EXPECT_EQ(lines, expected) << lines.join(" | ").toStdString();
        ResetInterfaceObjects();
    }
}

// The main window's title-bar close given during a run's wait (which lets the operator's input in): the run
// says at once that it has stopped, but its handler still unwinds (a step, then its restore). The close's
// steps wait for that handler: the restore comes before the close's first query, and the release is last.
TEST_F(Shell, TheCloseLetInDuringARunsWaitWaitsForTheRunsHandlerToUnwind)
{
    FakeLink link;
    ASSERT_TRUE(UsePromptLan(link));
    auto w = Window();
    w->show();
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Unwinding Run"));
    auto* start = new QPushButton(QStringLiteral("Start"), &runWindow);
    runWindow.show();
    bool running = false;
    bool unwound = false;
    bool closeAsked = false;
    const RunRegistration run(&runWindow, RunKind::Run, [&running] { return running; }, [&running] { running = false; });
    QObject::connect(start, &QPushButton::clicked, &runWindow, [&] {
        running = true;
        SendCommandNoCheck(0, QStringLiteral("list:mode list"));
        WaitUntil([&running] { return !running; }, 20000);   // the run's own wait: the close comes in here
        WaitUntil([] { return false; }, 500);                // the handler unwinds after the run said it stopped
        SendCommandNoCheck(0, QStringLiteral("list:mode eot"));
        unwound = true;
    });
    link.Source().ClearLog();
    WindowQueue::Click(start);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (closeAsked || !running) return;
        closeAsked = true;
        WindowQueue::Close(w.get());
    });
    closer.start(2);
    ASSERT_TRUE(ServeEventsUntil([&w] { return w->HasShutDown(); }, ScaledMs(20000)));
    closer.stop();
    EXPECT_TRUE(closeAsked);
    EXPECT_TRUE(unwound);
    QStringList lines = LinesThroughTheRelease(link.Source());
    lines = lines.mid(lines.indexOf(QStringLiteral("list:mode list")));   // the window's activation reads before
    EXPECT_EQ(lines, (QStringList{"list:mode list", "list:mode eot", "OUTP?", "*cls", "SYST:LOC"}))
        << lines.join(" | ").toStdString();
    ResetInterfaceObjects();
}

// The relay's Open asks the runs under way to stop and leaves nothing behind: the window's next run is asked by
// the close as any run is, and the close's first call asks every run under way whatever was asked before.
TEST(RunRegistry, TheRelaysStopLeavesNothingForTheClose)
{
    QWidget main;
    QWidget sequencer;
    sequencer.setWindowTitle(QStringLiteral("Sequencer"));
    bool runs = true;
    int stops = 0;
    const RunRegistration run(&sequencer, RunKind::Run, [&runs] { return runs; }, [&stops] { ++stops; });
    RunRegistry::StopForOutputOpened(&main);
    EXPECT_EQ(stops, 1);
    // That run ended and the next began, nothing asking in between.
    RunRegistry::StopRunning();
    EXPECT_EQ(stops, 2);
    RunRegistry::StopRunning();
    EXPECT_EQ(stops, 2);
    RunRegistry::StopRunning(true);
    EXPECT_EQ(stops, 3);
}

TEST(RunRegistry, AsksEachRunOnceWhileItGoesOnAndForgetsARegistrationThatWent)
{
    QWidget a;
    a.setWindowTitle(QStringLiteral("List"));
    bool aRuns = true;
    int aStops = 0;
    RunRegistration kept(&a, RunKind::Run, [&aRuns] { return aRuns; }, [&aStops] { ++aStops; });
    {
        QWidget b;
        b.setWindowTitle(QStringLiteral("Sequence"));
        const RunRegistration other(&b, RunKind::Run, [] { return true; }, [] {});
        EXPECT_EQ(RunRegistry::RunningCaptions(), QStringList({"List", "Sequence"}));
    }
    EXPECT_EQ(RunRegistry::RunningCaptions(), QStringList({"List"}));
    RunRegistry::StopRunning();
    RunRegistry::StopRunning();
    EXPECT_EQ(aStops, 1);   // asked once while it goes on
    aRuns = false;
    EXPECT_TRUE(RunRegistry::RunningCaptions().isEmpty());
    RunRegistry::StopRunning();
    aRuns = true;   // a new run of the same window is asked again
    const RunRegistration moved = std::move(kept);
    RunRegistry::StopRunning();
    EXPECT_EQ(aStops, 2);
    EXPECT_EQ(RunRegistry::RunningCaptions(), QStringList({"List"}));
}
