#include "common/testutil.h"
#include "io/programreset.h"
#include "fakesource/fakelink.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "link/waveformtransfer.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/events/msgbox.h"
#include "waveforms/transfer.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace {

enum class Iface { Pty, Tcp, NiGpib, Sicl };

const char* Name(Iface i)
{
    switch (i) {
    case Iface::Pty: return "pty";
    case Iface::Tcp: return "tcp";
    case Iface::NiGpib: return "NI GPIB";
    case Iface::Sicl: return "SICL";
    }
    return "";
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        BusMonitor::Instance().Reset();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gArbDownloadDelay = 20;
        gAppTitle = "KQ GUI";
        gWaveCount = 6;
        gWaveNames[0] = "SINEWAVE";
        gWaveNames[1] = "SQUARE";
        gWaveNames[2] = "CLIPSINE";
        gWaveNames[3] = "";
        gWaveNames[4] = "123";
        gWaveNames[5] = "OLD";
        gWaveNames[6] = "";
        entries = RegisterListEntries();
        Clock::SetSpeed(20);
        ClearMsgBoxLog();
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = (r.style & 7) == vbYesNo ? answer : vbOK;
            a.text = inputAnswer;
            a.cancelled = inputAnswer.isEmpty();
            return a;
        });
        for (int i = 0; i < kArbPoints; ++i) volts[size_t(i)] = float(peak * std::sin(2 * M_PI * i / 1024));
    }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        ResetInterfaceObjects();
        SetGpibBackend(nullptr);
        Clock::SetSpeed(1);
    }
    bool Use(Iface i)
    {
        switch (i) {
        case Iface::Pty:
            if (!link.UseSerial(1)) return false;
            Comm1().Open();
            return true;
        case Iface::Tcp: return link.UseLan();
        case Iface::NiGpib: link.UseNiGpib(1); return true;
        case Iface::Sicl: link.UseSicl(1); return true;
        }
        return false;
    }
    // The source's lines without the error-queue reads.
    QStringList Traffic()
    {
        QStringList out;
        for (const QString& l : link.Source().Lines()) {
            const QString u = l.trimmed().toUpper();
            if (u != "*ESR?" && !u.startsWith("SYST:ERR")) out << l;
        }
        return out;
    }
    TransferRequest Harmonics()
    {
        TransferRequest r;
        r.kind = WaveWindowKind::Harmonics;
        r.points = volts;
        r.peakVoltage = peak;
        r.entries = &entries;
        r.selected = 0;
        r.status = [this](const QString& t) { statusTexts << t; };
        return r;
    }

    FakeLink link;
    int answer = vbYes;
    QString inputAnswer;
    float peak = 212.13203f;
    ArbPoints volts{};
    QStringList entries;
    QStringList statusTexts;
};

// A window's handler that runs once inside the first wait of the code under test (from the first turn of
// the event loop after it is made), as long as it lives.
class HandlerMeanwhile {
public:
    explicit HandlerMeanwhile(std::function<void()> change) : mChange(std::move(change))
    {
        mTimer.setInterval(1);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            if (mRan) return;
            mRan = true;
            mChange();
        });
        mTimer.start();
    }
    bool Ran() const { return mRan; }

private:
    std::function<void()> mChange;
    QTimer mTimer;
    bool mRan = false;
};

} // namespace

TEST_F(TransferTest, RegisterListShowsUserRegisters)
{
    EXPECT_EQ(entries, (QStringList{">EMPTY<", "123", "OLD", ">EMPTY<"}));
}

