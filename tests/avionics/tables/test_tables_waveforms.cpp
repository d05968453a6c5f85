// The user waveforms of a test library: the list, the catalogue test, the file read from zeros, and one
// data command of 1024 values on every interface and syntax.
#include "avionics/tables/tables_waveforms.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QDir>
#include <cmath>
#include "shell/programfiles.h"

namespace {

enum class Iface { Pty, Tcp, NiGpib, Sicl };

// SetUp leaves a catalogue and a list that partly overlap, so a plain Download() has two names to
// send. The tests vary the list, the files or the catalogue from there and judge the result by the
// source's log, the prompts and the status texts.
class TablesWaveforms : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        QDir(program.path()).mkpath(QStringLiteral("MS704_RevA"));
        // Slots 1 and 2 stay empty, so WAVE1 sits behind a gap. The list spells it "wave1", which
        // makes a match depend on ignoring case.
        gWaveNames = {};
        gWaveNames[0] = QStringLiteral("SINE");
        gWaveNames[3] = QStringLiteral("WAVE1");
        gWaveCount = 4;
        List({"wave1", "WAVE2", "WAVE3"});
        for (const char* name : {"wave1", "WAVE2", "WAVE3"}) Abw(QLatin1String(name), 1024, 0.5);
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        TablesWindowRig::TearDown();
    }
    QString Folder() const { return program.path() + QStringLiteral("/MS704_RevA/"); }
    void List(const QStringList& names) { WriteLines(Folder() + QStringLiteral("MS704A_WaveformList.txt"), names); }
    // Writes one header line and then an "index,value" row per sample, so 1024 samples give 1025
    // lines. QString::arg writes the number with a decimal point whatever the locale: 0.5 becomes
    // "0,0.5" in the first row.
    void Abw(const QString& name, int samples, double value)
    {
        QStringList lines{QStringLiteral("\"x\",\" \"")};
        for (int i = 0; i < samples; ++i) lines << QStringLiteral("%1,%2").arg(i).arg(value);
        WriteLines(Folder() + name + QStringLiteral(".abw"), lines);
    }
    // Only the serial and LAN cases can report a failure; the two GPIB cases return true as soon
    // as the link is switched. The serial port must also be opened here, after the link has been
    // set up for it.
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
    int Download()
    {
        return DownloadListedWaveforms(Ms704Profile(), program.path(), QStringLiteral("/MS704_RevA/"), 0,
                                       [this](const QString& t) { status << t; });
    }
    QStringList DataLines() { return Lines(0).filter(QStringLiteral("trac:data"), Qt::CaseInsensitive); }

    // Download() appends to this and never empties it, so a test that downloads repeatedly has to
    // clear it between runs.
    QStringList status;
};

} // namespace

TEST_F(TablesWaveforms, OneDataCommandOfAllSamplesOnEveryInterfaceAndSyntax)
{
    for (Iface i : {Iface::Pty, Iface::Tcp, Iface::NiGpib, Iface::Sicl}) {
        for (bool newSyntax : {false, true}) {
            SCOPED_TRACE(int(i));
            SCOPED_TRACE(newSyntax);
            // Each of the eight runs starts from fresh interface objects, so none inherits the
            // connection of the interface before it.
            ResetInterfaceObjects();
            ASSERT_TRUE(Use(i));
            gFirmwareRevNum = newSyntax ? 4.4f : 3.0f;
            link.Source().ClearLog();
            status.clear();
            EXPECT_EQ(Download(), 2);   // wave1 is in the catalogue as WAVE1
            // The bytes travel in real time: the last data command may still be on its way.
            WaitUntil([this] { return DataLines().size() >= 2; }, 60000);
            const QStringList data = DataLines();
            // An assertion rather than an expectation, because data[0] is indexed below.
            ASSERT_EQ(data.size(), 2) << qPrintable(Lines(0).join(QLatin1Char('|')).left(400));
            for (const QString& line : data) {
                // One comma follows the name and 1023 separate the values, so 1024 commas mean
                // that all samples went out in a single command.
                EXPECT_EQ(line.count(QLatin1Char(',')), 1024);
                EXPECT_TRUE(line.endsWith(QLatin1String(",0.5")));
            }
            EXPECT_TRUE(data[0].contains(QLatin1String("WAVE2")));
            EXPECT_EQ(status, (QStringList{"Downloading WAVE2waveform data.", "", "Downloading WAVE3waveform data.", ""}));
        }
    }
}

