// The measurement data file: a pass written and read back byte for byte, the number texts, single-phase
// and DC, the missing and the damaged file, a failed pass and a changed report folder.
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_do160.h"
#include "avionics/tables/tables_report.h"
#include "fakesource/sampleblock.h"
#include "measrig.h"
#include "measure/wave_logic.h"
#include "platform/events/msgbox.h"
#include "common/timescale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>

namespace {

class TableDataFile : public MeasPassFixture {};

MeasRecord FilledRecord()
{
    MeasRecord r;
    MeasPanel& p = r.panel;
    p.freqMeas = QStringLiteral("400.0 Hz");
    p.vaTotal = QStringLiteral("3000.0");
    p.powerLev = {QStringLiteral("1000.0"), QStringLiteral("1100,5"), QStringLiteral("900.0"), QStringLiteral("6.67 %")};
    p.cDistLimit = QStringLiteral("12.0");
    p.cDistResult = QStringLiteral("Pass");
    for (int i = 0; i < 3; ++i) {
        p.voltRms[size_t(i)] = QStringLiteral("115.0%1").arg(i);
        p.currRms[size_t(i)] = QStringLiteral("8.70%1").arg(i);
        p.inrush[size_t(i)] = QStringLiteral("12.50");
        p.powerFactor[size_t(i)] = QStringLiteral("0.98%1").arg(i);
        p.currDistortion[size_t(i)] = QStringLiteral("3.40");
        p.voltDistortion[size_t(i)] = QStringLiteral("1.20");
    }
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-425.0f, 425.0f);
    for (int ph = 0; ph < 3; ++ph) {
        for (float& v : r.wave[size_t(ph)]) v = d(gen);
        for (float& v : r.harm[size_t(ph)]) v = d(gen) / 1000.0f;
    }
    r.wave[0][0] = 1e-30f;
    r.wave[0][1] = -0.0f;
    r.wave[0][2] = 3.4e38f;
    return r;
}

} // namespace

TEST_F(TableDataFile, APassWrittenAndReadBackByteForByte)
{
    const MeasRecord r = FilledRecord();
    const QByteArray text = MeasDataFileText(r, Ms704MeasProfile());
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 21);   // 20 lines, each ended by CR LF
    EXPECT_EQ(text.count("\r\n"), 20);
    EXPECT_EQ(lines[2], QByteArray("\"Phase A Scalar Data\"\r"));
    EXPECT_EQ(lines[7], QByteArray("\"115.02\",\"8.702\",\"900.0\",\"12.50\",\"0.982\",\"3.40\",\"1.20\"\r"));
    EXPECT_EQ(lines[8], QByteArray("\"Phase A Waveform Data\"\r"));
    EXPECT_EQ(lines[9].count(',') + 1, 8192);
    EXPECT_EQ(lines[18], QByteArray("\"Phase C Current Spectrum Data\"\r"));
    EXPECT_EQ(lines[19].count(',') + 1, 51);

    QString error;
    const std::optional<MeasDataFile> file = ReadMeasDataFile(text, Ms704MeasProfile(), &error);
    ASSERT_TRUE(file) << qPrintable(error);
    MeasRecord back;
    ApplyMeasDataFile(back, *file, false, true);
    EXPECT_EQ(MeasDataFileText(back, Ms704MeasProfile()), text);
    EXPECT_EQ(back.panel.powerLev[1], QStringLiteral("1100,5"));
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(std::memcmp(&back.wave[1][size_t(i)], &r.wave[1][size_t(i)], 4), 0) << i;
}