TEST_F(TransferTest, ChunkedDownloadIsOneDataCommandOnEveryInterface)
{
    for (Iface i : {Iface::Pty, Iface::Tcp, Iface::NiGpib}) {
        SCOPED_TRACE(Name(i));
        ResetInterfaceObjects();
        link.Source().ClearLog();
        gFirmwareRevNum = 3.0;   // old syntax: the chunked form
        ASSERT_TRUE(Use(i));
        statusTexts.clear();
        entries = RegisterListEntries();
        QString name = "WAVE1";
        const int refills = host().WaveListRefills();
        EXPECT_EQ(TransferWaveform(name, Harmonics()), TransferResult::Done);
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().value(0).prompt);
        const QStringList lines = Traffic();
        ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join('|').left(300));
        EXPECT_EQ(lines[0], "TRAC:DEF WAVE1 ");
        EXPECT_TRUE(lines[1].startsWith("TRAC:DATA WAVE1 ,0.0,0.0061,")) << qPrintable(lines[1].left(60));
        EXPECT_EQ(lines[1].count(','), 1024);
        EXPECT_TRUE(lines[1].contains(",1.0,")) << "the peak arrives normalised";
        EXPECT_TRUE(lines[1].contains(",-1.0,"));
        EXPECT_EQ(link.Source().Value("TRAC:POINTS:WAVE1"), "1024");
        if (i == Iface::NiGpib) {
            QList<FakeGpibCall> sends;
            for (const FakeGpibCall& c : link.Gpib().Calls())
                if (c.name == "Send" && (c.data.startsWith(",") || c.data.startsWith("TRAC:DATA"))) sends << c;
            ASSERT_EQ(sends.size(), 33);
            for (int k = 0; k < 32; ++k) EXPECT_EQ(sends[k].value, 0) << k;
            EXPECT_EQ(sends.last().value, Gpib::NLend);
            EXPECT_TRUE(sends.last().data.endsWith(" "));
        }
        ASSERT_GE(statusTexts.size(), 34);
        EXPECT_EQ(statusTexts.first(), "Downloading harmonic waveform WAVE1 to AC source memory...");
        EXPECT_EQ(statusTexts[1], "Downloaded 0% of data");
        EXPECT_EQ(statusTexts[32], "Downloaded 93% of data");
        EXPECT_EQ(statusTexts.last(), "Harmonic waveform WAVE1 transfered to AC source memory");
        // The selected empty register takes the name; the main window's lists are refilled.
        EXPECT_EQ(entries[0], "WAVE1");
        EXPECT_EQ(gWaveNames[3], "WAVE1");
        EXPECT_EQ(host().WaveListRefills(), refills + 1);
        gWaveNames[3].clear();
        link.Source().SetValue("TRAC:DEFS", "");
    }
}

TEST_F(TransferTest, OneCommandFormOnNewSyntaxAndSicl)
{
    for (Iface i : {Iface::Tcp, Iface::Sicl, Iface::Pty}) {
        SCOPED_TRACE(Name(i));
        ResetInterfaceObjects();
        link.Source().ClearLog();
        gFirmwareRevNum = i == Iface::Sicl ? 3.0 : 4.4;
        ASSERT_TRUE(Use(i));
        QString name = "WAVE2";
        EXPECT_EQ(TransferWaveform(name, Harmonics()), TransferResult::Done);
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().value(0).prompt);
        const QStringList lines = Traffic();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0].trimmed(), "trac:def WAVE2");
        EXPECT_TRUE(lines[1].startsWith("trac:data WAVE2,0.0,"));
        EXPECT_EQ(link.Source().Value("TRAC:POINTS:WAVE2"), "1024");
        link.Source().SetValue("TRAC:DEFS", "");
    }
}

TEST_F(TransferTest, MemoryFullChangesNoListAndSendsNoData)
{
    gFirmwareRevNum = 4.4;
    ASSERT_TRUE(Use(Iface::Tcp));
    link.Source().SetValue("TRAC:LIMIT", "0");
    QString name = "WAVE3";
    const int refills = host().WaveListRefills();
    EXPECT_EQ(TransferWaveform(name, Harmonics()), TransferResult::Failed);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("AC Source waveform memory is full."));
    EXPECT_EQ(Traffic(), QStringList{"trac:def WAVE3"});
    EXPECT_EQ(entries[0], ">EMPTY<");
    EXPECT_EQ(gWaveNames[3], "");
    EXPECT_EQ(host().WaveListRefills(), refills);

    // The library's chunked form reads the queue after the definition and stops the batch.
    gFirmwareRevNum = 3.0;
    link.Source().ClearLog();
    ClearMsgBoxLog();
    ArbPoints points{};
    TempDir dir;
    const QString file = dir.file("LIBWAVE.abw");
    ASSERT_TRUE(WriteAbwFile(file, points));
    bool stopped = false;
    TransferLibraryWaves({file, file}, stopped);
    EXPECT_TRUE(stopped);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("AC Source waveform memory is already full!\r\nDelete waveforms to make room first.\r\n-254"));
    EXPECT_EQ(Traffic(), QStringList{"TRAC:DEF LIBWAVE "});
    QFile::remove(file);
}

