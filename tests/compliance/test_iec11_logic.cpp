// The IEC 61000-4-11 window's plain functions: the grid layouts, the edition and phase choices, the file
// names and the user data file, and the commands of one step.
#include "common/qtprinters.h"
#include "common/testutil.h"
#include "compliance/iec411/iec11_logic.h"
#include "compliance/services/gridcaption.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct ColumnCase {
    int layout, edition, col;
    const char* header;
    CellKind kind;
    double min, max;
    int decimals;
    double width;
};

TEST(Iec11Grid, LayoutsShowHeadersKindsRangesDecimalsAndWidths)
{
    using K = CellKind;
    const ColumnCase cases[] = {
        // Dips and interruptions, the same in both editions.
        {0, 0, 1, "Dip to % Unom", K::Integer, 0, 100, 0, 10.8}, {0, 1, 1, "Dip to % Unom", K::Integer, 0, 100, 0, 10.8},
        {0, 0, 2, "Ts (Cycles)", K::Number, 0.5, 2000, 1, 8}, {0, 1, 2, "Ts (Cycles)", K::Number, 0.5, 2000, 1, 8},
        {0, 0, 3, "Start Phase", K::Number, -360, 360, 2, 10}, {0, 1, 3, "Start Phase", K::Number, -360, 360, 2, 10},
        {0, 0, 4, "Repeat", K::Integer, 1, 100, 0, 7}, {0, 0, 5, "Gap (s)", K::Integer, 3, 60, 0, 6},
        {0, 1, 6, "Delay (s)", K::Integer, -1, 60, 0, 6}, {0, 1, 7, "Select", K::CheckBox, 0, 0, 0, 7},
        // Variations, edition 2.0 (cycles) and 1.0 (seconds).
        {1, 1, 1, "Var to % Unom", K::Integer, 0, 100, 0, 10}, {1, 0, 1, "Var to % Unom", K::Integer, 0, 100, 0, 10},
        {1, 1, 2, "Td (cycles)", K::Number, 0, 500, 1, 8.6}, {1, 0, 2, "Fall Time (s)", K::Number, 0.02, 10, 3, 8.6},
        {1, 1, 3, "Ts (cycles)", K::Number, 0, 6000, 1, 8.6}, {1, 0, 3, "Hold Time (s)", K::Number, 0.02, 120, 3, 8.6},
        {1, 1, 4, "Ti (cycles)", K::Number, 0, 500, 1, 8.6}, {1, 0, 4, "Rise Time (s)", K::Number, 0.02, 10, 3, 8.6},
        {1, 0, 5, "Repeat", K::Integer, 1, 100, 0, 6}, {1, 1, 6, "Delay (s)", K::Integer, -1, 60, 0, 6.8},
        {1, 0, 7, "Select", K::CheckBox, 0, 0, 0, 7},
    };
    for (const ColumnCase& c : cases) {
        Grid g;
        SetupSequenceGrid(g, c.layout, c.edition, QLatin1Char('.'));
        const QString what = QStringLiteral("layout %1 edition %2 col %3").arg(c.layout).arg(c.edition).arg(c.col);
        ASSERT_EQ(g.maxRows(), 100);
        ASSERT_EQ(g.maxCols(), 7);
        EXPECT_EQ(g.text(0, c.col), QLatin1String(c.header)) << what.toStdString();
        const CellFormat f = g.format(50, c.col);
        EXPECT_EQ(int(f.kind), int(c.kind)) << what.toStdString();
        // The table's width exactly; the grid's at least that, and as wide as the caption (and the check
        // box's "Include") needs.
        EXPECT_EQ(Iec11Columns(c.layout, c.edition).at(c.col - 1).width, c.width) << what.toStdString();
        EXPECT_GE(g.colWidth(c.col), c.width - 0.2) << what.toStdString();
        EXPECT_GE(g.colWidth(c.col), CaptionWidth(g, c.col) - 0.2) << what.toStdString();
        if (c.kind != K::CheckBox && CaptionWidth(g, c.col) < c.width) {
            EXPECT_NEAR(g.colWidth(c.col), c.width, 0.2) << what.toStdString();
        }
        if (c.kind == K::CheckBox) {
            EXPECT_EQ(f.caption, QStringLiteral("Include")) << what.toStdString();
            EXPECT_TRUE(f.align & Qt::AlignLeft) << what.toStdString();
            EXPECT_EQ(g.backColor(100, c.col), QColor(192, 192, 192)) << what.toStdString();
            EXPECT_TRUE(g.isChecked(1, c.col) && g.isChecked(100, c.col)) << what.toStdString();
            continue;
        }
        EXPECT_EQ(f.min, c.min) << what.toStdString();
        EXPECT_EQ(f.max, c.max) << what.toStdString();
        if (c.kind == K::Number) {
            EXPECT_EQ(f.decimals, c.decimals) << what.toStdString();
        }
        if (c.kind == K::Integer) {
            EXPECT_TRUE(f.spin) << what.toStdString();
        }
    }
}