TEST_F(TablesWaveforms, MemoryFullAndMissingFilesGoOnWithTheNextName)
{
    link.UseNiGpib(1);
    gFirmwareRevNum = 3.0f;
    FakeFaults faults;
    // Three names meet three outcomes: WAVE2 is refused at its definition, WAVE3 has no file, and
    // WAVE4 succeeds. Hence a result of 1, two prompts in list order, and a single data command.
    faults.errorAfter = QStringLiteral("TRAC:DEF WAVE2");
    faults.errorCode = -254;
    faults.errorText = QStringLiteral("Waveform memory full");
    link.Source().SetFaults(faults);
    QFile::remove(Folder() + QStringLiteral("WAVE3.abw"));
    List({"WAVE2", "WAVE3", "WAVE4"});
    Abw(QStringLiteral("WAVE4"), 1024, 0.25);
    link.Source().ClearLog();
    EXPECT_EQ(Download(), 1);
    const QStringList prompts = Prompts();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_TRUE(prompts[0].startsWith(QLatin1String("AC Source waveform memory is full. Please\r\nfree up custom waveform registers.\r\n")));
    EXPECT_TRUE(prompts[0].contains(QLatin1String("-254")));
    EXPECT_TRUE(prompts[1].contains(QLatin1String("\r\nThe required arbitrary waveform file \r\n")));
    EXPECT_TRUE(prompts[1].endsWith(QLatin1String("WAVE3.abw\r\ncould not be found. Test will be aborted.")));
    EXPECT_TRUE(status.contains(QStringLiteral("WAVE2 download failed.")));
    EXPECT_EQ(DataLines().size(), 1);
    EXPECT_TRUE(DataLines()[0].contains(QLatin1String("WAVE4")));
}

TEST_F(TablesWaveforms, AShortFileStartsFromZeros)
{
    ArbPoints buffer{};
    ASSERT_TRUE(ReadWaveformFile(Folder() + QStringLiteral("WAVE2.abw"), buffer));
    EXPECT_FLOAT_EQ(buffer[1023], 0.5f);
    Abw(QStringLiteral("SHORT"), 2, 1);
    // The buffer still holds 0.5 in all 1024 places from WAVE2. Zeros from index 2 onwards
    // therefore show that the reader clears it before filling in the two samples.
    ASSERT_TRUE(ReadWaveformFile(Folder() + QStringLiteral("SHORT.abw"), buffer));
    EXPECT_FLOAT_EQ(buffer[1], 1.0f);
    EXPECT_FLOAT_EQ(buffer[2], 0.0f);
    EXPECT_FLOAT_EQ(buffer[1023], 0.0f);
}

TEST_F(TablesWaveforms, SetupResendsTheVoltagesOnlyAfterADownload)
{
    Connect();
    auto w = Open();
    const QStringList lines = Lines(0);
    // Finds the second data command, the last of the download, so that the four lines after it can
    // be compared. With fewer than two, value(1) yields an empty string and the assertion below
    // stops the test.
    const qsizetype data = lines.indexOf(lines.filter(QStringLiteral("trac:data")).value(1));
    ASSERT_GT(data, 0);
    EXPECT_EQ(lines.mid(data + 1, 4), (QStringList{"inst:coup none", "inst:nsel 1;:volt:ac 115.0", "inst:nsel 2;:volt:ac 115.0",
                                                   "inst:nsel 3;:volt:ac 115.0"}));
    // nothing to download: no voltage command
    gWaveNames[4] = QStringLiteral("WAVE2");
    // Slots 4 and 5 now complete the catalogue: every listed name is present, so the second
    // opening must send neither a waveform definition nor data, and no voltages.
    gWaveNames[5] = QStringLiteral("WAVE3");
    link.Source().ClearLog();
    auto again = Open();
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("volt:ac")).isEmpty());
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("trac:")).isEmpty());
}

// Uses no fixture: it reads the lists and waveforms in the real program folder, for revisions 0 up
// to and including the highest.
TEST(TablesWaveformData, EveryRevisionListsReadableWaveforms)
{
    const TableProfile& p = Ms704Profile();
    for (int rev = 0; rev <= p.highestRevision; ++rev) {
        const QString folder = QStringLiteral("/") + FixedRevisionItems(p)[rev] + QStringLiteral("/");
        QFile list(WaveformListPath(p, ProgramFolder(), folder, rev));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << qPrintable(list.fileName());
        const QStringList names = ParseUserLibraryList(list.readAll());
        EXPECT_EQ(names, QStringList{"DIST5"});
        for (const QString& name : names) {
            ArbPoints points{};
            ASSERT_TRUE(ReadWaveformFile(WaveformFilePath(ProgramFolder(), folder, name), points)) << qPrintable(name);
            float peak = 0;
            // The absolute value lets a negative peak count too: samples from -1.0 to 0.8 give a
            // peak of 1.0.
            for (float v : points) peak = std::max(peak, std::fabs(v));
            EXPECT_NEAR(peak, 1.0f, 1e-6f);
        }
    }
}