TEST_F(TransferTest, SourceErrorAfterChunkedDownloadIsShownAndNamesNothing)
{
    gFirmwareRevNum = 3.0;
    ASSERT_TRUE(Use(Iface::Tcp));
    link.Source().SetValue("TRAC:LIMIT", "0");
    QString name = "WAVE4";
    EXPECT_EQ(TransferWaveform(name, Harmonics()), TransferResult::Failed);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("Waveform download resulted in following error:\r\n-254"));
    EXPECT_EQ(entries[0], ">EMPTY<");
    EXPECT_EQ(gWaveNames[3], "");
}

TEST_F(TransferTest, SimulationSendsNothingAndStillNamesTheEntry)
{
    gInterfaceType = InterfaceSimulation;
    QString name = "";
    inputAnswer = "a_very_long_name_1";
    TransferRequest r = Harmonics();
    r.selected = 3;
    EXPECT_EQ(TransferWaveform(name, r), TransferResult::Done);
    EXPECT_EQ(name, "A_VERY_LONG_");
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_TRUE(MsgBoxLog()[0].isInput);
    EXPECT_EQ(MsgBoxLog()[0].title, "Transfer as...");
    EXPECT_TRUE(MsgBoxLog()[0].defaultText.startsWith("HARM"));
    EXPECT_EQ(MsgBoxLog()[1].prompt, "No Interface to AC Source available!\r\nWaveform transfer cancelled.");
    EXPECT_EQ(entries[3], "A_VERY_LONG_");
    EXPECT_EQ(gWaveNames[6], "A_VERY_LONG_");
    EXPECT_TRUE(link.Source().Lines().isEmpty());

    // A name beginning with a digit is refused; "LASTSAVE" asks again; Cancel ends the handler.
    ClearMsgBoxLog();
    name = "LASTSAVE";
    inputAnswer = "9LIVES";
    EXPECT_EQ(TransferWaveform(name, r), TransferResult::Cancelled);
    EXPECT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(name, "9LIVES");
    name = "";
    inputAnswer = "";
    EXPECT_EQ(TransferWaveform(name, r), TransferResult::Cancelled);
    // Under the selected entry's own name nothing changes.
    name = "OLD";
    r.selected = 0;
    EXPECT_EQ(TransferWaveform(name, r), TransferResult::Done);
    EXPECT_EQ(entries[0], ">EMPTY<");
}

TEST_F(TransferTest, DeleteQuotesNumericNamesAndEmptiesTheEntry)
{
    gFirmwareRevNum = 4.4;
    ASSERT_TRUE(Use(Iface::Tcp));
    link.Source().SetValue("TRAC:DEFS", "123,OLD");
    link.Source().SetValue("CAT", "\"SINEWAVE,123,OLD\"");
    QString name = "123";
    const int refills = host().WaveListRefills();
    EXPECT_EQ(DeleteSelectedRegister(WaveWindowKind::Harmonics, entries, 1, name), DeleteResult::Done);
    EXPECT_EQ(Traffic(), QStringList{"TRAC:DEL '123'"});
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "Are you sure you want to delete 123\r\nfrom AC Source memory?");
    EXPECT_EQ(entries[1], ">EMPTY<");
    EXPECT_EQ(gWaveNames[4], "");
    EXPECT_EQ(name, "123");   // the harmonics window keeps its name
    EXPECT_EQ(link.Source().Value("CAT"), "\"SINEWAVE,OLD\"");
    EXPECT_EQ(host().WaveListRefills(), refills + 1);

    // An empty entry asks nothing and sends nothing.
    link.Source().ClearLog();
    ClearMsgBoxLog();
    EXPECT_EQ(DeleteSelectedRegister(WaveWindowKind::Harmonics, entries, 0, name), DeleteResult::Nothing);
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    // No: nothing sent.
    answer = vbNo;
    EXPECT_EQ(DeleteSelectedRegister(WaveWindowKind::Arbitrary, entries, 2, name), DeleteResult::Cancelled);
    EXPECT_TRUE(Traffic().isEmpty());
    // The arbitrary window's name is emptied.
    answer = vbYes;
    EXPECT_EQ(DeleteSelectedRegister(WaveWindowKind::Arbitrary, entries, 2, name), DeleteResult::Done);
    EXPECT_EQ(name, "");
    // A register the source does not know: the source's error keeps the list.
    entries[2] = "GHOST";
    ClearMsgBoxLog();
    EXPECT_EQ(DeleteSelectedRegister(WaveWindowKind::Arbitrary, entries, 2, name), DeleteResult::Failed);
    EXPECT_EQ(MsgBoxLog().last().prompt, "Delete operation requested failed");
    EXPECT_EQ(entries[2], "GHOST");
}

