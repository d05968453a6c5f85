/*
 * Checks the text report that also serves as the storage format for calibration coefficients.
 * CalReportText builds the bytes, WriteCalReport puts them on disk and LoadCalFile reads them back
 * into a set of the same dialect. The source globals shape the report when it is written and are
 * compared with it when it is loaded, so several tests change them between the two steps. The
 * preset answer decides what happens when the loader asks about a mismatch.
 */
#include "calrig.h"

#include "calibration/calfile.h"
#include "common/replyof.h"
#include "common/testutil.h"

#include <QFile>

namespace {

class CalFileTest : public CalRig {
protected:
    void SetUp() override
    {
        CalRig::SetUp();
        UseReportSource();   // impedance on both dialects
    }
    // A set whose every cell differs.
    static CalCoefficientSet Filled(CalDialect dialect)
    {
        CalCoefficientSet set(dialect);
        int i = 0;
        for (const QString& name : set.CellNames()) {
            // Values count up as 100.5, 101.5 and so on, so a cell loaded into the wrong place
            // shows. A HarmCal cell needs seven factors instead; i has already been raised by
            // then, so the fifth cell would end in 1.0005.
            QString v = QString::number(100 + i++) + QStringLiteral(".5");
            if (name.startsWith(QLatin1String("HarmCal("))) v = QStringLiteral("1.0000,1.0100,0.9900,1.0000,1.0000,1.0000,1.%1").arg(i, 4, 10, QLatin1Char('0'));
            set.SetCell(name, v);
        }
        return set;
    }
    QString Save(const CalCoefficientSet& set, const QString& name = QStringLiteral("unit.cal"))
    {
        const QString path = dir.file(name);
        QString error;
        // A failed save is reported but does not stop the test, because ASSERT cannot be used in a
        // function that returns a value. The path is returned either way.
        EXPECT_TRUE(WriteCalReport(set, path, &error)) << error.toStdString();
        return path;
    }
    static QByteArray Read(const QString& path)
    {
        // Opened without text mode, so CR LF pairs survive and tests can search for them and put
        // edited bytes back unchanged.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // WriteOnly truncates the file, so an edited report shorter than the first leaves no old
        // tail behind.
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    TempDir dir;
};

} // namespace

TEST_F(CalFileTest, SaveThenLoadRestoresEveryCell)
{
    gOption[Opt413] = 1;
    for (CalDialect d : {CalDialect::Old, CalDialect::New}) {
        const CalCoefficientSet saved = Filled(d);
        const QString path = Save(saved, QStringLiteral("a,b.cal"));   // a comma in the path asks nothing
        CalCoefficientSet loaded(d);
        ClearMsgBoxLog();
        ASSERT_EQ(LoadCalFile(loaded, path), CalLoadResult::Loaded);
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        for (const QString& name : saved.CellNames()) {
            QString expected = saved.Cell(name);
            // The new dialect writes these with two decimals and the loader keeps the text as it
            // stands, so a saved 112.5 comes back as 112.50.
            if (d == CalDialect::New && name.startsWith(QLatin1String("MeasCoef("))) expected += QLatin1Char('0');   // "0.00"
            EXPECT_EQ(loaded.Cell(name), expected) << name.toStdString();
        }
    }
}

TEST_F(CalFileTest, FileLayout)
{
    CalCoefficientSet set(CalDialect::Old);
    const QByteArray bytes = CalReportText(set, QStringLiteral("/x/unit.cal"), QDateTime(QDate(2026, 12, 10), QTime(9, 5, 7)));
    // Splitting at LF leaves the CR on the end of each line, which is why the expected lines carry
    // it.
    const QList<QByteArray> lines = bytes.split('\n');
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(lines[0], QByteArray("Korvanth, Inc.\r"));
    EXPECT_EQ(lines[1], QByteArray("Cal Data File:\t/x/unit.cal\r"));
    // The month comes first: 12-10-2026 is 10 December.
    EXPECT_EQ(lines[3], QByteArray("Date:\t12-10-2026\tTime:\t09:05:07\r"));
    EXPECT_EQ(lines[4], QByteArray(79, '=') + '\r');
    EXPECT_EQ(lines[7], QByteArray("Firmware Revision: \t4.40\r"));
    EXPECT_EQ(lines[13], QByteArray("Frequency Range: 45 to 905 Hz\r"));
    EXPECT_EQ(lines[15], QByteArray("Current Limit  : 16.5 Amps in Low Voltage Range\r"));
    EXPECT_EQ(lines[18], QByteArray(72, '-') + '\r');
    // The literal is split after the degree byte because C is a hex digit and would otherwise be
    // read as part of the escape. The report holds the single Latin-1 byte, not UTF-8.
    EXPECT_TRUE(bytes.contains("Temp \xB0" "C :\t23.0\tTemp \xB0" "C :\t23.0\r\n"));
    EXPECT_TRUE(bytes.contains("Volt DC Offset:     \t0\tVolt DC Offset:     \t0\r\n"));
    EXPECT_TRUE(bytes.contains("Phase Angle Calibrations:\tA= \t0\tB= \t0\tC= \t0\r\n"));
    EXPECT_TRUE(bytes.contains("Installed Options: , -HF\r\n"));   // gFreqMax above 820
}

TEST_F(CalFileTest, ForeignModelAskedAndNoChangesNothing)
{
    const QString path = Save(Filled(CalDialect::New));
    // Changed after saving, so the file names another model than the source now in use.
    gModelName = QStringLiteral("KQ30-3Ze");
    CalCoefficientSet set(CalDialect::New);
    answer = vbNo;
    EXPECT_EQ(LoadCalFile(set, path), CalLoadResult::Declined);
    EXPECT_EQ(set.Cell("OutCoef(0)"), QStringLiteral("0"));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              QStringLiteral("Source model number does not match file. Do you want to \r\ncontinue loading anyway?"));
    answer = vbYes;
    gSerialNumber = QStringLiteral("other");
    ClearMsgBoxLog();
    EXPECT_EQ(LoadCalFile(set, path), CalLoadResult::Loaded);
    // Model and serial number now both differ, and each mismatch asks its own question.
    EXPECT_EQ(MsgBoxLog().size(), 2);
}