TEST(Iec11Grid, EditionChangeKeepsValuesAndTicksEverySelect)
{
    Grid g;
    SetupSequenceGrid(g, Iec11Variations, Iec411Ed2004, QLatin1Char(','));
    g.setText(1, 1, QStringLiteral("70"));
    g.setText(1, 2, QStringLiteral("2.5"));
    g.setText(3, 3, QStringLiteral("10"));
    g.setChecked(1, 7, false);
    g.setChecked(3, 7, false);
    EXPECT_EQ(g.text(1, 2), QStringLiteral("2,5"));
    SetupSequenceGrid(g, Iec11Variations, Iec411Ed1994, QLatin1Char(','));
    EXPECT_EQ(g.text(0, 2), QStringLiteral("Fall Time (s)"));
    EXPECT_EQ(g.text(1, 1), QStringLiteral("70"));
    EXPECT_DOUBLE_EQ(g.value(1, 2), 2.5);
    EXPECT_DOUBLE_EQ(g.value(3, 3), 10);
    EXPECT_TRUE(g.isChecked(1, 7));
    EXPECT_TRUE(g.isChecked(3, 7));

    ClearSequenceGrid(g, Iec11Dips, Iec411Ed1994, QLatin1Char('.'));
    EXPECT_EQ(g.dataRowMax(), 0);
    EXPECT_EQ(g.text(0, 1), QStringLiteral("Dip to % Unom"));
    EXPECT_TRUE(g.isChecked(1, 7));
    EXPECT_EQ(g.activeRow(), 1);
    EXPECT_EQ(g.activeCol(), 1);
}

TEST(Iec11Grid, DipsDurationNeverBelowHalfACycle)
{
    Grid g;
    SetupSequenceGrid(g, Iec11Dips, Iec411Ed1994, QLatin1Char('.'));
    g.setText(2, 2, QStringLiteral("5"));
    g.commitEdit(2, 2, QString());                       // the operator empties the cell
    EXPECT_TRUE(ApplyMinimumDipDuration(g, Iec11Dips, 2, 2));
    EXPECT_EQ(g.text(2, 2), QStringLiteral("0.5"));
    g.setText(3, 2, QStringLiteral("12"));
    EXPECT_FALSE(ApplyMinimumDipDuration(g, Iec11Dips, 3, 2));
    EXPECT_EQ(g.text(3, 2), QStringLiteral("12.0"));
    EXPECT_FALSE(ApplyMinimumDipDuration(g, Iec11Dips, 3, 3));   // another column

    SetupSequenceGrid(g, Iec11Variations, Iec411Ed2004, QLatin1Char('.'));
    g.setText(4, 2, QString());
    EXPECT_FALSE(ApplyMinimumDipDuration(g, Iec11Variations, 4, 2));
    EXPECT_TRUE(g.text(4, 2).isEmpty());
}

struct ChoiceCase {
    const char* name;
    float firmware;
    bool newSyntax;
    int edition;
    bool threePhase, splitPhase;
    int selected;
    // expected
    int edition2;          // edition in force
    bool ed2Enabled, lineToLineShown;
    const char* enabled;   // A B C All AB AC BC as 0/1
    int selectedAfter;
};

