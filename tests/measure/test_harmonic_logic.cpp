// The harmonic analysis window's plain functions: reply parsing, simulation, grid texts, graph data,
// the harmonic data file and the harmonic log's lines.
#include "common/qtprinters.h"
#include "common/replyof.h"
#include "core/globals.h"
#include "measure/harmonic_logic.h"
#include "platform/system/rnd.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString Numbers(int count, float first = 1)
{
    QStringList v;
    for (int i = 0; i < count; ++i) v << QString::number(double(first + float(i)));
    return v.join(QLatin1Char(','));
}

} // namespace

TEST(HarmonicParsing, RepliesFillTheSpectrumAsTheyCarryIt)
{
    QString error;
    const auto all = ParseHarmonicList(ReplyOf(Numbers(51)).Fields(), &error);
    ASSERT_TRUE(all) << error.toStdString();
    for (int n = 0; n < kHarmonics; ++n) EXPECT_EQ((*all)[size_t(n)], float(n + 1));

    // 30 values: harmonics 30..50 are not in the reply and become 0, not a copy of the 30th value.
    const auto part = ParseHarmonicList(ReplyOf(Numbers(30)).Fields());
    ASSERT_TRUE(part);
    EXPECT_EQ((*part)[29], 30);
    for (int n = 30; n < kHarmonics; ++n) EXPECT_EQ((*part)[size_t(n)], 0) << n;

    // Numbers as the source writes them; fields past harmonic 50 are not read.
    EXPECT_FALSE(ParseHarmonicList(ReplyOf("1,2,").Fields())) << "a trailing comma is an empty field";
    const auto plain = ParseHarmonicList(ReplyOf(" 1.5E-03,-2.25 ,+6,.5").Fields());
    ASSERT_TRUE(plain);
    EXPECT_FLOAT_EQ((*plain)[0], 0.0015f);
    EXPECT_EQ((*plain)[1], -2.25f);
    EXPECT_EQ((*plain)[2], 6);
    EXPECT_EQ((*plain)[3], 0.5f);
    EXPECT_TRUE(ParseHarmonicList(ReplyOf(Numbers(51) + QStringLiteral(",x,,y")).Fields()));

    // A reply that is empty or holds a field that is no number is no spectrum: it is refused naming the
    // harmonic, never read as 0.
    struct Refused {
        const char* reply;
        const char* error;
    };
    for (const Refused& r : {Refused{"", "the reply is empty"}, Refused{"  ", "the reply is empty"},
                             Refused{"x", "harmonic 0 reads \"x\""}, Refused{"1,,3", "harmonic 1 reads \"\""},
                             Refused{"1,2,4 V", "harmonic 2 reads \"4 V\""},
                             Refused{"1,2,1e39", "harmonic 2 reads \"1e39\", beyond the range of a reading"},
                             Refused{"1,9.91E37", "harmonic 1 reads \"9.91E37\", not a number"}}) {
        error.clear();
        EXPECT_FALSE(ParseHarmonicList(ReplyOf(r.reply).Fields(), &error)) << r.reply;
        EXPECT_EQ(error, QString::fromLatin1(r.error)) << r.reply;
    }

    int calls = 0;
    ParseHarmonicList(ReplyOf(Numbers(3)).Fields(), nullptr, [&](int n) { EXPECT_EQ(n, calls++); });
    EXPECT_EQ(calls, 3);
}

TEST(HarmonicParsing, OldFirmwarePrefixIsCutForCurrentOnly)
{
    const QString reply = QStringLiteral("1;10,20");
    EXPECT_EQ(HarmonicPhaseReplyList(ReplyOf(reply), 1.13f, HarmCurrent).AsItCame(), QStringLiteral("10,20"));
    EXPECT_EQ(HarmonicPhaseReplyList(ReplyOf(reply), 1.13f, HarmVoltage).AsItCame(), reply);
    EXPECT_EQ(HarmonicPhaseReplyList(ReplyOf(reply), 1.14f, HarmCurrent).AsItCame(), reply);
    EXPECT_EQ(HarmonicPhaseReplyList(ReplyOf("10,20"), 1.0f, HarmCurrent).AsItCame(), QStringLiteral("10,20"));
}

