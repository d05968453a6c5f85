// The IEC 61000-4-11, -4-14 and -4-28 runs whose source closes the connection in the middle: the window's
// status names the way back to the source, and the report says the run was aborted, why, and when.
#include "common/lostrunreport.h"
#include "common/readablereport.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "flucrig.h"

#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

class LostSourceReports : public FlucRig {
protected:
    void SetUp() override
    {
        FlucRig::SetUp();
        SetReportIdentityForTest(QStringLiteral("SN11007"), documents.path());
    }

    TempDir reports, documents;
};

} // namespace

// Two dips of 4-11, a fluctuation row of 4-14 and a frequency row of 4-28; the connection closes at the
// first completion poll. Each window's text report is read (the result and the aborted line as the printed
// page has them); 4-11's document is rendered as a reader sees it.
TEST_F(LostSourceReports, EachReportSaysTheRunWasAbortedWhyAndWhen)
{
    struct Case {
        const char* family;
        const char* query;   // the window's completion poll, as it writes it
        std::function<std::unique_ptr<TestWindowFrame>()> open;
    };
    const Case cases[] = {
        {"IEC411", "*OPC?",
         [] {
             auto w = std::make_unique<frmIEC11>();
             Iec11Rig::Row(*w, 1, {"40", "1", "", "1", "3", "0"});
             Iec11Rig::Row(*w, 2, {"70", "25", "", "1", "3", "0"});
             w->txtFnom->setText(QStringLiteral("50.00"));
             w->txtParm->setText(QStringLiteral("230"));
             return std::unique_ptr<TestWindowFrame>(std::move(w));
         }},
        {"IEC414", "*opc?",
         [] {
             auto w = std::make_unique<frmFlucTest>(FlucVoltage);
             FlucRig::Row(*w, 1, {"100", "10", "1", "1", "1"});
             return std::unique_ptr<TestWindowFrame>(std::move(w));
         }},
        {"IEC428", "*opc?",
         [] {
             auto w = std::make_unique<frmFlucTest>(FlucFrequency);
             FlucRig::Row(*w, 1, {"10", "2", "10", "1", "1", "1"});
             return std::unique_ptr<TestWindowFrame>(std::move(w));
         }},
    };
    for (const Case& c : cases) {
        const QString family = QLatin1String(c.family);
        const QString query = QLatin1String(c.query);
        SCOPED_TRACE(c.family);
        ASSERT_TRUE(link.UseLan());
        Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
        auto w = c.open();
        FakeFaults f;
        f.closeAt = query;
        Unit(0).ClearLog();
        Unit(0).SetFaults(f);
        const auto held = HoldTheLostSourceBox();
        w->cmdStart->click();
        EXPECT_EQ(*held, 1) << "no box named the closed connection";
        const QDateTime lost = WhenSourceTook(Unit(0), query);
        EXPECT_EQ(w->StatusText(), LostLinkStatus(LinkLoss::Closed(query)));
        // The status shows whole, the way back included.
        EXPECT_WINDOW_OK(w.get());
        const QString keep = qEnvironmentVariable("KQZT_RENDER_DIR");
        if (!keep.isEmpty()) SaveWindowImage(w.get(), keep + QStringLiteral("/lost_") + family + QStringLiteral(".png"));

        gReportFormat = ReportText;
        const QString text = reports.file(family + QStringLiteral(".txt"));
        chosen = {text};
        w->cmdPrint->click();
        ExpectReportOfALostRun({family, QString::fromUtf8(FileBytes(text)), query, QStringLiteral("Time test aborted    ="),
                                [](const QDateTime& t) { return ReportDateTime(t); }},
                               lost);
        if (family == QLatin1String("IEC411")) {
            // The document as a reader sees it: the result, and the end time on its line.
            gReportFormat = ReportWord;
            w->cmdPrint->click();
            const RenderedDocument document = ExpectReadableDocumentIn(documents.path(), QStringLiteral("IEC411-lost"));
            ExpectReportOfALostRun({family + QStringLiteral(" document"), document.text(), query, QStringLiteral("Time test ended:"),
                                    [](const QDateTime& t) { return ReportDateTime(t); }},
                                   lost);
        }
        w.reset();
        Unit(0).SetFaults({});
        ClearMsgBoxLog();
    }
}