TEST(Iec11Choices, EditionAndPhaseRulesOverFirmwareAndSyntax)
{
    const ChoiceCase cases[] = {
        // Below 0.32: edition 1.0 only.
        {"0.31 asks 2.0", 0.31f, false, 1, true, false, 0, 0, false, false, "1111000", 0},
        {"0.32 gives 2.0", 0.32f, false, 1, true, false, 3, 1, true, false, "1111000", 3},
        // Old syntax: the line-to-line threshold is 1.13.
        {"1.12 ed2 All stays", 1.12f, false, 1, true, false, 3, 1, true, false, "1111000", 3},
        {"1.13 ed2 All falls back", 1.13f, false, 1, true, false, 3, 1, true, true, "1110111", 0},
        {"1.13 ed1 no L-L", 1.13f, false, 0, true, false, 4, 0, true, true, "1111000", 0},
        {"1.13 ed2 L-L kept", 1.13f, false, 1, true, false, 5, 1, true, true, "1110111", 5},
        // New syntax: 4.17.
        {"4.16 new below", 4.16f, true, 1, true, false, 3, 1, true, false, "1111000", 3},
        {"4.17 new at", 4.17f, true, 1, true, false, 3, 1, true, true, "1110111", 0},
        {"4.17 new ed1", 4.17f, true, 0, true, false, 6, 0, true, true, "1111000", 0},
        {"2.00 old above", 2.0f, false, 0, true, false, 3, 0, true, true, "1111000", 3},
        // Single phase: "A" alone.
        {"single", 4.4f, true, 1, false, false, 2, 1, true, true, "1000000", 0},
        // Split phase: "B" disabled and cleared, so nothing is selected.
        {"split B", 4.4f, true, 1, true, true, 1, 1, true, true, "1010111", -1},
        {"split C", 4.4f, true, 0, true, true, 2, 0, true, true, "1011000", 2},
    };
    for (const ChoiceCase& c : cases) {
        Iec11ChoiceInput in;
        in.firmware = c.firmware;
        in.newSyntax = c.newSyntax;
        in.edition = c.edition;
        in.threePhase = c.threePhase;
        in.splitPhase = c.splitPhase;
        in.selected = c.selected;
        const Iec11Choices out = Iec11PhaseChoices(in);
        EXPECT_EQ(out.edition, c.edition2) << c.name;
        EXPECT_EQ(out.edition2Enabled, c.ed2Enabled) << c.name;
        EXPECT_EQ(out.lineToLineShown, c.lineToLineShown) << c.name;
        EXPECT_EQ(out.phaseFrameEnabled, c.threePhase) << c.name;
        QString enabled;
        for (bool e : out.enabled) enabled += e ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(enabled, QLatin1String(c.enabled)) << c.name;
        EXPECT_EQ(out.selected, c.selectedAfter) << c.name;
    }
    EXPECT_EQ(SelectedPhaseIndex(-1), 0);
    EXPECT_EQ(SelectedPhaseIndex(6), 6);
}

TEST(Iec11Files, NamesExtensionsAndFilters)
{
    EXPECT_EQ(Iec11FileFilter(Iec11Dips), QStringLiteral("EN 61000-4-11 Dips Test (*.411_Dips)|*.411_Dips|All Files (*.*)|*.*"));
    EXPECT_EQ(Iec11FileFilter(Iec11Variations),
              QStringLiteral("EN 61000-4-11 Variations Test (*.411_Vars)|*.411_Vars|All Files (*.*)|*.*"));
    const struct { const char* typed; int layout; const char* complete; const char* user; } cases[] = {
        {"/t/IEC_Test/run1", 0, "/t/IEC_Test/run1.411_Dips", "/t/IEC_Test/run1.411_User"},
        {"/t/IEC_Test/run1", 1, "/t/IEC_Test/run1.411_Vars", "/t/IEC_Test/run1.411_User"},
        {"/t/IEC_Test/run1.411_DIPS", 0, "/t/IEC_Test/run1.411_DIPS", "/t/IEC_Test/run1.411_User"},
        {"/t/my.dir/run2", 0, "/t/my.dir/run2.411_Dips", "/t/my.dir/run2.411_User"},
        {"/t/short.txt", 0, "/t/short.txt", "/t/short.411_User"},
        {"/t/a.b.411_Vars", 1, "/t/a.b.411_Vars", "/t/a.b.411_User"},
    };
    for (const auto& c : cases) {
        const QString complete = CompleteSetupFileName(QLatin1String(c.typed), c.layout);
        EXPECT_EQ(complete, QLatin1String(c.complete)) << c.typed;
        EXPECT_EQ(Iec11UserFileName(complete), QLatin1String(c.user)) << c.typed;
    }
    EXPECT_TRUE(HasLayoutExtension(QStringLiteral("/t/x.411_dips"), Iec11Dips));
    EXPECT_FALSE(HasLayoutExtension(QStringLiteral("/t/x.411_Vars"), Iec11Dips));
    EXPECT_EQ(WrongFileTypeMessage(Iec11Variations),
              QStringLiteral("File type selected is not a valid for this test mode.\r\nEN 61000-4-11 file type must be .411_Vars."));
}

