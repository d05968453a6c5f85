// The A350 test tables: the profile's rules, the window's opening on the source, the revisions and
// groups, the switching-transients link, step files and the list trigger.
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_a350.h"
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_meas.h"
#include "avionics/tables/tables_measpanel.h"
#include "avionics/tables/tables_run.h"
#include "avionics/tables/tables_waveforms.h"
#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "shell/forms.h"
#include "shell/programfiles.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "tablesrig.h"
#include "reportitems.h"
#include "tableswindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QTextEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QPushButton>
#include <QLocale>
#include <QRadioButton>
#include <QTabWidget>

namespace {

const TableProfile& P() { return A350Profile(); }

// Cells are addressed from 1 in these tests, so Link is column 7 and Step File is column 8.
const QStringList kTestTitles{"Group", "No.", "Test Method", "Para.", "Condition", "Limit", "Link", "Step File"};
// The blank at the end belongs to the text: the cells are compared with it in full.
const QString kLink = QStringLiteral("Click here to Open Switching Transients Screen ");

// A test table of `rows` rows whose rows name the step file "steps" (row 1) or none.
QStringList LinkTable(int rows)
{
    // The Link cells stay empty on purpose. A link text seen in the window then comes from the
    // program and not from the table file.
    QList<QStringList> cells;
    for (int r = 1; r <= rows; ++r)
        cells << QStringList{"G", QString::number(r), "Test", "4.1", "", "", "", r == 1 ? "steps" : ""};
    return TableFileLines(kTestTitles, cells, false, QStringLiteral("A350 table"));
}

// Starts each test at revision index 1, RevB, which has the 16-entry frequency list and a link
// text. Tests that need another revision set gAbd350TestRev before they open the window.
class A350Window : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        gAbd350TestRev = 1;
    }
    // Opening reads the output mode, the phase mode, gFreq and the saved revision, so a test has
    // to set these, and write its table files, before the call.
    std::unique_ptr<frmTestTables> OpenA350()
    {
        return std::make_unique<frmTestTables>(P(), nullptr, program.path());
    }
    // Creates the revision's folder under the program folder and returns it with a closing slash,
    // so callers can append a file name directly.
    QString Folder(const QString& revision)
    {
        QDir(program.path()).mkpath(revision);
        return program.file(revision) + QLatin1Char('/');
    }
    // Gives the index of the first ticked power group, or -1 when none is ticked.
    static int Ticked(const frmTestTables& w)
    {
        for (size_t g = 0; g < w.optTestTable.size(); ++g)
            if (w.optTestTable[g]->isChecked()) return int(g);
        return -1;
    }
};

// Runs the table engine against a fake view, without a window, from three-phase AC. The view is
// given the engine so that a group ticked in the view can reach it. The revision list is filled
// here, before a test can add its library file.
class A350Engine : public ::testing::Test {
protected:
    TempDir program;
    FakeTablesView view;
    std::unique_ptr<TableEngine> engine;
    void SetUp() override
    {
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
        ClearMsgBoxLog();
        engine = std::make_unique<TableEngine>(P(), view, program.path());
        view.engine = engine.get();
        engine->FillRevisionList();
    }
};

} // namespace

TEST(A350Profile, FrequenciesGroupsAndStart)
{
    // The argument is the revision's position: RevC, position 3, ends at 800_Hz with 13 entries,
    // while position 4, the first one after the fixed revisions, has the full 16 again.
    const QStringList all = A350FrequencyEntries(0);
    ASSERT_EQ(all.size(), 16);
    EXPECT_EQ(all[14], QStringLiteral("880_Hz"));
    EXPECT_EQ(all[15], QStringLiteral("900_Hz"));
    EXPECT_EQ(A350FrequencyEntries(3).size(), 13);
    EXPECT_EQ(A350FrequencyEntries(3).last(), QStringLiteral("800_Hz"));
    EXPECT_EQ(A350FrequencyEntries(4).size(), 16);
    EXPECT_EQ(EntryFrequency(all[15]), 900);

    // The start item goes by bands, not by an exact match: 380, 401 and 420 all give item 2. It is
    // also held inside the list: 900 gives item 14 with 16 entries, but 12, the last one, with 13.
    const struct { float f; int count, item; } starts[] = {
        {60, 16, 1}, {380, 16, 2}, {420, 16, 2}, {401, 16, 2}, {900, 16, 14}, {900, 13, 12}, {1000, 16, 15}};
    for (const auto& s : starts) EXPECT_EQ(A350StartFrequencyItem(s.f, false, s.count), s.item) << s.f;

    // DC overrides the frequency: list item 0 and group 8. In AC only exactly 400 Hz picks a 400
    // Hz group, so 401 in three-phase falls to group 1, TVF, while 400 gives 5, TCF. Single-phase
    // gives 4 and 0 in the same way.
    EXPECT_EQ(A350StartFrequencyItem(400, true, 16), 0);
    EXPECT_EQ(A350StartGroup(true, true, 400, 0), 8);
    EXPECT_EQ(A350StartGroup(false, true, 400, 0), 5);
    EXPECT_EQ(A350StartGroup(false, true, 401, 0), 1);
    EXPECT_EQ(A350StartGroup(false, false, 400, 0), 4);
    EXPECT_EQ(A350StartGroup(false, false, 360, 0), 0);

    // The uneven punctuation, such as the full stop in "230VAC. VF" and the missing blank in
    // "230VAC,400Hz", is part of the captions and is compared as it stands.
    const char* captions[] = {"SVF: 115VAC, VF",    "TVF: 115VAC, VF",    "SVFH: 230VAC. VF",
                              "TVFH: 230VAC, VF",   "SCF: 115VAC, 400Hz", "TCF: 115VAC, 400Hz",
                              "SCFH: 230VAC,400Hz", "TCFH: 230VAC,400Hz", "LDC: 28VDC"};
    for (int g = 0; g < 9; ++g) EXPECT_EQ(PowerGroupCaption(P(), g), QLatin1String(captions[g]));
    EXPECT_EQ(TestTableFileName(P(), 3), QStringLiteral("ABD_A350_Structure_TVFH.ini"));
    EXPECT_EQ(FixedRevisionItems(P()), (QStringList{"ABD_A350_RevA", "ABD_A350_RevB", "ABD_A350_RevB1", "ABD_A350_RevC"}));
    EXPECT_EQ(StartRevisionIndex(P(), 7, 5), 1);   // a library no longer listed: RevB

    // First of two link rows per group, counted from 1. Three-phase groups begin one row below
    // their single-phase neighbours, the 400 Hz groups 15 rows above the variable-frequency ones.
    const int links[] = {41, 42, 41, 42, 26, 27, 26, 27, 22};
    for (int g = 0; g < 9; ++g) EXPECT_EQ(A350LinkFirstRow(g), links[g]);
    EXPECT_EQ(A350LinkText(QStringLiteral("ABD_A350_RevA")), QString());
    EXPECT_EQ(A350LinkText(QStringLiteral("ABD_A350_RevB")), kLink);
    // The colour is packed with red in the lowest byte, then green, then blue; the window test
    // expects the same 31, 30, 154 as a QColor.
    EXPECT_EQ(P().linkColor & 0xFF, 31u);
    EXPECT_EQ((P().linkColor >> 8) & 0xFF, 30u);
    EXPECT_EQ((P().linkColor >> 16) & 0xFF, 154u);
}