TEST(HarmonicAcquisitionRules, CommandsAndCouplingGate)
{
    EXPECT_EQ(HarmonicAmplitudeQuery(HarmVoltage, 0), QStringLiteral("inst:nsel 1;:meas:arr:volt:harm?"));
    EXPECT_EQ(HarmonicAmplitudeQuery(HarmCurrent, 2), QStringLiteral("inst:nsel 3;:meas:arr:curr:harm?"));
    EXPECT_EQ(HarmonicPhaseQuery(HarmVoltage), QStringLiteral("fetch:arr:volt:harm:phas?"));
    EXPECT_EQ(HarmonicPhaseQuery(HarmCurrent), QStringLiteral("fetch:arr:curr:harm:phas?"));
    struct Case {
        float firmware;
        int mode;
        bool applies;
    };
    for (const Case& c : {Case{1.13f, ModeAc, false}, Case{1.14f, ModeAc, true}, Case{4.4f, ModeAc, true},
                          Case{1.14f, ModeDc, false}, Case{4.4f, ModeAcDc, false}, Case{1.0f, ModeDc, false}})
        EXPECT_EQ(HarmonicCouplingApplies(c.firmware, c.mode), c.applies) << c.firmware << " " << c.mode;
    EXPECT_EQ(ThdQueries(2, true), (QStringList{"INST:COUP NONE;:INST:NSEL 3;:MEAS:VOLT:HARM:THD?",
                                                "INST:NSEL 3;:MEAS:CURR:HARM:THD?"}));
    EXPECT_EQ(ThdQueries(0, false), (QStringList{"INST:COUP NONE;:INST:NSEL 1;:MEAS:VOLT:HARM:THD?;*WAI",
                                                 "INST:NSEL 1;:MEAS:CURR:HARM:THD?;*WAI"}));
    // A THD the source did not give is not read, never 0.00.
    for (const char* reply : {"", "x", "2.5%"}) EXPECT_EQ(ThdText(ReplyOf(reply).Reading()), QStringLiteral("n/a")) << reply;
    EXPECT_EQ(ThdText(ReplyOf("3.456").Reading()), QStringLiteral("3.46"));
    EXPECT_EQ(ThdText(ReplyOf("0").Reading()), QStringLiteral("0.00"));
    // A reading of 0 is read; "n/a" is made from a reading not taken, never compared as text.
    EXPECT_TRUE(ThdOf(SourceReading::FromReply(QStringLiteral("0"), false)).Read());
    const ThdReading lost = ThdOf(SourceReading::FromReply(QString(), true));
    EXPECT_FALSE(lost.Read());
    EXPECT_EQ(lost.shown, QStringLiteral("n/a"));
    // A file's field is shown as written and keeps its value.
    const ThdReading file = ThdOfFileField(QStringLiteral("2.3456"));
    ASSERT_TRUE(file.Read());
    EXPECT_FLOAT_EQ(*file.value, 2.3456f);
    EXPECT_EQ(file.shown, QStringLiteral("2.3456"));
    EXPECT_EQ(HarmonicTimeText(QDateTime(QDate(2024, 12, 10), QTime(16, 30, 5))), QStringLiteral("12-10-2024 , 16:30:05"));
    EXPECT_EQ(HarmonicKindText(HarmCurrent, 1), QStringLiteral("Current phase B"));
    EXPECT_EQ(KindPhaseLetter(QStringLiteral("Voltage phase C")), QLatin1Char('C'));
    EXPECT_TRUE(KindPhaseLetter(QStringLiteral("Voltage")).isNull());
}

TEST(HarmonicSimulation, StaysWithinItsBounds)
{
    PhaseSetting b;
    b.Voltage = 120;
    b.PhaseAngle = 240;
    b.CurrLimit = 4;
    for (quint32 seed : {1u, 2u, 99u}) {
        SeedRnd(seed);
        HarmonicSpectrum s;
        s.Amplitude[0] = 5;
        s.Phase[0] = 5;
        SimulateHarmonicSpectrum(s, HarmVoltage, b);
        EXPECT_EQ(s.Amplitude[0], 0);
        EXPECT_EQ(s.Phase[0], 0);
        EXPECT_EQ(s.Amplitude[1], 120);
        EXPECT_EQ(s.Phase[1], 240);
        EXPECT_EQ(s.Amplitude[50], 0);
        for (int n = 2; n < kHarmonics; ++n) {
            const float limit = (n % 2 ? 10.0f : 1.0f) * float(50 - n) * 0.12f;
            EXPECT_GE(s.Amplitude[size_t(n)], 0) << n;
            EXPECT_LE(s.Amplitude[size_t(n)], limit * 1.0001f) << n;
            EXPECT_LE(std::fabs(s.Phase[size_t(n)]), 2.5f) << n;
        }
        // The current spectrum: the limit as fundamental at 0 degrees, harmonics scaled by the voltage.
        HarmonicSpectrum c;
        SimulateHarmonicSpectrum(c, HarmCurrent, b);
        EXPECT_EQ(c.Amplitude[1], 4);
        EXPECT_EQ(c.Phase[1], 0);
        EXPECT_LE(c.Amplitude[3], 10.0f * 47 * 0.12f * 1.0001f);
    }
}