// Values not taken are empty items in their places: a phase whose harmonics did not come, the waveform
// samples a pass did not capture, one value amid others. Read back they are not taken, and written again
// the file is the same; the numbers around them keep their places. Zeros are values: a file of an earlier
// version holding zeros where nothing was read gives zeros back.
TEST_F(TableDataFile, ValuesNotTakenAreEmptyItemsAndReadBackSo)
{
    for (const MeasProfile* m : {&Ms704MeasProfile(), &Do160MeasProfile()}) {
        SCOPED_TRACE(m->dataFilePrefix);
        const int values = std::clamp(m->harmonicOrders, 1, kHarmonicValues - 1) + 1;
        MeasRecord r = FilledRecord();
        for (int p = 0; p < 3; ++p)
            for (int k = 0; k < kHarmonicValues; ++k) r.voltHarm[size_t(p)][size_t(k)] = float(k) / 8.0f;
        ForgetReadings(r);
        r.wave[0] = FilledRecord().wave[0];
        r.harm[0] = FilledRecord().harm[0];
        r.harm[0][7] = kValueNotTaken;          // one order not in the reply
        std::fill_n(r.wave[2].begin(), 512, 2.5f);   // a capture of 256 samples; the rest not taken
        const QByteArray text = MeasDataFileText(r, *m);
        const QList<QByteArray> lines = text.split('\n');
        const QByteArray none = QByteArray(values - 1, ',') + '\r';
        EXPECT_EQ(lines[11], QByteArray(kWaveGraphValues - 1, ',') + '\r');   // phase B's waveform
        EXPECT_TRUE(lines[13].startsWith("2.5,2.5,"));
        EXPECT_TRUE(lines[13].endsWith("2.5" + QByteArray(kWaveGraphValues - 512, ',') + '\r'));
        EXPECT_EQ(lines[15].count(','), values - 1);
        EXPECT_TRUE(lines[15].contains(",,"));
        EXPECT_EQ(lines.count(none), m->harmonicKinds == HarmonicKinds::CurrentAndVoltage ? 5 : 2);

        QString error;
        const std::optional<MeasDataFile> file = ReadMeasDataFile(text, *m, &error);
        ASSERT_TRUE(file) << qPrintable(error);
        MeasRecord back;
        ApplyMeasDataFile(back, *file, false, true);
        EXPECT_EQ(MeasDataFileText(back, *m), text);
        EXPECT_TRUE(SameRecordValues(back.wave[2], r.wave[2]));
        EXPECT_TRUE(std::isnan(back.wave[1][0]));
        EXPECT_TRUE(std::isnan(back.harm[0][7]));
        EXPECT_EQ(back.harm[0][8], r.harm[0][8]);
        EXPECT_TRUE(std::all_of(back.harm[1].begin(), back.harm[1].end(), [](float v) { return std::isnan(v); }));
    }
    // An earlier file: every value a number, zeros where a pass read nothing.
    MeasRecord zeros = FilledRecord();
    std::fill(zeros.harm[1].begin(), zeros.harm[1].end(), 0.0f);
    const std::optional<MeasDataFile> file = ReadMeasDataFile(MeasDataFileText(zeros, Ms704MeasProfile()), Ms704MeasProfile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(SameRecordValues(file->harm[1], std::vector<float>(kHarmonicValues, 0.0f)));
    // A quoted item where a number stands is still no number.
    QByteArray quoted = MeasDataFileText(zeros, Ms704MeasProfile());
    quoted.replace("\"Phase B Current Spectrum Data\"\r\n0,", "\"Phase B Current Spectrum Data\"\r\n\"\",");
    EXPECT_FALSE(ReadMeasDataFile(quoted, Ms704MeasProfile()));
}

TEST_F(TableDataFile, NumbersAreTheShortestTextThatReadsBack)
{
    EXPECT_EQ(SingleText(0.1f), QByteArray("0.1"));
    EXPECT_EQ(SingleText(-425.0f), QByteArray("-425"));
    EXPECT_EQ(SingleText(1e-5f), QByteArray("1e-05"));
    EXPECT_EQ(SingleText(115.01f), QByteArray("115.01"));
    GermanLocale german;
    EXPECT_EQ(SingleText(2.5f), QByteArray("2.5"));
}

TEST_F(TableDataFile, DamagedFilesChangeNothing)
{
    const QByteArray text = MeasDataFileText(FilledRecord(), Ms704MeasProfile());
    QByteArray cut = text.left(text.size() - 40);
    QByteArray word = text;
    word.replace(word.indexOf("\"Phase B Waveform Data\"\r\n") + 25, 1, "x");
    QString error;
    EXPECT_FALSE(ReadMeasDataFile(cut, Ms704MeasProfile(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadMeasDataFile(word, Ms704MeasProfile(), &error));
    EXPECT_FALSE(ReadMeasDataFile(QByteArray(), Ms704MeasProfile(), &error));

    ASSERT_TRUE(WriteBytes(DataFile(2), cut));
    engine->Record().panel.vaTotal = QStringLiteral("kept");
    EXPECT_FALSE(engine->LoadMeasDataFile(2));
    EXPECT_EQ(engine->Record().panel.vaTotal, QStringLiteral("kept"));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("File MeasData_MS704_400_Hz.txt could not be read")));
}

// A file is read as far as its layout goes: the items after the layout's last one are never split, so a
// file of a million more lines costs what the file the program writes costs; a file of nothing but "1" lines
// reads its layout's worth of them. A file that ends early says after how many items.
TEST_F(TableDataFile, ReadsAsFarAsTheLayoutGoesAndNoFurther)
{
    for (const MeasProfile* m : {&Ms704MeasProfile(), &Do160MeasProfile()}) {
        const bool voltage = m->harmonicKinds == HarmonicKinds::CurrentAndVoltage;
        const int spectrum = std::clamp(m->harmonicOrders, 1, kHarmonicValues - 1) + 1;
        const qsizetype layout = 5 + 5 + 3 * 8 + 3 * (1 + kWaveGraphValues) + 3 * (1 + spectrum) * (voltage ? 2 : 1);
        const QByteArray text = MeasDataFileText(FilledRecord(), *m);
        QByteArray more = text;
        for (int i = 0; i < 1000000; ++i) more += "1,x\r\n";
        for (const QByteArray& bytes : {text, more}) {
            qsizetype split = 0;
            QString error;
            const std::optional<MeasDataFile> file = ReadMeasDataFile(bytes, *m, &error, nullptr, &split);
            ASSERT_TRUE(file) << qPrintable(error);
            EXPECT_EQ(split, layout);
            EXPECT_EQ(file->wave[2][8191], FilledRecord().wave[2][8191]);
        }
        QByteArray ones;
        for (qsizetype i = 0; i < 4 * layout; ++i) ones += "1\n";
        qsizetype split = 0;
        ASSERT_TRUE(ReadMeasDataFile(ones, *m, nullptr, nullptr, &split));
        EXPECT_EQ(split, layout);
        QString error;
        EXPECT_FALSE(ReadMeasDataFile(ones.left(2 * (layout - 1)), *m, &error, nullptr, &split));
        EXPECT_EQ(error, QStringLiteral("the file ends after %1 items").arg(layout - 1));
        EXPECT_EQ(split, layout - 1);
    }
}

TEST_F(TableDataFile, MissingFileAndChangedReportFolder)
{
    EXPECT_FALSE(engine->LoadMeasDataFile(5));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("File MeasData_MS704_520_Hz.txt not found.\r\n"
                                                     "Run test or acquire measurement data\r\n"
                                                     "before attempting to load file.\r\nOperation aborted."));
    ASSERT_TRUE(engine->AcquireMeasData(1));
    ASSERT_TRUE(QFile::exists(DataFile(2)));
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Other")));
    gReportFolder = program.file(QStringLiteral("Other"));
    EXPECT_FALSE(engine->LoadMeasDataFile(2));
    EXPECT_TRUE(MsgBoxLog().last().prompt.startsWith(QStringLiteral("File MeasData_MS704_400_Hz.txt not found.")));
}