TEST(A350Profile, StepCellsAndLimitFunctions)
{
    QLocale::setDefault(QLocale::c());
    // Dwell and slew numbers get four decimals, and an empty dwell becomes 0.0000. "1.5x" is read
    // up to its first unreadable character. A voltage is rounded to one decimal only if it was
    // stored with a decimal point: 115.26 becomes 115.3, but 115 stays 115. Words such as MAX and
    // SINE pass through unchanged.
    const struct { const char* title; const char* stored; const char* shown; } cells[] = {
        {"Dwell", "2", "2.0000"},          {"Dwell", "", "0.0000"},         {"Dwell (s)", "1.5x", "1.5000"},
        {"FSlew", "MAX", "MAX"},           {"VSlew_A", "12.5", "12.5000"},  {"Freq", "400", "400"},
        {"Freq", "400.0", "400.0"},        {"Volt_A", "115.26", "115.3"},   {"Volt_A", "115", "115"},
        {"Description", "a. b", "a. b"},   {"Comment", "1.5", "1.5"},       {"Wave_A", "SINE", "SINE"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(AirbusStepCellFromFile(QLatin1String(c.title), QLatin1String(c.stored)), QLatin1String(c.shown))
            << c.title << " " << c.stored;

    // The limit does not grow in step with the power: each doubling multiplies it by about 1.385,
    // from 144.39 at 500 VA to 200 at 1000 VA and 277.02 at 2000 VA.
    const struct { float va, unbalance; } unbalance[] = {{500, 144.39f}, {1000, 200.0f}, {2000, 277.02f}};
    for (const auto& u : unbalance) EXPECT_NEAR(AirbusUnbalanceLimit(u.va), u.unbalance, 0.005) << u.va;
    // Below 20 VA both limits stay at 0.2 in magnitude, up to and including 600 VA they follow a
    // curve, and above it they are fixed. The lead limit therefore drops a little at the edge,
    // from 0.9561 at 600 VA to 0.95 at 600.1 VA, so the comparison's side matters.
    const struct { float va, lead, lag; } pf[] = {
        {20, 0.2000f, -0.2000f}, {100, 0.4193f, -0.3747f}, {600, 0.9561f, -0.7535f}, {600.1f, 0.95f, -0.75f},
        {19.9f, 0.2f, -0.2f},
    };
    for (const auto& l : pf) {
        EXPECT_NEAR(AirbusPowerFactorLeadLimit(l.va), l.lead, 0.00005) << l.va;
        EXPECT_NEAR(AirbusPowerFactorLagLimit(l.va), l.lag, 0.00005) << l.va;
    }
    // Measurements match the frequency by bands of their own: 840 already gives index 15, where
    // the window's start item gives 14 even for 900. With the last argument true the index is 0
    // whatever the frequency.
    const MeasProfile& m = A350MeasProfile();
    EXPECT_EQ(m.matchFrequencyIndex(m, 840, false), 15);
    EXPECT_EQ(m.matchFrequencyIndex(m, 300, false), 1);
    EXPECT_EQ(m.matchFrequencyIndex(m, 880, true), 0);
    EXPECT_EQ(m.sweepEntries(3, 16).size(), 15);
    EXPECT_TRUE(m.sweepEntries(4, 16).isEmpty());
}

TEST_F(A350Engine, LabelsRefusalsAndTheFrequencyListPerGroup)
{
    ASSERT_TRUE(WriteText(program.file("ABD350UserTestLibraries.txt"), "MyLib\r\nOther\r\n"));
    // The fixture filled the list before the library file existed, so it has to be filled again:
    // four fixed revisions and two libraries make six.
    engine->FillRevisionList();
    ASSERT_EQ(engine->Revisions().size(), 6);
    view.ticked = 0;
    // Position 5 is the second library. Both libraries count as test revision 4, yet the label's
    // letter follows the position: 5 gives F and 4 gives E. Position 2 likewise shows C although
    // its item is RevB1.
    engine->RevisionClick(5);
    EXPECT_EQ(view.groupLabel, QStringLiteral("A350_F, SVF"));   // the letter of the list position
    EXPECT_EQ(engine->TestRevision(), 4);
    view.ticked = 0;
    engine->RevisionClick(2);
    EXPECT_EQ(view.groupLabel, QStringLiteral("A350_C, SVF"));
    engine->RevisionClick(4);
    EXPECT_EQ(view.groupLabel, QStringLiteral("A350_E, SVF"));
    EXPECT_EQ(engine->LibraryFolder(), QStringLiteral("/MyLib/"));

    // Going on to TVF keeps the 400 Hz item that TCFH had set and only unlocks the list, so a
    // change of group does not by itself choose another frequency here.
    view.TickGroup(7);   // TCFH: 400 Hz, list disabled
    EXPECT_EQ(view.frequencyItem, 2);
    EXPECT_FALSE(view.frequencyEnabled);
    view.TickGroup(1);   // TVF: 400 Hz, list enabled
    EXPECT_EQ(view.frequencyItem, 2);
    EXPECT_TRUE(view.frequencyEnabled);

    // A refused group shows exactly one message and the view's tick goes back to the group before.
    // The log is cleared first so that the count covers this click alone.
    ClearMsgBoxLog();
    view.TickGroup(8);   // LDC in AC: refused, TVF stays
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("WARNING: Power source is in AC mode.")));
    EXPECT_EQ(view.ticked, 1);

    gOutputMode = ModeDc;
    // Engine and view are put on LDC together, because the refused tick below has to return to the
    // group in force.
    engine->SetPowerGroup(8);
    view.ticked = 8;
    ClearMsgBoxLog();
    view.TickGroup(0);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("WARNING: Power source is in DC mode.")));
    EXPECT_EQ(view.ticked, 8);
}