TEST(HarmonicWindowData, GridTextsAndBars)
{
    HarmonicSpectrum s;
    s.Amplitude[1] = 230;
    s.Amplitude[3] = 11.5f;
    s.Amplitude[2] = 2.3f;
    s.Phase[3] = -12.345f;
    const HarmonicRowTexts fund = HarmonicGridRow(s, 1, false);
    EXPECT_EQ(fund.rms, QStringLiteral("230.000"));
    EXPECT_EQ(fund.rel, QStringLiteral("100.00"));
    const HarmonicRowTexts third = HarmonicGridRow(s, 2, false);
    EXPECT_EQ(third.rel, QStringLiteral("5.00"));
    EXPECT_EQ(third.phase, QStringLiteral("-12.35"));
    EXPECT_EQ(HarmonicGridRow(s, 1, true).rel, QStringLiteral("1.00"));
    EXPECT_EQ(HarmonicRowHeaders(false).first(), QStringLiteral("Fund"));
    EXPECT_EQ(HarmonicRowHeaders(false).last(), QStringLiteral("49"));
    EXPECT_EQ(HarmonicRowHeaders(true).first(), QStringLiteral("2"));
    EXPECT_EQ(HarmonicRowHeaders(true).last(), QStringLiteral("50"));

    const QList<float> rel = HarmonicBarData(s, true);
    ASSERT_EQ(rel.size(), 50);
    EXPECT_FLOAT_EQ(rel[0], 100);
    EXPECT_FLOAT_EQ(rel[1], 5);
    EXPECT_FLOAT_EQ(rel[25], 1);
    const QList<float> abs = HarmonicBarData(s, false);
    EXPECT_EQ(abs[1], 11.5f);

    // Without a fundamental: no relative column, the relative chart shows absolute values.
    s.Amplitude[1] = 0;
    EXPECT_TRUE(HarmonicGridRow(s, 2, false).rel.isEmpty());
    EXPECT_EQ(HarmonicGridRow(s, 2, false).rms, QStringLiteral("11.500"));
    EXPECT_EQ(HarmonicBarData(s, true), HarmonicBarData(s, false));

    EXPECT_EQ(HarmonicGraphTitle(0, HarmVoltage, QLatin1Char('A'), 0),
              QStringLiteral("Graph : Absolute Voltage Harmonics for Phase A @ 0.00 Hz"));
    EXPECT_EQ(HarmonicGraphTitle(1, HarmCurrent, QLatin1Char('B'), 50),
              QStringLiteral("Graph : Relative Current Harmonics for Phase B @ 50.00 Hz"));
    EXPECT_EQ(HarmonicGraphTitle(2, HarmVoltage, QLatin1Char('C'), 400),
              QStringLiteral("Graph : Voltage Time Domain Reconstruction for Phase C @ 400.00 Hz"));
}

TEST(HarmonicWindowData, TimeDomainReconstruction)
{
    HarmonicSpectrum s;
    s.Amplitude[1] = 1;
    s.Phase[1] = -90;
    // Harmonics without amplitude add nothing, whatever their angle; the DC part is left out.
    s.Phase[5] = 77;
    s.Amplitude[0] = 100;
    const QList<float> y = HarmonicTimeDomain(s);
    ASSERT_EQ(y.size(), 360);
    EXPECT_NEAR(y[0], -1, 1e-6);
    EXPECT_NEAR(y[90], 0, 1e-6);
    EXPECT_NEAR(y[180], 1, 1e-6);
    s.Amplitude[3] = 0.5f;
    s.Phase[3] = 0;
    const QList<float> y3 = HarmonicTimeDomain(s);
    EXPECT_NEAR(y3[30], -std::cos(30 * M_PI / 180) + 0.5 * std::sin(90 * M_PI / 180), 1e-5);
}

