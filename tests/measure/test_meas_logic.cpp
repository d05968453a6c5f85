// The pass's plain rules and the data log file's format.
#include "common/replyof.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "core/conversions.h"
#include "measure/datalog.h"
#include "measure/meas_logic.h"

#include <QFile>
#include <cmath>
#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

TEST(MeasLogic, LineToLineOfABalancedSystemIsRootThreeTimesThePhaseVoltage)
{
    const auto ll = LineToLineVoltages(120, 120, 120, 240, 120);
    for (double v : ll) EXPECT_EQ(FormatNumber(v, QStringLiteral("##0.00")), QStringLiteral("207.85"));
    // Split phase: A and C in opposition give twice the phase voltage.
    EXPECT_NEAR(LineToLine(120, 120, 180), 240.0, 1e-9);
    EXPECT_NEAR(LineToLine(120, 0, 120), 120.0, 1e-9);
}

TEST(MeasLogic, ApparentPowerAndPowerFactor)
{
    EXPECT_FLOAT_EQ(ApparentPower(120, 2, 200), 240);
    // A real power above V x I raises S to it.
    EXPECT_FLOAT_EQ(ApparentPower(120, 2, 300), 300);
    // Old firmware with the new syntax: P / S instead of the reply, where S was computed and is above 0.
    // What is made of a reading not taken is not taken (never read as 0).
    const std::optional<float> none;
    struct Case {
        std::optional<float> reply, p, s;
        bool asked, newSyntax;
        float firmware;
        std::optional<float> shown;
    };
    const Case cases[] = {
        {0.5f, 200.0f, 250.0f, true, true, 4.1f, 0.8f},   {0.5f, 200.0f, 250.0f, true, true, 4.2f, 0.5f},
        {0.5f, 200.0f, 250.0f, true, false, 3.0f, 0.5f},  {0.5f, 200.0f, 0.0f, true, true, 4.1f, 0.5f},
        {0.5f, none, none, false, true, 4.1f, 0.5f},      {none, none, none, false, true, 4.1f, none},
        {0.5f, 200.0f, none, true, true, 4.1f, none},      {0.5f, none, 250.0f, true, true, 4.1f, none},
        {none, 200.0f, 250.0f, true, true, 4.1f, 0.8f},    {none, 200.0f, 250.0f, true, true, 4.4f, none},
    };
    for (const Case& c : cases) {
        const std::optional<float> shown = ShownPowerFactor(c.reply, c.p, c.s, c.asked, c.newSyntax, c.firmware);
        ASSERT_EQ(shown.has_value(), c.shown.has_value()) << c.firmware << " " << c.asked;
        if (shown) {
            EXPECT_FLOAT_EQ(*shown, *c.shown);
        }
    }
    // A readout's reply as a reading (the answer's form).
    EXPECT_EQ(ReplyOf(" 1.5E+01 ").Reading().Value(), 15.0f);
    EXPECT_EQ(ReplyOf("1e-308").Reading().Value(), 0.0f);
    for (const char* reply : {"", "x", "12 V", "1e39", "9.91E37", "9.9E37", "-9.9E37"})
        EXPECT_FALSE(ReplyOf(reply).Reading().Value()) << reply;
    // V x I kept in single precision: a product beyond its range is no apparent power, nor is a ratio of it.
    EXPECT_FALSE(std::isfinite(ApparentPower(9.8e37f, 230.0f, 0)));
    EXPECT_FALSE(ShownPowerFactor(0.5f, 3e38f, 1e-20f, true, true, 4.1f).has_value());
}