TEST_F(A350Engine, StepFilesKeepTheirNumbersAndLongTextComesBackOnOneLine)
{
    QLocale::setDefault(QLocale::c());
    const QString path = program.file("steps.ini");
    GridTable& steps = engine->StepTable();
    steps.Resize(2, 7);
    // The first title is empty because columns count from 1. Columns 2 and 3 share a title on
    // purpose: the file finds values by title, so both come back with the value of the later one.
    steps.titles = {QString(), "Freq", "Volt_A", "Volt_A", "Dwell", "Loop", "Comment", "Description"};
    steps.SetCell(1, 1, "400");
    steps.SetCell(1, 2, "115.26");
    steps.SetCell(1, 3, "120");
    steps.SetCell(1, 4, "2");
    // A step file keeps a text on one line: the line break is saved as two blanks, one for each of
    // its two characters, and is not restored on loading.
    steps.SetCell(1, 7, "First line\r\nsecond line");
    steps.SetCell(2, 4, "0.4");
    steps.SetCell(2, 5, "10");
    view.phaseDisplay = true;
    ASSERT_TRUE(engine->SaveTestSequenceFile(path));
    ASSERT_TRUE(engine->LoadTestSequenceFile(path));
    const GridTable& t = engine->StepTable();
    EXPECT_EQ(t.Cell(1, 1), QStringLiteral("400"));
    EXPECT_EQ(t.Cell(1, 2), QStringLiteral("120"));   // two columns of one title: the later one's value
    EXPECT_EQ(t.Cell(1, 3), QStringLiteral("120"));
    EXPECT_EQ(t.Cell(1, 4), QStringLiteral("2.0000"));
    EXPECT_EQ(t.Cell(1, 7), QStringLiteral("First line  second line"));
    // Step 2 lasts its dwell times its loops, 0.4 s x 10 = 4 s. The 2 s of step 1 are not counted
    // in.
    EXPECT_EQ(StepTimeText(t, 2), QStringLiteral("Selected step: 000:00:00:00 / 000:00:00:04"));

    // With titles of their own the two columns no longer overwrite each other. The value is set
    // again because the load above left 120 in the cell; this time it survives and comes back as
    // 115.3. The reference steps stays in use across loads, so loading has to refill the same
    // table.
    steps.titles[3] = QStringLiteral("Volt_B");
    steps.SetCell(1, 2, "115.26");
    ASSERT_TRUE(engine->SaveTestSequenceFile(path));
    ASSERT_TRUE(engine->LoadTestSequenceFile(path));
    EXPECT_EQ(engine->StepTable().Cell(1, 2), QStringLiteral("115.3"));
    // A longer old file: only NoRows rows come back.
    engine->StepTable().Resize(1, 7);
    ASSERT_TRUE(engine->SaveTestSequenceFile(path));
    ASSERT_TRUE(engine->LoadTestSequenceFile(path));
    EXPECT_EQ(engine->StepTable().Rows(), 1);
}