TEST(HarmonicFileFormat, ShortestNumbers)
{
    struct Case {
        float value;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"}, Case{60, "60"}, Case{0.1f, "0.1"}, Case{230.5f, "230.5"}, Case{-0.25f, "-0.25"},
                          Case{1.5e-5f, "1.5E-05"}, Case{0.0001f, "0.0001"}, Case{1e7f, "1E+07"},
                          Case{12345678, "1.2345678E+07"}, Case{9999999, "9999999"}, Case{1.0f / 3.0f, "0.33333334"},
                          Case{-3.4e38f, "-3.4E+38"}, Case{2.5e-40f, "2.5E-40"}})
        EXPECT_EQ(ShortestSingleText(c.value), QString::fromLatin1(c.text)) << c.text;
    QRandomGenerator rng(7);
    for (int i = 0; i < 2000; ++i) {
        quint32 bits = rng.generate();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        const QString t = ShortestSingleText(f);
        EXPECT_EQ(t.toFloat(), f) << t.toStdString();
        EXPECT_FALSE(t.contains(QLatin1Char(',')));
    }
}

TEST(HarmonicFileFormat, WritesFiftyFiveLinesAndReadsThemBack)
{
    HarmonicAcquisition acq{QStringLiteral("12-10-2024 , 16:30:05"), QStringLiteral("Voltage phase B"), 50};
    HarmonicSpectrum s;
    for (int n = 0; n < kHarmonics; ++n) {
        s.Amplitude[size_t(n)] = float(n) * 0.37f;
        s.Phase[size_t(n)] = -float(n) * 3.3f;
    }
    const QByteArray data = WriteHarmonicFile(acq, 1.25f, 0.0f, s);
    const QList<QByteArray> lines = data.split('\n');
    ASSERT_EQ(lines.size(), 56);   // 55 lines ended by CR LF
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines[0], QByteArray("\"12-10-2024 , 16:30:05\"\r"));
    EXPECT_EQ(lines[1], QByteArray("\"Voltage phase B\"\r"));
    EXPECT_EQ(lines[2], QByteArray("50\r"));
    EXPECT_EQ(lines[3], QByteArray("1.25,0\r"));
    EXPECT_EQ(lines[5], QByteArray("0.37,-3.3\r"));
    QString error;
    const std::optional<HarmonicFile> f = ReadHarmonicFile(data, &error);
    ASSERT_TRUE(f) << error.toStdString();
    EXPECT_EQ(f->acq.Time, acq.Time);
    EXPECT_EQ(f->acq.Kind, acq.Kind);
    EXPECT_EQ(f->acq.Freq, 50);
    EXPECT_EQ(f->voltThd, QStringLiteral("1.25"));
    EXPECT_EQ(f->spectrum.Amplitude, s.Amplitude);
    EXPECT_EQ(f->spectrum.Phase, s.Phase);
    EXPECT_EQ(WriteHarmonicFile(f->acq, 1.25f, 0.0f, f->spectrum), data);

    // Numbers without a leading zero and with exponents, blanks around the fields, LF endings.
    QByteArray other = "\"t\"\n\"Current phase C\"\n 60 \n.5, 2.5E-01\n";
    for (int n = 0; n < kHarmonics; ++n) other += "-.25,1.5E-05\n";
    const std::optional<HarmonicFile> g = ReadHarmonicFile(other, &error);
    ASSERT_TRUE(g) << error.toStdString();
    EXPECT_EQ(g->acq.Freq, 60);
    EXPECT_EQ(g->voltThd, QStringLiteral(".5"));
    EXPECT_EQ(g->spectrum.Amplitude[50], -0.25f);
    EXPECT_EQ(g->spectrum.Phase[0], 1.5e-5f);

    // Damaged files are refused whole.
    QByteArray shortFile = data.left(data.lastIndexOf("\r\n", data.size() - 3) + 2);
    EXPECT_FALSE(ReadHarmonicFile(shortFile, &error));
    QByteArray bad = data;
    bad.replace("0.37,-3.3", "0.37,x");
    EXPECT_FALSE(ReadHarmonicFile(bad, &error));
    EXPECT_EQ(error, QStringLiteral("Type mismatch"));
    QByteArray oneField = data;
    oneField.replace("0.37,-3.3", "0.37");
    EXPECT_FALSE(ReadHarmonicFile(oneField, &error));
    // Line 4 holds two numbers, or an empty field for a THD not read: any other text is refused naming
    // the line, never read as 0.
    struct ThdCase {
        const char* line;
        const char* error;
    };
    for (const ThdCase& c : {ThdCase{"n/a,0\r", "Type mismatch in line 4: the voltage THD \"n/a\" is not a number."},
                             ThdCase{"1.25,x\r", "Type mismatch in line 4: the current THD \"x\" is not a number."},
                             ThdCase{"1.25\r", "Input past end of file"}}) {
        QByteArray thd = data;
        thd.replace("1.25,0\r", c.line);
        EXPECT_FALSE(ReadHarmonicFile(thd, &error)) << c.line;
        EXPECT_EQ(error, QLatin1String(c.error));
    }
}