TEST_F(TransferTest, DeleteAllReachesEveryUnitOfAMultiUnitSystem)
{
    FakeSource second, third;
    link.UseNiGpib(1);
    link.AttachUnit(2, &second);
    link.AttachUnit(3, &third);
    gModelIndex = 17;
    gFirmwareRevNum = 4.4;
    QStringList status;
    DeleteAllSourceWaves([&](const QString& t) { status << t; });
    for (FakeSource* s : {&link.Source(), &second, &third}) EXPECT_TRUE(s->Lines().contains("trac:del:all"));
    EXPECT_EQ(status, (QStringList{"Deleting all waveforms from AC source memory...",
                                   "Left Mouse button zooms, right click for popup menu..."}));
    EXPECT_EQ(gWaveNames[5], "OLD");
    // Anything but Yes sends nothing.
    answer = vbNo;
    link.Source().ClearLog();
    DeleteAllSourceWaves();
    EXPECT_TRUE(link.Source().Lines().isEmpty());
}

TEST_F(TransferTest, ProtectionSwitchSetsTheFlagAndTellsTheSource)
{
    ASSERT_TRUE(Use(Iface::Tcp));
    SetWaveformProtection(true);
    EXPECT_TRUE(gArbRestriction);
    ASSERT_TRUE(link.Source().WaitForLines(1));
    EXPECT_EQ(link.Source().Value("TRAC:PROT"), "OFF");
    SetWaveformProtection(false);
    ASSERT_TRUE(link.Source().WaitForLines(2));
    EXPECT_FALSE(gArbRestriction);
    EXPECT_EQ(link.Source().Lines(), (QStringList{"trac:lim off", "trac:lim on"}));
    EXPECT_EQ(link.Source().Value("TRAC:PROT"), "ON");
}

TEST_F(TransferTest, NothingGetsInsideTheDataCommandAndASecondTransferIsRefused)
{
    gFirmwareRevNum = 3.0;
    ASSERT_TRUE(Use(Iface::Tcp));
    link.Source().SetLenient(true);
    QList<TransferResult> second;
    QList<DeleteResult> deletes;
    QTimer poll;
    poll.setInterval(1);
    bool sent = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!WaveformOperationInProgress()) return;
        // Another window's command, once: it is queued while the data command holds the exchange (a
        // command every millisecond would keep the queue from ever running dry).
        if (!sent) SendCommandNoCheck(0, "volt 10");
        sent = true;
        QString other = "OTHER";
        second << TransferWaveform(other, Harmonics());
        deletes << DeleteSelectedRegister(WaveWindowKind::Harmonics, entries, 1, other);
    });
    poll.start();
    QString name = "WAVE5";
    EXPECT_EQ(TransferWaveform(name, Harmonics()), TransferResult::Done);
    poll.stop();
    ASSERT_FALSE(second.isEmpty());
    for (TransferResult r : second) EXPECT_EQ(r, TransferResult::Refused);
    for (DeleteResult r : deletes) EXPECT_EQ(r, DeleteResult::Refused);
    EXPECT_EQ(link.Source().Value("TRAC:POINTS:WAVE5"), "1024");
    // Commands of other windows may come before or after the data command, never inside it.
    int dataLines = 0;
    for (const QString& l : Traffic()) {
        if (!l.startsWith("TRAC:DATA")) continue;
        ++dataLines;
        EXPECT_EQ(l.count(','), 1024);
        EXPECT_FALSE(l.contains("volt")) << qPrintable(l.left(80));
    }
    EXPECT_EQ(dataLines, 1);
    EXPECT_TRUE(Traffic().contains("volt 10"));
}