TEST_F(A350Window, OpeningBuildsTheListOfTheSavedRevisionAndPicksGroupAndEntry)
{
    // Each row gives the state before opening, then the expected list length, item, group and
    // first commands. The frequency item is settled before the group: 380 Hz picks item 2, which
    // sets 400 Hz, and only then does the group become 5, TCF. Chosen from 380 it would be 1. DC
    // sends no frequency.
    const struct {
        int mode, phase, rev;
        float freq;
        int entries, item, group;
        QStringList first;
    } cases[] = {
        {ModeAc, PhaseThree, 3, 60, 13, 1, 1, {"freq:slew 440;:freq 360.0", "abort;:freq:slew max"}},
        {ModeAc, PhaseThree, 1, 380, 16, 2, 5, {"freq:slew 440;:freq 400.0", "abort;:freq:slew max"}},
        {ModeAc, PhaseSingle, 1, 420, 16, 2, 4, {"freq:slew 440;:freq 400.0", "abort;:freq:slew max"}},
        {ModeAc, PhaseSingle, 9, 360, 16, 1, 0, {"freq:slew 440;:freq 360.0", "abort;:freq:slew max"}},
        {ModeDc, PhaseThree, 1, 60, 16, 0, 8, {"inst:coup all"}},
    };
    for (const auto& c : cases) {
        gOutputMode = c.mode;
        gPhaseMode = c.phase;
        gFreq = c.freq;
        gAbd350TestRev = c.rev;
        gOption[OptAdv] = 0;
        // Revision 9 stands for a saved library that is no longer listed; the window then falls
        // back to index 1, RevB, so the files have to lie in that folder.
        const QString rev = FixedRevisionItems(P())[c.rev == 9 ? 1 : c.rev];
        // Row 1 of the table names "steps". In the DC case the window opens that file by itself,
        // which the step description further down shows. Both files have to exist before the
        // window is built.
        WriteLines(Folder(rev) + "ABD_A350_Structure_LDC.ini", LinkTable(30));
        WriteLines(Folder(rev) + "steps.ini", TableFileLines({"Volt_A", "Dwell", "Description"}, {{"28", "1", "LDC steps"}}));
        Connect();
        auto w = OpenA350();
        EXPECT_EQ(w->cmbTestFrequency->count(), c.entries) << c.rev;
        EXPECT_EQ(w->cmbTestFrequency->currentIndex(), c.item) << c.freq;
        EXPECT_EQ(Ticked(*w), c.group);
        EXPECT_EQ(w->cmbAirFrame->currentText(), rev);
        const QStringList lines = Lines(0);
        ASSERT_GE(lines.size(), c.first.size());
        EXPECT_EQ(lines.mid(0, c.first.size()), c.first);
        if (c.mode == ModeDc) {
            EXPECT_FALSE(lines.join(' ').contains(QStringLiteral("freq ")));
            EXPECT_EQ(w->txtStepDescription->toPlainText(), QStringLiteral("LDC steps"));
        }
        EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join('|'));

        // Tab choices only switch pages.
        Unit(0).ClearLog();
        for (int tab : {1, 2, 0}) w->tabSections->setCurrentIndex(tab);
        EXPECT_TRUE(Lines(0).isEmpty()) << qPrintable(Lines(0).join('|'));
    }
}

TEST_F(A350Window, ARevisionChangeKeepsTheChosenEntryWhenTheNewListHasIt)
{
    // Opens on RevC, whose list is the short one with 13 entries, so the change that follows
    // lengthens the list.
    gAbd350TestRev = 3;
    gFreq = 400;
    Connect();
    auto w = OpenA350();
    ASSERT_EQ(w->cmbTestFrequency->count(), 13);
    ASSERT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("400_Hz"));
    Unit(0).ClearLog();
    // The entry is kept by its text. As the frequency stays the same, nothing about it may reach
    // the source.
    w->cmbAirFrame->setCurrentIndex(1);
    EXPECT_EQ(w->cmbTestFrequency->count(), 16);
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("400_Hz"));
    EXPECT_FALSE(Lines(0).join('|').contains(QStringLiteral("freq")));

    w->cmbTestFrequency->setCurrentIndex(15);   // 900 Hz is not in RevC's list: chosen by gFreq again
    EXPECT_FLOAT_EQ(gFreq, 900.0f);
    // The log is emptied so that only the change back to RevC is seen. 900 Hz is above that list's
    // end, so the last entry, 800_Hz, is taken and, unlike before, sent to the source.
    Unit(0).ClearLog();
    w->cmbAirFrame->setCurrentIndex(3);
    EXPECT_EQ(w->cmbTestFrequency->count(), 13);
    EXPECT_EQ(w->cmbTestFrequency->currentText(), QStringLiteral("800_Hz"));
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("freq:slew 440;:freq 800.0")));
}