// A time or kind text holding double quotes (and commas) is written with its quotes doubled and read back
// whole, so a file loaded and saved again is the same file; a file whose quoted texts hold no quote reads as
// before, and one whose single quote ended its text early still reads.
TEST(HarmonicFileFormat, QuotesInsideTheTextsSurviveLoadAndSave)
{
    HarmonicSpectrum s;
    s.Amplitude[1] = 1.5f;
    struct Case {
        const char* time;
        const char* kind;
        const char* line0;
        const char* line1;
    };
    const Case cases[] = {
        {"12-10-2024 , \"16:30\"", "Voltage \"phase\" B", "\"12-10-2024 , \"\"16:30\"\"\"\r", "\"Voltage \"\"phase\"\" B\"\r"},
        {"\"", "\"\"", "\"\"\"\"\r", "\"\"\"\"\"\"\r"},
        {"a,\"b\",c", "Current phase C", "\"a,\"\"b\"\",c\"\r", "\"Current phase C\"\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const HarmonicAcquisition acq{QString::fromLatin1(c.time), QString::fromLatin1(c.kind), 50};
        const QByteArray data = WriteHarmonicFile(acq, 1.0f, std::nullopt, s);
        const QList<QByteArray> lines = data.split('\n');
        EXPECT_EQ(lines[0], QByteArray(c.line0));
        EXPECT_EQ(lines[1], QByteArray(c.line1));
        QString error;
        const std::optional<HarmonicFile> f = ReadHarmonicFile(data, &error);
        ASSERT_TRUE(f) << error.toStdString();
        EXPECT_EQ(f->acq.Time, acq.Time);
        EXPECT_EQ(f->acq.Kind, acq.Kind);
        EXPECT_EQ(WriteHarmonicFile(f->acq, 1.0f, std::nullopt, f->spectrum), data);
    }
    // Written before quotes were doubled: the quote ends the text, what follows it on the line is passed over.
    QByteArray old = WriteHarmonicFile({QStringLiteral("t"), QStringLiteral("Voltage phase A"), 60}, 1.0f, 2.0f, s);
    old.replace("\"t\"", "\"12:00 \"x\" y\"");
    QString error;
    const std::optional<HarmonicFile> f = ReadHarmonicFile(old, &error);
    ASSERT_TRUE(f) << error.toStdString();
    EXPECT_EQ(f->acq.Time, QStringLiteral("12:00 "));
    EXPECT_EQ(f->acq.Kind, QStringLiteral("Voltage phase A"));
}

// A THD not read with the spectrum is an empty field of line 4, the comma kept; it reads back as empty.
TEST(HarmonicFileFormat, ATHDNotReadIsAnEmptyField)
{
    HarmonicAcquisition acq{QStringLiteral("t"), QStringLiteral("Current phase A"), 60};
    HarmonicSpectrum s;
    s.Amplitude[1] = 4.5f;
    const std::optional<float> none;
    struct Case {
        std::optional<float> volt, curr;
        const char* line;
    };
    for (const Case& c : {Case{none, none, ","}, Case{1.25f, none, "1.25,"}, Case{none, 0.0f, ",0"}}) {
        const QByteArray data = WriteHarmonicFile(acq, c.volt, c.curr, s);
        const QList<QByteArray> lines = data.split('\n');
        ASSERT_EQ(lines.size(), 56);
        EXPECT_EQ(lines[3], QByteArray(c.line) + '\r');
        QString error;
        const std::optional<HarmonicFile> f = ReadHarmonicFile(data, &error);
        ASSERT_TRUE(f) << error.toStdString();
        EXPECT_EQ(f->voltThd, c.volt ? ShortestSingleText(*c.volt) : QString()) << c.line;
        EXPECT_EQ(f->currThd, c.curr ? ShortestSingleText(*c.curr) : QString()) << c.line;
        EXPECT_EQ(f->spectrum.Amplitude[1], 4.5f);
        EXPECT_EQ(WriteHarmonicFile(f->acq, c.volt, c.curr, f->spectrum), data);
    }
}

TEST(HarmonicFileFormat, SaveIsRefusedOnlyWithoutData)
{
    EXPECT_TRUE(HarmonicSaveRefusal(true).isEmpty());
    EXPECT_EQ(HarmonicSaveRefusal(false), QStringLiteral("No harmonic data were measured or loaded: there is nothing to save."));
    // A field of the file: its number as written, none for an empty field.
    EXPECT_EQ(ThdOfFileField(QStringLiteral("1.2")).value, std::optional<float>(1.2f));
    EXPECT_EQ(ThdOfFileField(QStringLiteral("0")).value, std::optional<float>(0.0f));
    EXPECT_FALSE(ThdOfFileField(QString()).Read());
    EXPECT_EQ(ThdOfFileField(QString()).shown, QStringLiteral("n/a"));
}

TEST(HarmonicFileFormat, ExtensionRule)
{
    EXPECT_EQ(HarmonicFileNameWithExtension(QStringLiteral("/tmp/x/result")), QStringLiteral("/tmp/x/result.hmd"));
    EXPECT_EQ(HarmonicFileNameWithExtension(QStringLiteral("/tmp/x/result.txt")), QStringLiteral("/tmp/x/result.txt"));
    EXPECT_EQ(HarmonicFileNameWithExtension(QStringLiteral("/tmp/a.b/result")), QStringLiteral("/tmp/a.b/result"));
}

TEST(HarmonicLogLines, HeaderAndRecordsHaveTheSameFields)
{
    const QChar tab(u'\t');
    const QStringList full = HarmonicLogHeader2(1, true, tab).split(tab);
    ASSERT_EQ(full.size(), 105);
    EXPECT_EQ(full.mid(0, 7), (QStringList{"\"Date\"", "\"Time\"", "\"Phase\"", "\"DC\"", "\"blank\"", "\"1\"", "\"Ph1\""}));
    EXPECT_EQ(full.last(), QStringLiteral("\"Ph50\""));
    const QStringList small = HarmonicLogHeader2(0, false, tab).split(tab);
    EXPECT_EQ(small.size(), 53);
    EXPECT_EQ(small.mid(0, 4), (QStringList{"\"Time_serial\"", "\"Phase\"", "\"DC\"", "\"1\""}));

    HarmonicSpectrum s;
    s.Amplitude[1] = 123;
    s.Phase[1] = -0.25f;
    s.Phase[2] = -0.0f;
    const QDateTime when(QDate(2024, 12, 10), QTime(16, 30, 5));
    const QStringList rec = FormatHarmonicLogRecord(&s, 2, when, 1, true, tab).split(tab);
    ASSERT_EQ(rec.size(), 105);
    EXPECT_EQ(rec.mid(0, 7), (QStringList{"12-10-2024", "16:30:05", "C", "0.00E+00", "0.00E+00", "1.23E+02", "-2.50E-01"}));
    EXPECT_EQ(rec[8], QStringLiteral("0.00E+00"));
    const QStringList serial = FormatHarmonicLogRecord(&s, 0, when, 0, false, tab).split(tab);
    ASSERT_EQ(serial.size(), 53);
    EXPECT_EQ(serial[0], QStringLiteral("45636.68756"));
    EXPECT_EQ(serial[1], QStringLiteral("A"));
    // A phase not read: its stamp and letter, and every value field empty with its separator.
    for (bool angles : {true, false}) {
        const QStringList empty = FormatHarmonicLogRecord(nullptr, 1, when, 1, angles, tab).split(tab);
        ASSERT_EQ(empty.size(), angles ? 105 : 54);
        EXPECT_EQ(empty.mid(0, 3), (QStringList{"12-10-2024", "16:30:05", "B"}));
        for (qsizetype i = 3; i < empty.size(); ++i) EXPECT_TRUE(empty[i].isEmpty()) << i;
    }
    EXPECT_EQ(ScientificText(1.5e-5f), QStringLiteral("1.50E-05"));
}