TEST(MeasLogic, TheNoteNamesWhatWasNotTaken)
{
    MeasPassOutcome o;
    EXPECT_TRUE(MeasPassNote(o).isEmpty());
    QStringList names;
    for (int k = 0; k < 9; ++k) names << ReadoutShortName(k);
    EXPECT_EQ(names, (QStringList{"Vrms", "Irms", "PHS", "PWR", "APP PWR", "PF", "Ipk", "CF", "DCofs"}));
    o.notRead = QStringList{"F (Hz)", "Irms A"};
    EXPECT_EQ(MeasPassNote(o), QStringLiteral("Not read: F (Hz), Irms A."));
    EXPECT_FALSE(o.EndsCycle());
    // A lost source names the way back; with a log, that the log was left as it was.
    const QString way = QString::fromLatin1(kWayBackText);
    o.lost = QStringLiteral("the connection to the source was closed (\"x?\")");
    EXPECT_EQ(MeasPassNote(o), QStringLiteral("Source lost: the connection to the source was closed (\"x?\"). ") + way);
    // A lost source loses the pass alone: a cycle goes on; a record that cannot be written ends it.
    EXPECT_FALSE(o.EndsCycle());
    // In a cycle, the lost pass with its time, and the count of passes lost since the cycle began.
    EXPECT_EQ(CycleNote(o, QTime(9, 5, 7), 2), QStringLiteral("09:05:07: Source lost: the connection to the source was closed (\"x?\"). ") + way
                                                  + QStringLiteral(" The cycle goes on. Passes lost since the cycle began: 2."));
    MeasPassOutcome after;
    EXPECT_EQ(CycleNote(after, QTime(9, 5, 12), 2), QStringLiteral("Passes lost since the cycle began: 2."));
    after.notRead = QStringList{"F (Hz)"};
    EXPECT_EQ(CycleNote(after, QTime(9, 5, 12), 1), QStringLiteral("Not read: F (Hz). Passes lost since the cycle began: 1."));
    MeasPassOutcome failed;
    failed.error = QStringLiteral("disk full");
    EXPECT_TRUE(failed.EndsCycle());
    o.logLeft = true;
    EXPECT_EQ(MeasPassNote(o), QStringLiteral("Source lost: the connection to the source was closed (\"x?\"). ") + way
                                   + QStringLiteral(" Nothing was measured or logged; the log file was left as it was."));
    o.tookAny = true;
    EXPECT_TRUE(MeasPassNote(o).endsWith(QStringLiteral(" The pass was not logged; the log file was left as it was.")));
    EXPECT_EQ(MeasLostBeforeLogNote(), QStringLiteral("Source lost: the connection to the source was closed. ") + way
                                           + QStringLiteral(" Nothing was measured or logged; the log file was left as it was."));
}

TEST(MeasLogic, QueriesByModeAndSyntax)
{
    EXPECT_EQ(ReadoutQuery(ReadVoltage, ModeAc, true), QStringLiteral("fetc:volt:ac?"));
    EXPECT_EQ(ReadoutQuery(ReadVoltage, ModeDc, true), QStringLiteral("fetc:volt:dc?"));
    EXPECT_EQ(ReadoutQuery(ReadPower, ModeAcDc, true), QStringLiteral("fetc:pow:ac?"));
    EXPECT_EQ(ReadoutQuery(ReadPowerFactor, ModeDc, true), QStringLiteral("fetc:pow:ac:pfac?"));
    EXPECT_EQ(ReadoutQuery(ReadPeakCurrent, ModeAc, true), QStringLiteral("meas:curr:ampl:max?"));
    EXPECT_EQ(ReadoutQuery(ReadPeakCurrent, ModeAc, false), QStringLiteral("fetc:curr:ampl:max?"));
    EXPECT_EQ(ReadoutQuery(ReadDcOffset, ModeAc, true), QStringLiteral("fetc:volt:dc?"));
    EXPECT_EQ(TriggerQuery(ModeDc), QStringLiteral("inst:nsel 1;:meas:volt:dc?"));
    EXPECT_EQ(TriggerQuery(ModeAcDc), QStringLiteral("inst:nsel 1;:meas:volt:ac?"));
}

TEST(MeasLogic, WindowRules)
{
    EXPECT_EQ(ShortLogName(QStringLiteral("12345678901234567890")), QStringLiteral("12345678901234567890"));
    EXPECT_EQ(ShortLogName(QStringLiteral("123456/abcdefghijklm")), QStringLiteral("123456/abcdefghijklm"));
    EXPECT_EQ(ShortLogName(QStringLiteral("1234567/abcdefghijklm")), QStringLiteral(".../abcdefghijklm"));
    struct { const char* text; int value; } cases[] = {{"", 1}, {"abc", 1}, {"0", 1}, {"-5", 1}, {"7", 7},
                                                        {"3600", 3600}, {"3601", 3600}, {"12.6", 13}};
    for (const auto& c : cases) EXPECT_EQ(ClampMeasInterval(QString::fromLatin1(c.text)), c.value) << c.text;
    const auto multi = PeakClearCommands({true, false, true}, true);
    ASSERT_EQ(multi.size(), 2);
    EXPECT_EQ(multi[1].offset, 2);
    EXPECT_EQ(multi[1].command, QStringLiteral("MEAS:CURR:AMPL:RESET"));
    const auto single = PeakClearCommands({false, true, false}, false);
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0].offset, 0);
    EXPECT_EQ(single[0].command, QStringLiteral("INST:COUP NONE;:INST:NSEL 2;:MEAS:CURR:AMPL:RESET"));
}