TEST_F(CalFileTest, RowEdgesAndAMissingImpedanceBlock)
{
    // Old: a row with a single TAB sets both cells to "0"; new: no second TAB gives value1 and "0".
    CalCoefficientSet old = Filled(CalDialect::Old);
    QString path = Save(old);
    QByteArray bytes = Read(path);
    const int row = bytes.indexOf("Full Scale 60 Hz:\t");
    const int end = bytes.indexOf("\r\n", row);
    // Cuts the row down to its label, one TAB and one value, keeping the line end so that the
    // following rows stay in place. Even the 1234 is then dropped: both cells of the row become 0.
    bytes.replace(row, end - row, "Full Scale 60 Hz:\t1234");
    Write(path, bytes);
    CalCoefficientSet loaded(CalDialect::Old);
    ASSERT_EQ(LoadCalFile(loaded, path), CalLoadResult::Loaded);
    EXPECT_EQ(loaded.Cell("OutCoef(1)"), QStringLiteral("0"));
    EXPECT_EQ(loaded.Cell("OutCoef(4)"), QStringLiteral("0"));

    path = Save(Filled(CalDialect::New));
    bytes = Read(path);
    const int nrow = bytes.indexOf("DC offset adjust-AC:\t");
    bytes.replace(nrow, bytes.indexOf("\r\n", nrow) - nrow, "DC offset adjust-AC:\t12");
    Write(path, bytes);
    CalCoefficientSet nw(CalDialect::New);
    ASSERT_EQ(LoadCalFile(nw, path), CalLoadResult::Loaded);
    // A new-dialect row pairs an output cell with a measurement cell. Cut short, it keeps its
    // first value, and only the second falls back to 0.
    EXPECT_EQ(nw.Cell("OutCoef(0)"), QStringLiteral("12"));
    EXPECT_EQ(nw.Cell("MeasCoef(0)"), QStringLiteral("0"));

    // Written without the impedance condition, refused while it holds; the cells stay as they were.
    gModelIndex = 3;
    path = Save(Filled(CalDialect::Old));
    gModelIndex = 0;
    CalCoefficientSet kept(CalDialect::Old);
    EXPECT_EQ(LoadCalFile(kept, path), CalLoadResult::Unreadable);
    // The file did hold a value for this cell, yet it is still 0: a load that fails part way must
    // not leave some cells changed.
    EXPECT_EQ(kept.Cell("OutCoef(0)"), QStringLiteral("0"));
}

TEST_F(CalFileTest, DecimalCommaLocaleChangesNeitherCellsNorFileNorCommands)
{
    gOption[Opt413] = 1;
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    CalCoefficientSet set(CalDialect::New);
    for (const CalRow& row : CalReadRows(CalDialect::New, 0)) {
        if (row.query == QLatin1String("cal:phase?")) StoreCalReply(set, row, ReplyOf(QStringLiteral("-1.27")));
        if (row.query == QLatin1String("cal:imp:reac:zero?")) StoreCalReply(set, row, ReplyOf(QStringLiteral("95.25")));
    }
    const QByteArray plain = CalReportText(set, QStringLiteral("/x.cal"), when);
    QString error;
    const QStringList commands = [&] {
        QStringList out;
        for (const CalCommand& c : CalWriteCommands(set, &error)) out << c.command;
        return out;
    }();
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Filled anew under the German locale, so that parsing the replies is tested as well as
    // formatting. A decimal comma would turn -1.3 into -1,3, and commas separate the values of a
    // command.
    CalCoefficientSet de(CalDialect::New);
    for (const CalRow& row : CalReadRows(CalDialect::New, 0)) {
        if (row.query == QLatin1String("cal:phase?")) StoreCalReply(de, row, ReplyOf(QStringLiteral("-1.27")));
        if (row.query == QLatin1String("cal:imp:reac:zero?")) StoreCalReply(de, row, ReplyOf(QStringLiteral("95.25")));
    }
    EXPECT_EQ(de.Cell("PhaseCal(0)"), QStringLiteral("-1.3"));
    EXPECT_EQ(de.Cell("Z(3)"), QStringLiteral("95.25"));
    EXPECT_EQ(CalReportText(de, QStringLiteral("/x.cal"), when), plain);
    QStringList deCommands;
    for (const CalCommand& c : CalWriteCommands(de, &error)) deCommands << c.command;
    // The default locale is global to the process and has to be put back for later tests. The
    // checks above are EXPECTs, which do not leave the test early, so a failed one still reaches
    // this line.
    QLocale::setDefault(before);
    EXPECT_EQ(deCommands, commands);
    // Comparing the two lists would also pass if both were empty, so one known command is looked
    // for by its text.
    EXPECT_TRUE(commands.contains(QStringLiteral("cal:phase -1.3")));
}