// A source that stops answering after the definition, or closes the connection there: no data goes
// after it, the waveform is not listed, and one message names the lost reply.
TEST_F(TransferTest, SilentOrClosedAfterTheDefinitionSendsNoDataAndListsNothing)
{
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "silent");
        ResetInterfaceObjects();
        link.Source().ClearLog();
        gFirmwareRevNum = 4.4f;
        ASSERT_TRUE(Use(Iface::Tcp));
        FakeFaults f;
        (close ? f.closeAt : f.silentAt) = QStringLiteral("trac:def");
        link.Source().SetFaults(f);
        ClearMsgBoxLog();
        entries = RegisterListEntries();
        const int refills = host().WaveListRefills();
        TransferRequest request = Harmonics();
        request.kind = WaveWindowKind::Arbitrary;
        QString name = "WAVE5";
        EXPECT_EQ(TransferWaveform(name, request), TransferResult::Failed);
        DoEvents();
        EXPECT_EQ(Traffic(), QStringList{"trac:def WAVE5"});
        EXPECT_EQ(entries[0], ">EMPTY<");
        EXPECT_EQ(gWaveNames[3], "");
        EXPECT_EQ(host().WaveListRefills(), refills);
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(close ? "ERROR: the connection to the source was closed (the program's check)"
                                                            : "ERROR: the source did not answer the program's check"))
            << MsgBoxLog()[0].prompt.toStdString();
        EXPECT_TRUE(MsgBoxLog()[0].prompt.endsWith(": WAVE5"));
    }
}

TEST(RegisterName, OnlyLettersDigitsAndUnderscoreAfterALetter)
{
    for (const char* good : {"A", "WAVE1", "ABCDEFGHIJKL", "Mix_3rd", "Z9_"}) EXPECT_TRUE(IsRegisterName(good)) << good;
    for (const char* bad : {"", "ABCDEFGHIJKLM", "1WAVE", "_A", "A;OUTP ON", "A B", "A'", "A\"", "A,B", "A\nB", "ÄB", "AÖ"})
        EXPECT_FALSE(IsRegisterName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(IsCatalogName("123"));
    EXPECT_FALSE(IsCatalogName("12;3"));
}

// A name from a file's name goes nowhere near the source unless it is a register name: the library's
// batch and the windows' transfer both refuse it with the warning, and nothing is sent.
TEST_F(TransferTest, AFileNameCarryingACommandIsRefusedAndNothingIsSent)
{
    ASSERT_TRUE(Use(Iface::Tcp));
    TempDir dir;
    const QString path = dir.file("A;OUTP ON.abw");
    QByteArray abw = "\"A\"\r\n\"1024\"\r\n";
    for (int i = 0; i < kArbPoints; ++i) abw += QByteArray::number(i) + ",0.5\r\n";
    ASSERT_TRUE(WriteText(path, QString::fromLatin1(abw)));
    link.Source().ClearLog();
    const QString warning = "First character of waveform name must be alpha character A-Z\r\nTransfer of A;OUTP ON cancelled.";

    bool stopped = false;
    TransferLibraryWaves({path}, stopped, [](const QString&) {});
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, warning);
    EXPECT_EQ(MsgBoxLog()[0].style & 0x70, vbExclamation);

    QString name = "A;OUTP ON";
    EXPECT_EQ(TransferWaveform(name, Harmonics()), TransferResult::Cancelled);
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(MsgBoxLog()[1].prompt, warning);
    EXPECT_FALSE(DownloadArbWaveform(name, kArbPoints - 1, volts));

    DoEvents();
    EXPECT_TRUE(link.Source().Lines().isEmpty()) << qPrintable(link.Source().Lines().join('|'));
    EXPECT_TRUE(link.Source().Value("TRAC:DEFS").isEmpty());
}