TEST(Iec11Files, UserFileRoundTripWithExactSectionsAndKeys)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("run.411_User"));
    Iec11UserData d{QStringLiteral("Lab 3"), QStringLiteral("Bay 2"), QStringLiteral("Drive X"), QStringLiteral("warm"),
                    QStringLiteral("230,0"), QStringLiteral("50.00")};
    ASSERT_TRUE(WriteIec11UserFile(path, d));
    EXPECT_EQ(ReadText(path), QStringLiteral("[UserData]\nTestedBy=Lab 3\nTest_Location=Bay 2\nEUT=Drive X\nComment=warm\n"
                                             "\n[Nominal]\nVolt_RMS=230,0\nFrequency=50.00\n"));
    const Iec11UserRead r = ReadIec11UserFile(path);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_FALSE(r.warning);
    EXPECT_EQ(r.data.testedBy, d.testedBy);
    EXPECT_EQ(r.data.site, d.site);
    EXPECT_EQ(r.data.eut, d.eut);
    EXPECT_EQ(r.data.comment, d.comment);
    EXPECT_EQ(r.data.voltage, d.voltage);
    EXPECT_EQ(r.data.frequency, d.frequency);
    EXPECT_EQ(Iec11UserReadNote(false), QStringLiteral("NOTE: Nominal voltage and frequency for this test were set\r\n"
                                                       "from setup file. Check settings in Setup tab before running this test."));
}

TEST(Iec11Files, UserFileMissingValuesAndDamage)
{
    TempDir dir;
    // No file: the nominal values fall back with the warning, the user texts stay empty (not applied).
    Iec11UserRead r = ReadIec11UserFile(dir.file(QStringLiteral("none.411_User")));
    EXPECT_TRUE(r.warning);
    EXPECT_EQ(r.data.voltage, QStringLiteral("230"));
    EXPECT_EQ(r.data.frequency, QStringLiteral("50"));
    EXPECT_TRUE(r.data.testedBy.isEmpty());
    EXPECT_TRUE(Iec11UserReadNote(true).startsWith(QStringLiteral("WARNING: Program could not read voltage and/or frequency setting\r\n")));

    // -1 stands for a value never set; an empty value leaves the box.
    const QString p = dir.file(QStringLiteral("a.411_User"));
    WriteText(p, QStringLiteral("[Nominal]\nVolt_RMS=-1\nFrequency=\n"));
    r = ReadIec11UserFile(p);
    EXPECT_TRUE(r.warning);
    EXPECT_EQ(r.data.voltage, QStringLiteral("230"));
    EXPECT_TRUE(r.data.frequency.isEmpty());

    // A value that is no number: an error and nothing to apply.
    WriteText(p, QStringLiteral("[UserData]\nEUT=Drive\n[Nominal]\nVolt_RMS=abc\nFrequency=50\n"));
    r = ReadIec11UserFile(p);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.error.contains(QStringLiteral("Volt_RMS")));
    EXPECT_TRUE(r.data.eut.isEmpty());
    EXPECT_TRUE(r.data.frequency.isEmpty());
}

Iec11Step Record(std::initializer_list<float> values)
{
    Iec11Step s{};
    size_t i = 0;
    for (float v : values) s[i++] = v;
    return s;
}

