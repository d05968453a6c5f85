// The step grid's number cells as the operator types into them: what is no number is refused with the
// reason and the cell keeps its value, in either locale and on every standard's window; a step file is never
// written with a number column holding what is no number; the keyboard leaves the test table and the step
// grid for the controls beside them.
#include "avionics/tables/tables_run.h"
#include "common/gridkeys.h"
#include "platform/widgets/entrynumber.h"
#include "tablesrig.h"
#include "tableswindow.h"

#include <QRegularExpression>

namespace {

class TablesStepEntry : public TablesWindowRig {};

const QString kStepEntryLead = QStringLiteral("User data entry out of range or invalid.\r\nNo change in settings made.\r\n");

// The values of the number columns of a written step file, by key.
QStringList StepFileNumberValues(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("no file")};
    static const QRegularExpression numberKey(QStringLiteral("^(Freq|FSlew|Volt_[ABC]|VSlew_[ABC]|Dwell|Loop|Link)=(.*)$"));
    QStringList values;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QRegularExpressionMatch m = numberKey.match(QString::fromLatin1(line).trimmed());
        if (m.hasMatch()) values << m.captured(1) + QLatin1Char('=') + m.captured(2);
    }
    return values;
}

} // namespace

// `abc`, `3,9,3` and the locale's ambiguous `1.000` / `1,000` typed into the frequency, a slew, a voltage,
// the dwell and the loop count of row 1 are each refused, the box naming the cell and why, and the cell
// keeps what it held; a slew takes "MAX", a waveform cell a name.
TEST_F(TablesStepEntry, NumberCellsRefuseWhatIsNoNumberInEitherLocale)
{
    const TableProfile* profiles[] = {&Ms704Profile(), &Do160Profile()};
    for (const TableProfile* p : profiles) {
        for (const bool german : {false, true}) {
            SCOPED_TRACE(std::string(german ? "de_DE " : "C ") + p->key);
            std::optional<GermanLocale> locale;
            if (german) locale.emplace();
            profile = p;
            auto w = Open();
            LoadExample(*w);
            w->tabSections->setCurrentIndex(1);
            Grid& g = *w->grdSettings;
            g.setText(1, 1, german ? QStringLiteral("393,00") : QStringLiteral("393.00"));
            const QString ambiguous = german ? QStringLiteral("1.000") : QStringLiteral("1,000");
            for (const int col : {1, 2, 3, 4, 12, 13}) {
                const QString before = g.text(1, col);
                for (const QString& typed : {QStringLiteral("abc"), QStringLiteral("3,9,3"), ambiguous}) {
                    SCOPED_TRACE(QStringLiteral("%1: %2").arg(g.text(0, col), typed).toStdString());
                    ClearMsgBoxLog();
                    g.commitEdit(1, col, typed);
                    ASSERT_EQ(MsgBoxLog().size(), 1);
                    const QString also = col == 2 || col == 4 ? QStringLiteral(" It takes a number or \"MAX\".") : QString();
                    EXPECT_EQ(MsgBoxLog()[0].prompt, kStepEntryLead + QStringLiteral("Row 1, column \"%1\": ").arg(g.text(0, col))
                                                         + EntryNumberRefusal(typed, german ? u',' : u'.') + also);
                    EXPECT_EQ(g.text(1, col), before);
                }
            }
            ClearMsgBoxLog();
            g.commitEdit(1, 1, german ? QStringLiteral("390,5") : QStringLiteral("390.5"));
            g.commitEdit(1, 2, QStringLiteral("max"));
            g.commitEdit(1, 5, QStringLiteral("SQUARE"));
            EXPECT_TRUE(MsgBoxLog().isEmpty()) << Prompts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(g.text(1, 1), german ? QStringLiteral("390,5") : QStringLiteral("390.5"));
            EXPECT_EQ(g.text(1, 5), QStringLiteral("SQUARE"));
        }
    }
}