TEST_F(A350Window, TheLinkRowsOpenTheSwitchingTransientsWindowWithItsCaption)
{
    QStringList captions;
    // The handler holds a reference to the local list of captions, so it must not outlive this
    // test; the last line replaces it with an empty one.
    Forms::Register(QStringLiteral("frmABD0100Dips"), [&](const Forms::Request& r) {
        EXPECT_EQ(r.action, Forms::Action::ShowModeless);
        captions << r.caption;
    });
    gFreq = 60;
    // The TVF link rows are 42 and 43. The 45-row tables contain them, the 30-row one of RevB1
    // does not.
    WriteLines(Folder("ABD_A350_RevB") + "ABD_A350_Structure_TVF.ini", LinkTable(45));
    WriteLines(Folder("ABD_A350_RevA") + "ABD_A350_Structure_TVF.ini", LinkTable(45));
    WriteLines(Folder("ABD_A350_RevB1") + "ABD_A350_Structure_TVF.ini", LinkTable(30));
    auto w = OpenA350();
    ASSERT_EQ(Ticked(*w), 1);
    Grid& g = *w->grdTestNumbers;
    // Grid texts and LinkRows count from 1, while cellClicked and setCurrentCell count from 0. Row
    // 42, column 7 is therefore the click (41, 6).
    EXPECT_EQ(g.text(42, 7), kLink);
    EXPECT_EQ(g.text(43, 7), kLink);
    EXPECT_EQ(g.text(41, 7), QString());
    EXPECT_EQ(g.foreColor(42, 7), QColor(31, 30, 154));
    EXPECT_EQ(w->Engine().LinkRows(), (QList<int>{42, 43}));
    {   // The shipped tables with their link, at the window's default size.
        frmTestTables real(P(), nullptr, ProgramFolder());
        real.show();
        // Pending events are handled first so that the window is laid out before the grid scrolls
        // to its last rows, where the link is.
        QCoreApplication::processEvents();
        real.grdTestNumbers->scrollToBottom();
        EXPECT_WINDOW_OK(&real);
        real.tabSections->setCurrentIndex(1);
        EXPECT_WINDOW_OK(&real);
    }

    // One row above the link and one column beside it: neither may open the window, which needs
    // both a link row and column 7.
    emit g.cellClicked(40, 6);   // row 41
    emit g.cellClicked(41, 5);   // row 42, column 6
    EXPECT_TRUE(captions.isEmpty());
    emit g.cellClicked(42, 6);   // row 43, column 7
    EXPECT_EQ(captions, QStringList{"ABD 350 Switching Transients"});
    // The pointer goes by the row alone: column 0 of a link row already shows the hand, although a
    // click opens the window only in column 7.
    g.setCurrentCell(41, 0);
    EXPECT_EQ(g.viewport()->cursor().shape(), Qt::PointingHandCursor);
    g.setCurrentCell(2, 0);
    EXPECT_EQ(g.viewport()->cursor().shape(), Qt::ArrowCursor);

    w->cmbAirFrame->setCurrentIndex(0);   // RevA: empty link cells still open the window
    EXPECT_EQ(g.text(42, 7), QString());
    emit g.cellClicked(41, 6);
    EXPECT_EQ(captions.size(), 2);

    w->cmbAirFrame->setCurrentIndex(2);   // a table shorter than its link rows: no link
    EXPECT_TRUE(w->Engine().LinkRows().isEmpty());
    // Replaces the handler that refers to captions, which ends with this test.
    Forms::Register(QStringLiteral("frmABD0100Dips"), {});
}

TEST_F(A350Window, ClosingWithEditsAndYesKeepsTheWindowAndEndsTheTriggerOutput)
{
    chosen = {program.file("kept.ini")};
    Connect();
    // Set by hand so that both outcomes can be told apart: a close that is held back leaves it
    // true, a completed close clears it.
    gA350TablesLoaded = true;
    auto w = OpenA350();
    LoadSteps(*w, {"Volt_A", "Dwell", "Description"}, {{"115", "1", "edited"}});
    w->Engine().SetStepTableChanged(true);
    Unit(0).ClearLog();
    answers = {vbYes};
    // Yes saves the steps but still answers false, so the window stays open and the user has to
    // close it again. The trigger output is ended even so.
    EXPECT_FALSE(w->Steps().QueryClose());
    // File > Save As: the dialog, the edited table in the file, nothing left unsaved.
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Save);
    GridTable saved;
    // The file is read into a fresh table, because the window's own table would show the edit even
    // if nothing had been written.
    ASSERT_TRUE(ReadGridFile(program.file("kept.ini"), GridFileKind::StepFile, P().stepFileMaxCols, saved, nullptr));
    EXPECT_EQ(saved.Cell(1, 3), QStringLiteral("edited"));
    EXPECT_FALSE(w->Engine().StepTableChanged());
    EXPECT_TRUE(gA350TablesLoaded);
    QStringList lines = Lines(0);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));

    // Edits again, No: the window closes unsaved, with the revision kept for the next opening.
    w->Engine().SetStepTableChanged(true);
    w->cmbAirFrame->setCurrentIndex(2);
    Unit(0).ClearLog();
    // The answer is queued only after the revision change, so it belongs to the question on
    // closing. No must not open a second save dialog: the count stays at 1.
    answers = {vbNo};
    EXPECT_TRUE(w->Steps().QueryClose());
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_FALSE(gA350TablesLoaded);
    EXPECT_EQ(gAbd350TestRev, 2);
    lines = Lines(0);
    EXPECT_EQ(lines.value(0), QStringLiteral("inst:coup all"));   // the list memory reset
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    SetFileDialogResponder(nullptr);
}

