#pragma once
// The test-table window's tests: a source on the GPIB test bus (or LAN) with the new command syntax, a
// program folder of its own, scripted message boxes, and a step table put into the window's grid.
#include "avionics/tables/frmTestTables.h"
#include "avionics/tables/stepcolumns.h"
#include "compliance/services/servicesrig.h"
#include "tablessource.h"
#include "common/dialoganswers.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "shell/programfiles.h"
#include "common/windowcheck.h"
#include "measure/state.h"
#include "platform/documents/docx.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>

class TablesWindowRig : public ServicesRig, protected DialogAnswers {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        SetTablesSource();
        // Boxes answered from `answers` in turn (else No to a Yes/No question, OK to any other), file
        // dialogs from `chosen` (cancelled when none is left), each logged in `dialogs`.
        verdict.reset();
        AnswerDialogs();
    }
    void TearDown() override
    {
        StopAnsweringDialogs();
        ServicesRig::TearDown();
    }
    // A connected source (GPIB), cleared log.
    void Connect()
    {
        UseGpib(1);
        link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    }
    std::unique_ptr<frmTestTables> Open()
    {
        auto w = std::make_unique<frmTestTables>(profile ? *profile : Ms704Profile(), nullptr, program.path());
        return w;
    }
    // The window check on each of the three pages, each rendered into KQZT_RENDER_DIR when it is set
    // ("<page>_<file>").
    static void CheckEachPage(frmTestTables& w, const QString& file)
    {
        const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR");
        for (int tab = 0; tab < 3; ++tab) {
            w.tabSections->setCurrentIndex(tab);
            EXPECT_WINDOW_OK(&w) << qPrintable(file) << " tab " << tab;
            if (!dir.isEmpty()) SaveWindowImage(&w, dir + QStringLiteral("/%1_%2").arg(tab).arg(file));
        }
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    // The step table: titles and rows of cells, shown as loading a step file shows it.
    static void LoadSteps(frmTestTables& w, const QStringList& titles, const QList<QStringList>& rows)
    {
        GridTable t;
        t.titles = QStringList{QString()} + titles;
        t.widths = QList<double>(t.titles.size(), 100.0 / t.titles.size());
        t.rows = rows;
        w.ShowStepTable(t, StepGridPresentation(t, gOutputMode == ModeDc, w.TrigBot()));
    }
    // Two plain rows at 400 Hz and 115 V, slews "MAX", dwell 0.5 and 1 s, loop 1 and 3.
    static void LoadExample(frmTestTables& w, const QString& dwell0 = QStringLiteral("0.5"))
    {
        LoadSteps(w, {"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C", "VSlew_C",
                      "Wave_C", "Dwell", "Loop", "Link", "Description"},
                  {{"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", dwell0, "1", "", "a"},
                   {"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", "1", "3", "", "b"}});
    }

    // Document reports with automatic names into the program folder's "Reports", which gets a copy of the
    // generated template `templateName`; returns that folder.
    QString WordReportsWith(const QString& templateName)
    {
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        gReportFolder.clear();
        const QString reports = program.file(QStringLiteral("Reports"));
        QDir().mkpath(reports);
        EXPECT_TRUE(QFile::copy(QDir(ProgramFolder()).filePath(QStringLiteral("Reports/") + templateName),
                                reports + QLatin1Char('/') + templateName));
        return reports;
    }
    // The body of a written report, its package checked; empty when the report is missing.
    static QByteArray ReportBody(const QString& path)
    {
        if (!QFile::exists(path)) {
            ADD_FAILURE() << "no report " << qPrintable(path) << " among "
                          << qPrintable(QDir(QFileInfo(path).path()).entryList().join(QLatin1Char(' ')));
            return {};
        }
        DocxDocument doc;
        doc.open(path);
        ExpectValidPackage(doc);
        return doc.partData("word/document.xml");
    }

    TempDir program;
    const TableProfile* profile = nullptr;   // the window's profile; null: MIL-STD-704
};
