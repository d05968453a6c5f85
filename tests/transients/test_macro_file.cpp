#include "transients/macro_logic.h"
#include "io/programreset.h"

#include "common/reportcheck.h"
#include "core/globals.h"
#include "platform/documents/printerreport.h"

#include <QPdfWriter>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MacroFile, EmptyLinesAreDroppedAndNotWrittenBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("volt 120\r\n\r\n#DELAY 1\r\rmeas:volt?\n\r\n 'note");
    }
    QStringList entries;
    QString error;
    ASSERT_TRUE(ReadMacroFile(path, entries, error));
    EXPECT_EQ(entries, (QStringList{"volt 120", "#DELAY 1", "meas:volt?", " 'note"}));
    ASSERT_TRUE(WriteMacroFile(path, entries, error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("volt 120\r\n#DELAY 1\r\nmeas:volt?\r\n 'note\r\n"));
}

TEST(MacroFile, FailedReadAndWriteChangeNothing)
{
    QTemporaryDir dir;
    QStringList entries{"keep"};
    QString error;
    EXPECT_FALSE(ReadMacroFile(dir.filePath("missing.txt"), entries, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(entries, QStringList{"keep"});
    // a directory in the file's place cannot be written over
    error.clear();
    EXPECT_FALSE(WriteMacroFile(dir.path(), entries, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(MacroFile, TxtIsAppendedOnlyWithoutAnyDot)
{
    EXPECT_EQ(MacroFileName("/home/op/macro"), "/home/op/macro.txt");
    EXPECT_EQ(MacroFileName("/home/op/macro.mac"), "/home/op/macro.mac");
    EXPECT_EQ(MacroFileName("/home/op.d/macro"), "/home/op.d/macro");
}

TEST(MacroFile, ListingOfThreeEntries)
{
    ResetProgramState();
    gManufacturer = "Korvanth";
    gAppTitle = "KQZTGui";
    gAppVersion = "1.0.0";
    gModelName = "KQ3000iX";
    gSerialNumber = "12345";
    gFirmwareRevNum = 4.4f;
    const QStringList lines =
        MacroListingLines({"volt 120", "meas:volt?", "#DELAY 1"}, QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9)));
    ASSERT_EQ(lines.size(), 17);
    for (const QString& l : lines) {
        EXPECT_TRUE(l.startsWith("     ")) << l.toStdString();
        EXPECT_TRUE(l.size() == 5 || l.at(5) != ' ') << l.toStdString();
    }
    EXPECT_EQ(lines[1], "     KQZTGui Command Macro Listing");
    EXPECT_EQ(lines[2], "     Print Date : 03-04-2026 17:05:09");
    EXPECT_EQ(lines[3], "     " + QString(79, '='));
    EXPECT_EQ(lines[9], "     volt 120");
    EXPECT_EQ(lines[15], "     Version is 1.0.0");

    QTemporaryDir dir;
    const QString pdf = dir.filePath("listing.pdf");
    {
        QPdfWriter writer(pdf);
        PrinterReport report(&writer);
        PrintMacroListing(report, {"volt 120", "meas:volt?", "#DELAY 1"}, QDateTime::currentDateTime());
    }
    EXPECT_EQ(PdfPageCount(pdf), 1);
    EXPECT_TRUE(PdfText(pdf).contains("Command Macro Listing"));
}

} // namespace