TEST_F(A350Window, TheLimitsChoiceHoldsOverActivationsAndJudgesTheNextMeasurement)
{
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
    gReportFolder = program.file(QStringLiteral("Reports"));
    gAcqInterval = 10.4f;
    gFreq = 400;
    gOutputOn = 1;
    // Each table has its own values, so a number on the panel tells which table is in use: order 2
    // allows 12 in table 7, 8 in table 8 and 11 in table 6. The measured 10 % lies between the
    // first two, so the choice of table decides the verdict.
    ASSERT_TRUE(WriteText(Folder("ABD_A350_RevB") + "ABD_A350_Distortion_Limits.ini",
                          "[TABLE_A0]\r\nIthd=20.0\r\n[TABLE_A6]\r\nIthd=9.0\r\nIHarmLimit_2=11\r\n"
                          "[TABLE_A7]\r\nIthd=10.0\r\nIHarmLimit_2=12\r\n[TABLE_A8]\r\nIthd=8.0\r\nIHarmLimit_2=8\r\n"));
    Connect();
    // The list starts with order 0, so 10 is the fundamental and 1 is order 2, a tenth of it.
    // Zeros fill it up to 51 values, orders 0 to 50.
    QStringList spectrum{"0", "10", "1"};   // order 2 at 10 % of the fundamental
    while (spectrum.size() < 51) spectrum << QStringLiteral("0");
    link.Source().SetValue(QStringLiteral("harmCurr"), spectrum.join(u','));
    auto w = OpenA350();
    w->Form_Activate();
    TablesMeasPanel& m = w->Measurement();
    ASSERT_NE(m.fraCurrDistSelect, nullptr);
    EXPECT_EQ(m.fraCurrDistSelect->title(), QStringLiteral("Limits:"));
    EXPECT_EQ(m.fraCurrDistSelect->toolTip(), QStringLiteral("Select Table A.8 for EUT's rated over 20KVA"));
    EXPECT_EQ(m.optDistTable[0]->text(), QStringLiteral("Tbl 7"));
    EXPECT_EQ(m.optDistTable[1]->text(), QStringLiteral("Tbl 8"));
    // Both read the cell anew at each call, because the grid is rewritten during the test. Row
    // index 1 is order 2; column 3 holds the limit and column 4 the verdict.
    auto limit = [&] { return m.grdSpectrum[0]->item(1, 3)->text(); };
    auto verdict = [&] { return m.grdSpectrum[0]->item(1, 4)->text(); };
    EXPECT_FALSE(m.fraCurrDistSelect->isHidden());
    EXPECT_TRUE(m.optDistTable[0]->isChecked());
    EXPECT_EQ(m.txtCDistLimit->text(), QStringLiteral("10.0"));
    EXPECT_EQ(limit(), QStringLiteral("12.00"));
    m.cmdUpdateMeas->click();
    ASSERT_EQ(verdict(), QStringLiteral("Pass"));

    // "Tbl 8": the limits at once, the verdicts with the next measurement.
    m.optDistTable[1]->click();
    EXPECT_EQ(limit(), QStringLiteral("8.00"));
    EXPECT_EQ(m.txtCDistLimit->text(), QStringLiteral("8.0"));
    EXPECT_EQ(verdict(), QStringLiteral("Pass"));
    // Active again (the switching-transients window closed): the choice holds and judges.
    w->Form_Activate();
    EXPECT_TRUE(m.optDistTable[1]->isChecked());
    EXPECT_EQ(limit(), QStringLiteral("8.00"));
    m.cmdUpdateMeas->click();
    EXPECT_EQ(verdict(), QStringLiteral("Fail"));
    EXPECT_EQ(limit(), QStringLiteral("8.00"));

    // Single-phase: table 6 without the choice; three-phase AC again starts from "Tbl 7"; DC: table 0.
    gPhaseMode = PhaseSingle;
    w->Form_Activate();
    EXPECT_TRUE(m.fraCurrDistSelect->isHidden());
    EXPECT_EQ(limit(), QStringLiteral("11.00"));
    gPhaseMode = PhaseThree;
    w->Form_Activate();
    EXPECT_FALSE(m.fraCurrDistSelect->isHidden());
    EXPECT_TRUE(m.optDistTable[0]->isChecked());
    EXPECT_EQ(limit(), QStringLiteral("12.00"));
    gOutputMode = ModeDc;
    w->Form_Activate();
    EXPECT_TRUE(m.fraCurrDistSelect->isHidden());
    EXPECT_EQ(m.txtCDistLimit->text(), QStringLiteral("20.0"));

    // The other standards have no such choice.
    for (const TableProfile* other : AllTableProfiles()) {
        // Profiles are told apart by address: AllTableProfiles has to hold the very object that
        // P() returns, or the A350 itself would be checked as one of the others.
        if (other != &P()) {
            EXPECT_EQ(frmTestTables(*other, nullptr, program.path()).Measurement().fraCurrDistSelect, nullptr) << other->key;
        }
    }
}

TEST_F(A350Window, StartClearsTheAcquiredDataAtTheRelayStepBeforeTheChecks)
{
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
    gReportFolder = program.file(QStringLiteral("Reports"));
    gFreq = 400;   // TCF: one measurement at 400 Hz
    auto w = OpenA350();
    w->Form_Activate();
    // The output counts as on for the measurement, which leaves data to be cleared. It is set to
    // off again further down so that Start has to ask about the relay first.
    gOutputOn = 1;
    w->Meas().AutoAcquireClick();
    ASSERT_TRUE(w->Meas().EutDataAcquired());
    LoadSteps(*w, {"Volt_A", "Dwell"}, {{"400", "1"}});   // above the range: the voltage check asks
    gOutputOn = 0;
    answers = {vbCancel};   // the relay stays open: nothing cleared
    w->cmdStart->click();
    EXPECT_TRUE(w->Meas().EutDataAcquired());
    // The answers are used in the order of the questions: relay, then voltage. The refusal stops
    // the run but does not open the relay again, and the empty list at the end proves that both
    // questions were asked.
    answers = {vbOK, vbNo};   // the relay closes, the voltage check refuses: already cleared
    w->cmdStart->click();
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_FALSE(w->Meas().EutDataAcquired());
    EXPECT_TRUE(answers.empty());
}