// The transfer yields between its steps, where the window's handlers run: one that picks another register
// (the name), rewrites the waveform, and reads the register list again meanwhile changes nothing of what
// goes out. The source gets the name checked and the waveform as they were asked for; the entry the list
// now holds in the selected place is not renamed. A delete whose list was read again empties no other entry.
TEST_F(TransferTest, WhatAHandlerChangesDuringTheTransferIsNotWhatItSends)
{
    ASSERT_TRUE(Use(Iface::Tcp));
    for (const bool chunked : {true, false}) {
        SCOPED_TRACE(chunked ? "chunked download" : "one-command download");
        gFirmwareRevNum = chunked ? 3.0f : 4.4f;
        link.Source().ClearLog();
        entries = RegisterListEntries();
        QString name = QStringLiteral("WAVE1");
        const HandlerMeanwhile meanwhile([&] {
            name = QStringLiteral("BAD;NAME");
            volts.fill(0.0f);
            entries = QStringList{QStringLiteral("OTHER")};
        });
        EXPECT_EQ(TransferWaveform(name, Harmonics()), TransferResult::Done);
        ASSERT_TRUE(meanwhile.Ran());
        const QStringList lines = Traffic();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_FALSE(lines.join(u'|').contains(QStringLiteral("BAD"))) << qPrintable(lines.join(u'|').left(300));
        const QString data = lines.filter(QStringLiteral("WAVE1")).join(u'|');
        EXPECT_TRUE(data.contains(QStringLiteral(",1.0,"))) << "the waveform as asked for: " << qPrintable(data.left(120));
        EXPECT_EQ(entries, QStringList{QStringLiteral("OTHER")});
        for (int i = 0; i < kArbPoints; ++i) volts[size_t(i)] = float(peak * std::sin(2 * M_PI * i / 1024));
        gWaveNames[3].clear();
        link.Source().SetValue("TRAC:DEFS", "");
    }

    // A delete: the list read again during the exchange to a shorter one keeps what it holds.
    link.Source().SetValue("TRAC:DEFS", "123,OLD");
    entries = RegisterListEntries();
    QString name;
    QTimer meanwhile;
    meanwhile.setInterval(1);
    QObject::connect(&meanwhile, &QTimer::timeout, [&] { entries = QStringList{QStringLiteral("OTHER")}; });
    meanwhile.start();
    EXPECT_EQ(DeleteSelectedRegister(WaveWindowKind::Arbitrary, entries, 2, name), DeleteResult::Done);
    meanwhile.stop();
    EXPECT_EQ(entries, QStringList{QStringLiteral("OTHER")});
}

// A handler that reads the catalogue again during the exchange moves the names: the register that now
// stands in the selected place keeps its name, after a transfer and after a delete.
TEST_F(TransferTest, ACatalogueReadDuringTheExchangeKeepsTheNamesItHolds)
{
    ASSERT_TRUE(Use(Iface::Tcp));
    gFirmwareRevNum = 4.4f;
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "transfer");
        const int selected = deleting ? 2 : 0;   // "OLD", or the empty register
        link.Source().SetValue("TRAC:DEFS", deleting ? "123,OLD" : "");
        entries = RegisterListEntries();
        const HandlerMeanwhile meanwhile([selected] { gWaveNames[size_t(selected + 3)] = QStringLiteral("MOVED"); });
        QString name = QStringLiteral("WAVE1");
        if (deleting) EXPECT_EQ(DeleteSelectedRegister(WaveWindowKind::Arbitrary, entries, selected, name), DeleteResult::Done);
        else EXPECT_EQ(TransferWaveform(name, Harmonics()), TransferResult::Done);
        ASSERT_TRUE(meanwhile.Ran());
        EXPECT_EQ(gWaveNames[size_t(selected + 3)], "MOVED");
        // The window's list, not read again here, shows the register deleted as empty, and names no register
        // whose place in the catalogue it cannot vouch for.
        EXPECT_EQ(entries[selected], ">EMPTY<");
    }
}

// A library file that does not read whole is named and skipped: nothing of it goes out, the shared buffer
// keeps its points, and the batch goes on with the next file.
TEST_F(TransferTest, ALibraryFileThatDoesNotReadIsNamedAndSkipped)
{
    ASSERT_TRUE(Use(Iface::Tcp));
    gFirmwareRevNum = 4.4f;
    TempDir dir;
    const QString bad = dir.file("BROKEN.abw");
    ASSERT_TRUE(WriteText(bad, QStringLiteral("\"A\"\r\n\"1024\"\r\n0,0.5\r\n1,x\r\n")));
    ArbPoints good{};
    good.fill(0.25f);
    const QString fine = dir.file("FINE.abw");
    ASSERT_TRUE(WriteAbwFile(fine, good));
    gArbWave.fill(0.75f);
    link.Source().ClearLog();
    bool stopped = false;
    TransferLibraryWaves({bad, fine}, stopped, [](const QString&) {});
    EXPECT_FALSE(stopped);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "BROKEN: Type mismatch");
    const QString traffic = Traffic().join(u'|');
    EXPECT_FALSE(traffic.contains("BROKEN")) << qPrintable(traffic.left(200));
    EXPECT_TRUE(traffic.contains("trac:data FINE,0.25,")) << qPrintable(traffic.left(200));
    EXPECT_EQ(gArbWave, good);
}