// The data file's name is the program's own: a link planted there is replaced, never written through.
// A FIFO put in its place is not read (it would block the window): the report leaves its block out.
TEST_F(TableDataFile, ALinkAtTheNameIsReplacedAndAFifoThereIsNotRead)
{
    const QString victim = program.file(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(QFile::link(QStringLiteral("../victim/planted.txt"), DataFile(2)));
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_FALSE(QFileInfo(DataFile(2)).isSymLink());
    EXPECT_TRUE(QFileInfo(DataFile(2)).isFile());
    EXPECT_TRUE(QDir(victim).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    ASSERT_TRUE(QFile::remove(DataFile(2)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(DataFile(2)).constData(), 0600), 0);
    ReportSnapshot s;
    s.powerGroup = 2;   // SVF: the blocks are read back from their files
    QElapsedTimer took;
    took.start();
    TakeReportMeasurements(s, Ms704Profile(), *engine, 2);
    EXPECT_LT(took.elapsed(), ScaledMs(1000));
    EXPECT_FALSE(s.blocks.contains(2));
    EXPECT_FALSE(s.selectedHasData);
    EXPECT_FALSE(engine->LoadMeasDataFile(2));
}

TEST_F(TableDataFile, SinglePhaseWritesEveryPhaseAndDcReadingKeepsPowerFactors)
{
    gOutputOn = 1;
    gPhase[0].Voltage = 115;
    gPhase[0].CurrLimit = 2;
    gPhaseMode = 0;
    MeasPanel& p = engine->Record().panel;
    p.voltRms[2] = QStringLiteral("C before");
    ASSERT_TRUE(engine->AcquireMeasData(0));
    const QByteArray text = ReadBytes(DataFile(2));
    EXPECT_TRUE(text.contains("\"Phase C Scalar Data\"\r\n\"C before\","));
    EXPECT_TRUE(text.contains("\"Phase C Current Spectrum Data\"\r\n"));

    gOutputMode = ModeDc;
    gOption[OptAdv] = 1;
    p = MeasPanel{};
    p.powerFactor[0] = QStringLiteral("pf");
    p.currDistortion[0] = QStringLiteral("thd");
    engine->Record().wave[0][0] = 42;
    ASSERT_TRUE(engine->LoadMeasDataFile(2));
    EXPECT_EQ(p.voltRms[0], QStringLiteral("115.00"));
    EXPECT_EQ(p.powerFactor[0], QStringLiteral("pf"));
    EXPECT_EQ(p.currDistortion[0], QStringLiteral("thd"));
    EXPECT_TRUE(std::isnan(engine->Record().wave[0][0]));   // the file's: no waveform was captured
    EXPECT_EQ(engine->Record().samples, 256);        // DC: one block
    EXPECT_EQ(view.waveShows, (QList<int>{0, 1, 2}));
}

TEST_F(TableDataFile, CurrentAndVoltageSpectraInterleavedPerPhase)
{
    MeasProfile m = Ms704MeasProfile();
    m.harmonicKinds = HarmonicKinds::CurrentAndVoltage;
    m.harmonicOrders = 40;
    MeasRecord r = FilledRecord();
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < kHarmonicValues; ++k) r.voltHarm[size_t(p)][size_t(k)] = float(100 * p + k);
    const QByteArray text = MeasDataFileText(r, m);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 27);   // 26 lines
    EXPECT_EQ(lines[14], QByteArray("\"Phase A Current Spectrum Data\"\r"));
    EXPECT_EQ(lines[16], QByteArray("\"Phase A Voltage Spectrum Data\"\r"));
    EXPECT_EQ(lines[17].count(',') + 1, 41);
    EXPECT_TRUE(lines[21].startsWith("100,101,"));
    EXPECT_TRUE(lines[25].startsWith("200,201,"));
    const std::optional<MeasDataFile> back = ReadMeasDataFile(text, m);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->voltHarm[2][40], 240.0f);
    EXPECT_TRUE(std::isnan(back->voltHarm[2][41]));   // beyond the orders the file holds: not taken
    EXPECT_FALSE(ReadMeasDataFile(text, Ms704MeasProfile()));   // a current-only reader finds words for numbers
}

// By hand (--gtest_also_run_disabled_tests): the time of a three-phase file written and read, and of a
// 16-block ASCII capture reply decoded and checked.
TEST_F(TableDataFile, DISABLED_Benchmark)
{
    const MeasRecord r = FilledRecord();
    QElapsedTimer t;
    t.start();
    QByteArray text;
    for (int i = 0; i < 10; ++i) text = MeasDataFileText(r, Ms704MeasProfile());
    const qint64 write = t.nsecsElapsed() / 10;
    t.restart();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(ReadMeasDataFile(text, Ms704MeasProfile()));
    const qint64 read = t.nsecsElapsed() / 10;
    std::vector<float> ramp(4096);
    for (int i = 0; i < 4096; ++i) ramp[size_t(i)] = float(i) / 3.0f;
    const QByteArray block = EncodeSampleBlock(ramp, true);
    t.restart();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(DecodeSampleBlock(block, true, 0, 4096).status, BlockStatus::Whole);
    const qint64 decode = t.nsecsElapsed() / 10;
    std::printf("write %.2f ms, read %.2f ms (%lld bytes), decode 16 ASCII blocks %.2f ms\n", write / 1e6, read / 1e6,
                static_cast<long long>(text.size()), decode / 1e6);
}