// Without a source the output settings panel holds no source's state (0 V, and the variable-frequency
// list's first entry): the report's nominal conditions are those of the run's first step.
TEST_F(A350Window, InSimulationTheReportNamesTheFirstStepsConditions)
{
    // The two steps differ in voltage and frequency, so 115 and 400 can only come from the first.
    // Taking the last step would give 100 and 360, and the panel would give 0 V.
    gOutputOn = 1;
    gPhase[0].Voltage = 0;
    // Speeds up the clock for the two half-second steps. It is put back to 1 right after the run,
    // before the results are looked at.
    Clock::SetSpeed(50);
    auto w = OpenA350();
    w->Form_Activate();
    LoadSteps(*w, {"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Dwell", "Loop", "Description"},
              {{"400", "MAX", "115", "MAX", "", "0.5", "1", "a"}, {"360", "MAX", "100", "MAX", "", "0.5", "1", "b"}});
    w->cmdStart->click();
    Clock::SetSpeed(1);
    const TestReportData r = w->TakeReportSnapshot().record;
    EXPECT_EQ(r.NominalVoltage, QStringLiteral("115"));
    EXPECT_EQ(r.NominalFrequency, QStringLiteral("400"));
    // The record keeps the voltage as the step has it, 115; the report's cell adds one decimal and
    // the unit.
    EXPECT_EQ(TextAt(BuildTableReport(P(), w->TakeReportSnapshot()), QStringLiteral("Bk105")), QStringLiteral("115.0 V AC"));
}

TEST_F(A350Window, NineGroupsFitTheWindow)
{
    for (int phase : {PhaseThree, PhaseSingle}) {
        gPhaseMode = phase;
        auto w = OpenA350();
        w->Form_Activate();
        // The odd groups up to 7 are the three-phase ones and are locked in single-phase mode.
        // LDC, group 8, has to stay visible in both modes, and the window has to hold all nine.
        for (int g : {1, 3, 5, 7}) EXPECT_EQ(w->optTestTable[size_t(g)]->isEnabled(), phase == PhaseThree);
        EXPECT_FALSE(w->optTestTable[8]->isHidden());
        EXPECT_WINDOW_OK(w.get());
        SaveWindowImage(w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("a350_window_%1.png")).arg(phase));
    }
}

TEST(A350Run, TheListStartsAtOnceInEveryOutputMode)
{
    gOutputMode = ModeAc;
    gFreq = 400;
    // The last argument alone makes the difference: with it the list starts on an immediate
    // trigger, without it the start waits for a phase.
    const QStringList ac = ArmListTriggerCommands(0.0f, false, true);
    EXPECT_EQ(ac.last(), QStringLiteral(":init:cont 0;:trig:sync:sour imm"));
    EXPECT_TRUE(ArmListTriggerCommands(0.0f, false, false).last().contains(QStringLiteral("sync:sour phas")));
    // The profile's mask receives the present frequency with one decimal, so 400 becomes list:freq
    // 400.0.
    EXPECT_TRUE(ResetListMemoryCommands(QLatin1String(A350Profile().resetListFreqMask)).contains("list:freq 400.0;:list:freq:slew max"));
}

TEST(A350Meas, PowerFactorAgainstTheLimitsMagnitudeAndTheChosenThreePhaseTable)
{
    QLocale::setDefault(QLocale::c());
    const MeasProfile& m = A350MeasProfile();
    // The sign of the angle picks the limit: 10 judges against 0.75 and -10 against 0.95, so 0.940
    // fails only because it leads. 1000 VA is above 600, where both limits are fixed. The panel
    // shows the lag limit as -0.75 whichever of the two has judged.
    const struct { const char* a; const char* b; const char* c; bool three; float va, angle; const char* result; } cases[] = {
        {"0.950", "-0.800", "0.900", true, 1000, 10, "Fail"},   // -0.80 judged against 0.75
        {"0.950", "0.800", "0.900", true, 1000, 10, "Pass"},
        {"0.750", "0.990", "0.990", true, 1000, 10, "Pass"},    // equal to the lag limit's magnitude
        {"0.940", "0.990", "0.990", true, 1000, -10, "Fail"},   // leading: 0.95
        {"0.950", "0.100", "0.100", false, 1000, -10, "Pass"},  // one phase: B and C not looked at
    };
    for (const auto& c : cases) {
        MeasPanel panel;
        panel.powerFactor = {QLatin1String(c.a), QLatin1String(c.b), QLatin1String(c.c)};
        PfLimitInput in;
        in.va = c.va;
        JudgePowerFactor(panel, m, false, c.three, in, c.angle);
        EXPECT_EQ(panel.pfResult, QLatin1String(c.result)) << c.a << " " << c.b << " " << c.angle;
        EXPECT_EQ(panel.pfLagLimit, QStringLiteral("-0.75"));
    }
    // Unbalance: judged from 500 VA.
    MeasPanel panel;
    // The sum decides whether there is a verdict: 166.6 + 166.6 + 166.7 = 499.9 VA stays below 500
    // and shows dashes, while 100 + 200 + 200 reaches it exactly and is judged.
    JudgeUnbalance(panel, m, std::array<float, 3>{166.6f, 166.6f, 166.7f});
    EXPECT_EQ(panel.powerLev[3], QStringLiteral("-- %"));
    JudgeUnbalance(panel, m, std::array<float, 3>{100.0f, 200.0f, 200.0f});
    EXPECT_EQ(panel.unbalanceShade, Shade::Judged);   // 100 VA apart, limit 144.39

    EXPECT_EQ(MeasDataFileName(A350Profile(), 15), QStringLiteral("MeasData_ABD_A350_900_Hz.txt"));
    EXPECT_EQ(FrequencySuffix(m, 15), QStringLiteral("900_Hz"));

    // The order of these calls matters, because the state is carried from one to the next: the
    // single-phase call ends the choice of table 8, so the same three-phase call gives 8 before it
    // and 7 after it.
    TablesWindowState state;
    gOutputMode = ModeAc;
    gPhaseMode = PhaseThree;
    EXPECT_EQ(ActivationLimitSet(A350Profile(), state), 7);
    state.chosenThreePhaseLimitSet = 8;
    EXPECT_EQ(ActivationLimitSet(A350Profile(), state), 8);   // kept, e.g. after another window
    EXPECT_EQ(ActivationLimitSet(Ms704Profile(), state), 3);  // a profile without the choice
    gPhaseMode = PhaseSingle;
    EXPECT_EQ(ActivationLimitSet(A350Profile(), state), 6);
    gPhaseMode = PhaseThree;
    EXPECT_EQ(ActivationLimitSet(A350Profile(), state), 7);   // the choice ended with three-phase AC
    gOutputMode = ModeDc;
    EXPECT_EQ(ActivationLimitSet(A350Profile(), state), 0);
}