TEST(DataLog, HeaderLines)
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(LogHeaderLine1(t, QStringLiteral("Korvanth Corporation. KQ GUI")),
              QStringLiteral("#2026-03-04 05:06:07#,\"Korvanth Corporation. KQ GUI\""));
    MeasSelection sel;
    EXPECT_EQ(LogHeaderLine2(sel, 0, false, QChar('\t')), QStringLiteral("\"Time_serial\"\t\"F (Hz)\""));
    sel.phase = {true, false, true};
    sel.readout[ReadVoltage] = sel.readout[ReadCurrent] = true;
    sel.readout[ReadVac] = true;   // the line-to-line names follow the setting, not the boxes
    EXPECT_EQ(LogHeaderLine2(sel, 1, true, QChar('\t')),
              QString::fromUtf8("\"Date\"\t\"Time\"\t\"F (Hz)\"\t\"Vrms (V) [PhA]\"\t\"Irms (A) [PhA]\"\t"
                                "\"Vrms (V) [PhC]\"\t\"Irms (A) [PhC]\"\t\"Vac (V)\"\t\"Vab (V)\"\t\"Vbc (V)\""));
    sel.readout = {};
    sel.readout[ReadPhase] = true;
    sel.phase = {false, true, false};
    EXPECT_EQ(LogHeaderLine2(sel, 1, false, QChar(',')),
              QString::fromUtf8("\"Date\",\"Time\",\"F (Hz)\",\"PHS (\u00b0) [PhB]\""));
}

namespace {

// The fields of one CSV line by the RFC 4180 rule: a field that begins with a double quote runs to the
// quote that is not doubled, and a doubled quote inside it stands for one; fields are separated by commas.
// Empty when the line is not well formed (a stray quote, text after a closing quote).
std::optional<QStringList> Rfc4180Fields(const QString& line)
{
    QStringList fields;
    QString field;
    qsizetype i = 0;
    for (;;) {
        field.clear();
        if (i < line.size() && line[i] == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= line.size()) return std::nullopt;   // no closing quote
                if (line[i] == QLatin1Char('"')) {
                    if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (i < line.size() && line[i] != QLatin1Char(',')) return std::nullopt;
        } else {
            while (i < line.size() && line[i] != QLatin1Char(',')) {
                if (line[i] == QLatin1Char('"')) return std::nullopt;
                field += line[i++];
            }
        }
        fields << field;
        if (i >= line.size()) return fields;
        ++i;   // the comma
    }
}

} // namespace

// A comment holding double quotes and commas stays one field of line 1 for a CSV reader.
TEST(DataLog, TheCommentIsOneCsvFieldWhateverItHolds)
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString comments[] = {QStringLiteral("Bench 3, unit \"X7\", 230 V"), QStringLiteral("\""),
                                QStringLiteral("\"\"quoted\"\""), QStringLiteral("a,b"), QString(),
                                QStringLiteral("plain")};
    for (const QString& comment : comments) {
        SCOPED_TRACE(comment.toStdString());
        const QString line = LogHeaderLine1(t, comment);
        const auto fields = Rfc4180Fields(line);
        ASSERT_TRUE(fields.has_value()) << line.toStdString();
        EXPECT_EQ(*fields, (QStringList{QStringLiteral("#2026-03-04 05:06:07#"), comment}));
    }
    EXPECT_EQ(LogHeaderLine1(t, QStringLiteral("Bench 3, unit \"X7\", 230 V")),
              QStringLiteral("#2026-03-04 05:06:07#,\"Bench 3, unit \"\"X7\"\", 230 V\""));
}

