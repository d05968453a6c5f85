#pragma once
// The IEC 61000-4-11 window's tests: a three-phase source at 230 V and 50 Hz inside the model's limits,
// scripted message boxes (answers in turn, the verdict, the comment) and file dialogs (names in turn).
#include "common/readablereport.h"
#include "common/gridkeys.h"
#include "compliance/iec411/frmIEC11.h"
#include "common/dialoganswers.h"
#include "compliance/services/servicesrig.h"
#include "compliance/state.h"
#include "core/globals.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>
#include <deque>
#include <optional>
#include <vector>

class Iec11Rig : public ServicesRig, protected DialogAnswers {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        ResetComplianceState();
        gPhaseMode = PhaseThree;
        gPhase[0].Voltage = 230;
        gFreq = 50;
        gFreqMin = 45;
        gFreqMax = 65;
        gVacLowMax = 300;
        gVacHighMax = 300;
        gSeries = QStringLiteral("KQ");
        AnswerDialogs([this](const MsgBoxRequest& r) -> std::optional<MsgBoxAnswer> {
            if (!r.isInput) return std::nullopt;
            MsgBoxAnswer a;
            a.text = comment;
            a.cancelled = comment.isEmpty();
            return a;
        });
    }
    void TearDown() override
    {
        StopAnsweringDialogs();
        ServicesRig::TearDown();
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    // Commits the texts into the row's columns from 1 on ("" leaves a cell).
    static void Row(frmIEC11& w, int row, std::initializer_list<const char*> values)
    {
        int c = 1;
        for (const char* v : values) {
            if (*v) w.grdSequence->commitEdit(row, c, QLatin1String(v));
            ++c;
        }
    }

    // A step cell as an outside setup file may hold it: its text (in a drop-down cell showing it with
    // `listEntry`), and the end of the run's refusal ("which is ...") or what the run then sends.
    struct CellCase {
        const char* text;
        bool listEntry;
        const char* outcome;
    };
    // The cells a grid window's run refuses before it sends anything, and how the refusal ends.
    static inline const CellCase kRefusedCells[] = {
        {"1;*RST", false, "which is not a number."}, {"abc", false, "which is not a number."},
        {"2abc", false, "which is not a number."},   {"nan", false, "which is not a number."},
        {"1e999", false, "which is not a number."},  {"1e300", false, "which is out of range."},
        {"1", true, "which is a list entry, not a number."},
    };
    static bool Refused(const CellCase& c) { return QByteArray(c.outcome).startsWith("which"); }
    // Saves as a grid file `source` (set up as its window sets up its grid) holding `row` in rows 1 and 2,
    // with the case in row 2, column 2.
    static void SaveCellCase(Grid& source, const QStringList& row, const CellCase& c, const QString& path)
    {
        for (int r = 1; r <= 2; ++r)
            for (int col = 1; col <= row.size(); ++col) source.setText(r, col, row[col - 1]);
        if (c.listEntry) source.setComboCell(2, 2, {QLatin1String(c.text)});
        source.setText(2, 2, QLatin1String(c.text));
        ASSERT_TRUE(WriteOutsideGridFile(source, path));
    }
    // The run refused the case's cell in row 2, column 2 of `grid` naming it, and sent nothing.
    void ExpectCellRefused(const Grid& grid, const CellCase& c)
    {
        EXPECT_TRUE(Lines(0).isEmpty()) << Lines(0).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Step 2, column \"%1\" holds \"%2\", %3\r\nTest sequence aborted.")
                                             .arg(grid.text(0, 2), grid.text(2, 2), QLatin1String(c.outcome))});
    }

    // The texts typed into the document report of the window's last run (its bookmarks', joined by line
    // ends), written automatically into `folder`; the newest document there is the one read.
    static QString DocumentReportTexts(TestWindowFrame& w, const QString& folder)
    {
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        gReportFolder = folder;
        w.cmdPrint->click();
        const QStringList written = QDir(folder).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
        if (written.isEmpty()) return QStringLiteral("<no document>");
        return FilledBookmarkTexts(QDir(folder).filePath(written.last())).join(QLatin1Char('\n'));
    }

    QString comment;                  // the input box answer ("" = Cancel)
};