TEST(A350Meas, TheShippedLimitFilesHoldTheFourTables)
{
    QLocale::setDefault(QLocale::c());
    const MeasProfile& m = A350MeasProfile();
    for (const QString& rev : FixedRevisionItems(A350Profile())) {
        const QString folder = QDir(ProgramFolder()).filePath(rev);
        const QString path = DistortionLimitsPath(m, ProgramFolder(), "/" + rev + "/");
        EXPECT_EQ(path, folder + "/ABD_A350_Distortion_Limits.ini");
        ASSERT_TRUE(QFile::exists(path)) << qPrintable(path);
        // Comparing one order of both tables shows that the two sections really differ and that
        // one is not read in place of the other.
        const DistortionLimits a7 = LoadDistortionLimits(m, path, 7), a8 = LoadDistortionLimits(m, path, 8);
        EXPECT_EQ(a7.thd, QStringLiteral("10.0"));
        EXPECT_EQ(a8.thd, QStringLiteral("8.0"));
        EXPECT_EQ(a7.orders.size(), 50);
        EXPECT_EQ(a7.orders[0], QStringLiteral("0.00"));
        EXPECT_NE(a7.orders[4], a8.orders[4]);
        EXPECT_EQ(LoadDistortionLimits(m, path, 0).thd, QStringLiteral("12.0"));
        // Every group's table is long enough for its link rows and names step files that exist.
        for (int g = 0; g < 9; ++g) {
            GridTable t;
            QString error;
            ASSERT_TRUE(ReadGridFile(folder + "/" + TestTableFileName(A350Profile(), g), GridFileKind::TestTable, 12, t, &error));
            // The link takes its first row and the one after it, hence the 1 added: TVF with first
            // row 42 needs at least 43 rows.
            EXPECT_GE(t.Rows(), A350LinkFirstRow(g) + 1);
            EXPECT_EQ(t.Cols(), 8);
            // The step file is named in the last column without its extension. Only the first row
            // of each table is looked up.
            const QString step = t.Cell(1, t.Cols());
            EXPECT_TRUE(QFile::exists(folder + "/" + step + ".ini")) << qPrintable(step);
        }
        QFile list(WaveformListPath(A350Profile(), ProgramFolder(), "/" + rev + "/", 0));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << qPrintable(list.fileName());
        // The waveform list has the form of a user library list, one name per line, so the same
        // reader serves. Each revision has to list exactly two waveforms, and both have to be
        // readable.
        const QStringList names = ParseUserLibraryList(list.readAll());
        EXPECT_EQ(names.size(), 2);
        for (const QString& name : names) {
            ArbPoints points{};
            EXPECT_TRUE(ReadWaveformFile(WaveformFilePath(ProgramFolder(), "/" + rev + "/", name), points)) << qPrintable(name);
        }
    }
}

TEST_F(A350Window, TheWorkedExampleRunsOnTheListAndStartsAtOnce)
{
    gPhaseMode = PhaseSingle;
    gOutputOn = 1;
    gFreq = 400;
    Connect();
    auto w = OpenA350();
    // Single-phase needs only the phase A cells, so those of B and C stay empty. The loops 1, 2, 1
    // become the list's repeats 0,1,0, because a repeat counts the runs after the first.
    LoadSteps(*w, {"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C", "VSlew_C",
                   "Wave_C", "Dwell", "Loop", "Link", "Description"},
              {{"400", "MAX", "115", "MAX", "", "", "", "", "", "", "", "1", "1", "", "a"},
               {"400", "MAX", "115", "MAX", "", "", "", "", "", "", "", "2", "2", "", "b"},
               {"400", "MAX", "115", "MAX", "", "", "", "", "", "", "", "3", "1", "", "c"}});
    Unit(0).ClearLog();
    w->cmdStart->click();
    const QStringList lines = Lines(0);
    const QStringList order{":init:cont 0;:trig:sync:sour imm", "list:count 1;:list:repeat 0,1,0",
                            "list:freq 400.0,400.0,400.0;:list:freq:slew max,max,max", "inst:coup none;:inst:nsel 1",
                            "list:volt 115.0000,115.0000,115.0000;:list:volt:slew max,max,max",
                            "list:dwell 1.0000,2.0000,3.0000", ":init"};
    qsizetype at = 0;
    for (const QString& l : order) {
        // Each search starts behind the last hit, which checks the order but allows other commands
        // in between. A missing line gives -1 and fails, and the position stays put so that the
        // lines after it are still checked.
        const qsizetype i = lines.indexOf(l, at);
        EXPECT_GE(i, at) << qPrintable(l) << "\n" << qPrintable(lines.join('\n'));
        if (i >= 0) at = i + 1;
    }
    EXPECT_TRUE(lines.filter(QStringLiteral("sync:phas")).isEmpty());
    // The run has to finish by ending the trigger output, with the same last command as on closing
    // the window.
    EXPECT_EQ(lines.last(), QStringLiteral("OUTP:TTLT:MODE FSTR"));
}
