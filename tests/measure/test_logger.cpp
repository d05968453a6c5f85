// The data file set-up: its rules and its Close.
#include "core/globals.h"
#include "measure/frmLogger.h"
#include "measure/logger_logic.h"
#include "measure/measfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

TEST(LoggerLogic, ExtensionAndIntervals)
{
    EXPECT_EQ(LogFileNameWithExtension(QStringLiteral("run"), 9), QStringLiteral("run.txt"));
    EXPECT_EQ(LogFileNameWithExtension(QStringLiteral("run"), 44), QStringLiteral("run.csv"));
    EXPECT_EQ(LogFileNameWithExtension(QStringLiteral("logs.v2/run"), 9), QStringLiteral("logs.v2/run"));
    struct { int entry; const char* text; const char* result; } cases[] = {
        {0, "0", "1"}, {0, "-4", "1"}, {0, "3601", "3600"}, {0, "3600", "3600"}, {0, "7", "7"},
        {1, "-1", "0"}, {1, "0", "0"}, {1, "61", "60"}, {1, "60", "60"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampLoggerInterval(c.entry, QString::fromLatin1(c.text)), QString::fromLatin1(c.result))
            << c.entry << " " << c.text;
}

using Logger = MeasFixture;

TEST_F(Logger, AnEmptyNameIsRefusedAndNothingIsStored)
{
    gLogSettings[0].FileName = QStringLiteral("a.txt");
    gLogSettings[1].FileName = QStringLiteral("h.txt");
    gLogSettings[0].Interval = 5;
    frmLogger dlg;
    dlg.txtIntvl[0]->setText(QStringLiteral("0"));
    EXPECT_EQ(dlg.txtIntvl[0]->text(), QStringLiteral("1"));
    dlg.txtLog[0]->setText(QStringLiteral("new"));
    dlg.optMode[1]->setChecked(true);
    dlg.txtLog[1]->clear();
    gDialogResult = 7;
    dlg.cmdOK_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("Data file must be specified."));
    EXPECT_EQ(MsgBoxLog()[0].style, int(vbInformation));
    // The standard entry, checked first, was not stored either.
    EXPECT_EQ(gLogSettings[0].FileName, QStringLiteral("a.txt"));
    EXPECT_EQ(gLogSettings[0].AppendMode, 0);
    EXPECT_EQ(gLogSettings[0].Interval, 5);
    EXPECT_EQ(gDialogResult, 7);

    dlg.txtLog[1]->setText(QStringLiteral("harm"));
    dlg.chkHmPhs->setChecked(true);
    dlg.cmdOK_Click();
    EXPECT_EQ(gLogSettings[0].FileName, QStringLiteral("new.txt"));
    EXPECT_EQ(dlg.txtLog[0]->text(), QStringLiteral("new.txt"));
    EXPECT_EQ(gLogSettings[0].AppendMode, 1);
    EXPECT_EQ(gLogSettings[0].Interval, 1);
    EXPECT_EQ(gLogSettings[1].FileName, QStringLiteral("harm.txt"));
    EXPECT_EQ(gLogSettings[1].Extra, 1);
    EXPECT_EQ(gDialogResult, 1);
}

TEST_F(Logger, HarmonicPhasesFollowThePhaseMode)
{
    gLogSettings[1].Phase = {1, 1, 1};
    {
        frmLogger dlg;
        EXPECT_FALSE(dlg.fraPhase->isEnabled());
        EXPECT_FALSE(dlg.chkPhase[1]->isChecked());
        EXPECT_FALSE(dlg.chkPhase[2]->isChecked());
    }
    gPhaseMode = PhaseThree;
    gModelPhaseAngle = 180;
    frmLogger dlg;
    EXPECT_TRUE(dlg.fraPhase->isEnabled());
    EXPECT_FALSE(dlg.chkPhase[1]->isEnabled());
    EXPECT_TRUE(dlg.chkPhase[2]->isChecked());
}