struct CommandCase {
    const char* name;
    int mode, edition, choice;
    bool multi;
    Iec11Step step;
    QStringList expected;   // "unit|command"
    QList<int> runUnits;
};

TEST(Iec11Steps, CommandsPrefixesUnitsAndRunCommand)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));   // commands keep the point
    const Iec11Step dip = Record({230, 40, 1, 90, 2, 3, 0, 1});
    const Iec11Step var1 = Record({230, 70, 0.5f, 1.25f, 0.5f, 1, 0, 1});
    const Iec11Step var2 = Record({230, 70, 25, 50, 25, 1, 0, 1});
    const QStringList dips = {"iec411:dips:VOLT 40.0", "iec411:dips:cycl 1.0", "iec411:dips:angl 90.0"};
    const QStringList vars1 = {"iec411:var:hold:volt 70.0", "iec411:var:fall:time 0.50", "iec411:var:hold:time 1.25",
                               "iec411:var:rise:time 0.50"};
    const QStringList vars2 = {"iec411:var:hold:volt 70.0", "iec411:var:fall:time 0.500", "iec411:var:hold:time 1.000",
                               "iec411:var:rise:time 0.500"};
    auto with = [](const QString& prefix, const QStringList& cmds, int unit = 0) {
        QStringList out;
        for (const QString& c : cmds) out << QString::number(unit) + QLatin1Char('|') + prefix + c;
        return out;
    };
    const QString b = QStringLiteral("inst:coup none;:inst:nsel 2;:");
    const CommandCase cases[] = {
        {"dips B single", 0, 0, 1, false, dip, with(b, dips), {0}},
        {"dips B single ed2", 0, 1, 1, false, dip, with(b, dips), {0}},
        {"dips A single", 0, 1, 0, false, dip, with(QStringLiteral("inst:coup none;:inst:nsel 1;:"), dips), {0}},
        {"dips All single", 0, 0, 3, false, dip, with(QStringLiteral("inst:coup all;:"), dips), {0}},
        {"dips AB single", 0, 1, 4, false, dip, with(QStringLiteral("inst:coup none;:inst:nsel 12;:"), dips), {0}},
        {"dips AC single", 0, 1, 5, false, dip, with(QStringLiteral("inst:coup none;:inst:nsel 13;:"), dips), {0}},
        {"dips BC single", 0, 1, 6, false, dip, with(QStringLiteral("inst:coup none;:inst:nsel 23;:"), dips), {0}},
        {"dips C multi", 0, 0, 2, true, dip, with({}, dips, 2), {2}},
        {"dips AB multi", 0, 1, 4, true, dip, with({}, dips, 0) + with({}, dips, 1) + with({}, dips, 2), {0, 1, 2}},
        {"var ed1 C single", 1, 0, 2, false, var1, with(QStringLiteral("inst:coup none;:inst:nsel 3;:"), vars1), {0}},
        {"var ed2 All single", 1, 1, 3, false, var2, with(QStringLiteral("inst:coup all;:"), vars2), {0}},
        {"var ed2 B multi", 1, 1, 1, true, var2, with({}, vars2, 1), {1}},
        {"var ed1 All multi", 1, 0, 3, true, var1, with({}, vars1, 0) + with({}, vars1, 1) + with({}, vars1, 2), {0, 1, 2}},
    };
    for (const CommandCase& c : cases) {
        QStringList got;
        const QStringList cmds = StepCommands(c.mode, c.step, c.edition, 50.0f);
        for (const Iec11Target& t : StepTargets(c.choice, c.multi))
            for (const QString& cmd : cmds) got << QString::number(t.unit) + QLatin1Char('|') + t.prefix + cmd;
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(SelectedUnits(c.choice, c.multi), c.runUnits) << c.name;
    }
    EXPECT_EQ(RunCommand(Iec11Dips), QStringLiteral("IEC411:DIPS:RUN:SING;*OPC 1"));
    EXPECT_EQ(RunCommand(Iec11Variations), QStringLiteral("IEC411:VAR:RUN:SING;*OPC 1"));
    // Edition 2.0 at 60 Hz: cycles over the programmed frequency.
    EXPECT_EQ(StepCommands(1, var2, 1, 60.0f).at(1), QStringLiteral("iec411:var:fall:time 0.417"));
    QLocale::setDefault(QLocale::c());
}