// A step table holding what is no number in a number column (as a file may bring it) is not saved: the box
// names the cell and no file is written; once it holds numbers the file's number columns hold numbers with
// a point, also for a comma typed in de_DE.
TEST_F(TablesStepEntry, ASavedStepFileHoldsOnlyNumbersInItsNumberColumns)
{
    GermanLocale german;
    auto w = Open();
    LoadExample(*w);
    w->tabSections->setCurrentIndex(1);
    Grid& g = *w->grdSettings;
    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("1.000"), QStringLiteral("3,9,3")}) {
        SCOPED_TRACE(bad.toStdString());
        g.setText(2, 3, bad);   // as a file read in brings it
        ClearMsgBoxLog();
        chosen = {program.file(QStringLiteral("bad"))};
        w->mnuFSAs->trigger();
        EXPECT_FALSE(QFile::exists(program.file(QStringLiteral("bad.ini"))));
        EXPECT_EQ(Prompts(), QStringList{QStringLiteral("ERROR: Test file save failed.\r\nThe test sequence file was not saved: row 2, cell Volt_A holds \"")
                                         + bad + QStringLiteral("\", which is not a number. Correct the step table first.")});
    }
    g.setText(2, 3, QStringLiteral("115"));
    g.setText(1, 2, QStringLiteral("abc"));
    ClearMsgBoxLog();
    chosen = {program.file(QStringLiteral("bad"))};
    w->mnuFSAs->trigger();
    EXPECT_FALSE(QFile::exists(program.file(QStringLiteral("bad.ini"))));
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("ERROR: Test file save failed.\r\nThe test sequence file was not saved: row 1, cell FSlew holds \"abc\", "
                                                    "which is neither a number nor MAX. Correct the step table first.")});

    g.setText(1, 2, QStringLiteral("MAX"));
    ClearMsgBoxLog();
    g.commitEdit(1, 3, QStringLiteral("117,5"));
    g.commitEdit(2, 12, QStringLiteral("2,25"));
    chosen = {program.file(QStringLiteral("good"))};
    w->mnuFSAs->trigger();
    EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(QLatin1Char('|')).toStdString();
    const QStringList values = StepFileNumberValues(program.file(QStringLiteral("good.ini")));
    ASSERT_FALSE(values.isEmpty());
    static const QRegularExpression sound(QStringLiteral("^[A-Za-z_]+=(-?[0-9]+(\\.[0-9]+)?|MAX|)$"));
    for (const QString& v : values) EXPECT_TRUE(sound.match(v).hasMatch()) << v.toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Volt_A=117.5"))) << values.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Dwell=2.2500"))) << values.join(QLatin1Char(' ')).toStdString();
}

// Tab on the last cell and Shift+Tab on the first take the keyboard out of the DO-160 test table and step
// grid to the controls beside them, by keys through the window system; every page passes the window check.
TEST_F(TablesStepEntry, TabLeavesTheDo160TestTableAndStepGrid)
{
    gDo160TestRev = 5;
    gFreq = 400;
    profile = &Do160Profile();
    // The revision's constant-frequency table of two tests, each with its step file.
    const QString folder = program.file(QStringLiteral("DO160_RevF/"));
    QDir().mkpath(folder);
    const QString code = PowerGroupCode(Do160Profile(), 0);
    WriteLines(folder + TestTableFileName(Do160Profile(), 0),
               TableFileLines({"Test", "No", "Title", "Steps"}, {{code, "T01", "One", code + "T01"}, {code, "T02", "Two", code + "T02"}}));
    for (const char* test : {"T01", "T02"})
        WriteLines(folder + code + QLatin1String(test) + QStringLiteral(".ini"),
                   TableFileLines({"Freq", "FSlew", "Volt_A", "Dwell", "Loop", "Notes", "Description"},
                                  {{"400", "MAX", "115", "1", "1", "n", "d"}, {"400", "MAX", "110", "1", "1", "n", "e"}}, false, "steps"));
    auto w = Open();
    CheckEachPage(*w, QStringLiteral("do160_tab_leaves.png"));
    w->tabSections->setCurrentIndex(0);
    ASSERT_EQ(w->grdTestNumbers->maxRows(), 2);
    EXPECT_TRUE(TabLeavesGridToItsNeighbours(w.get(), w->grdTestNumbers));
    w->tabSections->setCurrentIndex(1);
    EXPECT_TRUE(TabLeavesGridToItsNeighbours(w.get(), w->grdSettings));
}

// Which step columns take numbers, by their titles: the waveforms, notes, the description and an untitled or
// cleared table's column take any text.
TEST(StepColumnEntry, NumberColumnsByTitle)
{
    GridTable t;
    t.titles = {QString(), "Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Dwell", "Loop", "Link", "Trig", "PhsB",
                "Notes", "Comment", "Description", "A", ""};
    const std::optional<StepCellTakes> n = StepCellTakes::Number, m = StepCellTakes::NumberOrMax, any;
    const std::optional<StepCellTakes> expected[] = {n, m, n, m, any, n, n, n, n, n, any, any, any, any, any};
    for (int c = 1; c <= t.Cols(); ++c) EXPECT_EQ(StepColumnTakes(t, c), expected[c - 1]) << t.titles[c].toStdString();
}
