#pragma once
// A report printed after its run, with another source connected by then (or none): the source the run was
// made with, the one connected when the report is printed, and what the report names. A report names the
// run's source whatever is connected then. "Connected" is the interface's choice alone (LAN, no link made):
// printing a report talks to no source.
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "platform/documents/docx.h"
#include "platform/documents/printer.h"

#include <QDir>
#include <QLatin1String>
#include <array>
#include <functional>
#include <gtest/gtest.h>

struct ReportSourceState {
    bool connected;
    const char* model;
    const char* serial;
};

struct ReportSourceCase {
    const char* name;
    ReportSourceState run;
    ReportSourceState printed;
    const char* named;   // what the report names of the source
};

inline const std::array<ReportSourceCase, 3>& ReportSourceCases()
{
    static const std::array<ReportSourceCase, 3> cases = {{
        {"made in simulation, printed with a source", {false, "KQ-RUN", "SN-OLD"}, {true, "KQ-NEW", "SN-NEW"},
         "Model = KQ-RUN, Serial no.= Simulation"},
        {"made with a source, printed in simulation", {true, "KQ-RUN", "SN-RUN"}, {false, "KQ-SIM", ""},
         "Model = KQ-RUN, Serial no.= SN-RUN"},
        {"made with one source, printed with another", {true, "KQ-RUN", "SN-RUN"}, {true, "KQ-NEW", "SN-NEW"},
         "Model = KQ-RUN, Serial no.= SN-RUN"},
    }};
    return cases;
}

// The program as it stands with `state`'s source connected (or in simulation).
inline void UseReportSourceState(const ReportSourceState& state)
{
    gInterfaceType = state.connected ? InterfaceLan : InterfaceSimulation;
    gModelName = QLatin1String(state.model);
    gSerialNumber = QLatin1String(state.serial);
}

// `print` makes the report of gReportFormat: the printed page (unless `printerToo` is false: the window
// prints documents only) and the document, each into a folder of its own, name the source as `named`
// (the page anywhere in its text, the document at its bookmark "Bk302").
inline void ExpectReportsName(const QString& named, const std::function<void()>& print, bool printerToo = true)
{
    if (printerToo) {
        TempDir pdfs;
        SetPrintToPdfFolder(pdfs.path());
        gReportFormat = ReportPrinter;
        print();
        const QStringList files = PrintedPdfFiles();
        SetPrintToPdfFolder(QString());
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(PdfText(files.first()).contains(named)) << PdfText(files.first()).toStdString();
    }
    TempDir documents;
    gReportFolder = documents.path();
    gReportFormat = ReportWord;
    gFileNamePrompt = NameAutomatic;
    print();
    const QStringList written = QDir(documents.path()).entryList({QStringLiteral("*.docx")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    DocxDocument doc;
    doc.open(documents.file(written.first()));
    EXPECT_EQ(BookmarkText(doc.partData(QStringLiteral("word/document.xml")), QStringLiteral("Bk302")), named);
}