TEST(Iec11Steps, RangeCheckAndDuration)
{
    const struct { const char* name; int mode; Iec11Step step; bool ok; } checks[] = {
        {"dip ok", 0, Record({230, 40, 1, 90, 2, 3, 0, 1}), true},
        {"dip gap 2", 0, Record({230, 40, 1, 90, 2, 2, 0, 1}), false},
        {"dip duration 0", 0, Record({230, 40, 0, 90, 2, 3, 0, 1}), false},
        {"dip repeat 0", 0, Record({230, 40, 1, 90, 0, 3, 0, 1}), false},
        {"dip 101 %", 0, Record({230, 101, 1, 90, 1, 3, 0, 1}), false},
        {"dip delay -1", 0, Record({230, 0, 1, -1, 1, 3, -1, 1}), true},
        {"dip delay -2", 0, Record({230, 0, 1, 0, 1, 3, -2, 1}), false},
        {"var ok zeros", 1, Record({230, 0, 0, 0, 0, 0, -1, 1}), true},
        {"var negative time", 1, Record({230, 50, -0.1f, 1, 1, 1, 0, 1}), false},
        {"var delay -2", 1, Record({230, 50, 1, 1, 1, 1, -2, 1}), false},
    };
    for (const auto& c : checks) EXPECT_EQ(CheckStepValues(c.mode, c.step), c.ok) << c.name;

    EXPECT_FLOAT_EQ(StepDuration(0, Record({230, 40, 9, 0, 1, 3, 0, 1}), 0, 50), 0.2f);
    EXPECT_FLOAT_EQ(StepDuration(1, Record({230, 70, 25, 50, 25, 1, 0, 1}), 1, 50), 2.0f);
    EXPECT_FLOAT_EQ(StepDuration(1, Record({230, 70, 0.5f, 1, 0.5f, 1, 0, 1}), 0, 50), 2.0f);
}

TEST(Iec11Steps, StepValuesFromTheGridWithEitherDecimalCharacter)
{
    for (QChar decimal : {QLatin1Char('.'), QLatin1Char(',')}) {
        Grid g;
        SetupSequenceGrid(g, Iec11Dips, Iec411Ed2004, decimal);
        g.setText(1, 1, QStringLiteral("40"));
        g.setText(1, 2, QStringLiteral("2.5"));
        g.setText(1, 3, QStringLiteral("-90.25"));
        g.setText(1, 5, QStringLiteral("5"));
        g.setChecked(1, 7, false);
        Iec11Step s{};
        s[0] = 230;
        for (float& v : s) if (&v != &s[0]) v = 99;
        GetStepValues(g, 1, s);
        EXPECT_EQ(s, Record({230, 40, 2.5f, -90.25f, 0, 5, 0, 0})) << QString(decimal).toStdString();
    }
}

// The inrush trials judged on the readings taken: a peak beyond the limit is too high whatever else is
// missing, a pass needs all four trials, and the trials not measured are named.
TEST(Iec11Steps, InrushTrialsMeasuredInPart)
{
    const std::optional<float> none;
    struct Case {
        QList<std::optional<float>> readings;
        const char* text;
    };
    const Case cases[] = {
        {{10.0f, 12.5f, 11.0f, 9.0f}, "Peak inrush current is OK, 12.500 Amps"},
        {{10.0f, 42.0f, 11.0f, 9.0f}, "Peak inrush current is TOO HIGH, 42.000 Amps"},
        {{10.0f, none, 42.0f, none}, "Peak inrush current is TOO HIGH, 42.000 Amps; Not measured in trials 2, 4"},
        {{none, 12.5f, 11.0f, 9.0f}, "Peak inrush current of the trials measured: 12.500 Amps; Not measured in trial 1"},
        {{none, none, none, none}, "Not measured"},
    };
    for (const Case& c : cases) EXPECT_EQ(Iec11InrushResultText(c.readings, 30), QString::fromUtf8(c.text));
}

} // namespace