TEST(DataLog, TimeStamps)
{
    const QDateTime t(QDate(2026, 12, 12), QTime(18, 0, 0));
    EXPECT_EQ(LogTimeStamp(t, 1, QChar('\t')), QStringLiteral("12-12-2026\t18:00:00"));
    // 30 December 1899 is day 0; 1 January 1900 is day 2.
    EXPECT_DOUBLE_EQ(SerialDayNumber(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    EXPECT_EQ(LogTimeStamp(QDateTime(QDate(2000, 1, 1), QTime(6, 0)), 0, QChar('\t')), QStringLiteral("36526.25000"));
}

TEST(DataLog, FormsKeepTheirShapeUnderAGermanLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime t(QDate(2000, 1, 1), QTime(6, 0));
    EXPECT_EQ(LogHeaderLine1(t, QStringLiteral("c")), QStringLiteral("#2000-01-01 06:00:00#,\"c\""));
    EXPECT_EQ(LogTimeStamp(t, 0, QChar('\t')), QStringLiteral("36526.25000"));
    EXPECT_EQ(LogTimeStamp(t, 1, QChar('\t')), QStringLiteral("01-01-2000\t06:00:00"));
    MeasSelection sel;
    sel.phase[0] = true;
    sel.readout[ReadPower] = true;
    EXPECT_EQ(LogHeaderLine2(sel, 0, false, QChar('\t')), QStringLiteral("\"Time_serial\"\t\"F (Hz)\"\t\"PWR (KW) [PhA]\""));
    QLocale::setDefault(before);
}

TEST(DataLog, OverwriteWritesTheHeaderAndAppendOnlyRecords)
{
    TempDir dir;
    LogSettings s;
    s.FileName = dir.file(QStringLiteral("log.txt"));
    s.Comment = QStringLiteral("c");
    s.AsciiStamp = 0;
    MeasSelection sel;
    QString error;
    {
        DataLogFile f;
        ASSERT_TRUE(f.Open(s, sel, false, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), &error)) << error.toStdString();
        ASSERT_TRUE(f.WriteLine(QStringLiteral("r1"), &error));
        // Flushed as written: the record is on disk before the file closes.
        EXPECT_TRUE(ReadText(s.FileName).endsWith(QStringLiteral("r1\r\n")));
    }
    EXPECT_EQ(ReadText(s.FileName), QStringLiteral("#2000-01-01 00:00:00#,\"c\"\r\n\"Time_serial\"\t\"F (Hz)\"\r\nr1\r\n"));
    s.AppendMode = 1;
    {
        DataLogFile f;
        ASSERT_TRUE(f.Open(s, sel, false, QDateTime::currentDateTime(), &error));
        ASSERT_TRUE(f.WriteLine(QStringLiteral("r2"), &error));
    }
    EXPECT_TRUE(ReadText(s.FileName).endsWith(QStringLiteral("\"F (Hz)\"\r\nr1\r\nr2\r\n")));
    // A file that cannot be opened is named in the message.
    s.FileName = dir.file(QStringLiteral("missing/folder/log.txt"));
    DataLogFile f;
    EXPECT_FALSE(f.Open(s, sel, false, QDateTime::currentDateTime(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("log.txt")));
    EXPECT_FALSE(f.IsOpen());
}

// A log on a full disk: the header or the record that cannot be written is said in a sentence of its own
// naming the system's cause, for the window to add its own sentence after it.
TEST(DataLog, AFullDiskIsNamedInItsOwnSentence)
{
    LogSettings s;
    s.FileName = QStringLiteral("/dev/full");
    MeasSelection sel;
    const QString full = QStringLiteral("Error writing to data log file \"/dev/full\": No space left on device.");
    for (const int append : {0, 1}) {
        SCOPED_TRACE(append);
        s.AppendMode = append;
        QString error;
        DataLogFile f;
        if (append == 0) {
            EXPECT_FALSE(f.Open(s, sel, false, QDateTime::currentDateTime(), &error));
        } else {
            ASSERT_TRUE(f.Open(s, sel, false, QDateTime::currentDateTime(), &error)) << error.toStdString();
            EXPECT_FALSE(f.WriteLine(QStringLiteral("r1"), &error));
        }
        EXPECT_EQ(error, full);
    }
    EXPECT_EQ(LogWriteFailedText(QStringLiteral("log.txt"), QStringLiteral("Unknown error")),
              QStringLiteral("Error writing to data log file \"log.txt\": the system gave no cause."));
}
