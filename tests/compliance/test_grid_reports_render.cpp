// The IEC 61000-4-11, -4-14 and -4-28 reports as a reader sees them: a short run of each on the fake
// source, its document converted by the office suite and its printed report, each read back.
#include "common/readablereport.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "flucrig.h"
#include "platform/events/clock.h"
#include "platform/documents/printer.h"

#include <QDir>
#include <QLabel>
#include <QCheckBox>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

class GridReportRender : public FlucRig {
protected:
    void SetUp() override
    {
        FlucRig::SetUp();
        SetReportIdentityForTest(QStringLiteral("SN11006"), reports.path());
        UseGpib(1);
        Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        FlucRig::TearDown();
    }
    // Runs the window (its grid already filled), then renders its document and its printed report.
    struct Rendered {
        RenderedDocument document, printed;
    };
    Rendered RunAndRender(TestWindowFrame& w, const QString& family)
    {
        Rendered out;
        w.txtEUT->setText(QStringLiteral("Washing machine WM-8, 230 V 50 Hz"));
        w.cmdStart->click();
        EXPECT_TRUE(w.cmdPrint->isEnabled());
        w.txtObservation->setPlainText(QStringLiteral("No malfunction observed."));

        gReportFormat = ReportWord;
        w.cmdPrint->click();
        QString docx;
        out.document = ExpectReadableDocumentIn(reports.path(), family, &docx);
        EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + docx);

        gReportFormat = ReportPrinter;
        SetPrintToPdfFolder(pdfs.path());
        w.cmdPrint->click();
        out.printed = ExpectReadablePrintedReport(family);
        EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + PrintedPdfFiles().value(0));
        return out;
    }
    // The source answers the reading without a number.
    void ReadingWithoutNumber(const QString& header)
    {
        Unit(0).Register(header, [](FakeSource& src, const ScpiCommand&) { src.Reply(QStringLiteral("N/A")); });
    }
    // The voltage readings of the nominal check (a phase each) come, those of the regulation check that
    // follows it come without a number; later readings as the source measures.
    void RegulationReadingsWithoutNumber()
    {
        Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("230.00,230.00,230.00,N/A,N/A,N/A"));
    }

    // The fluctuation window's run with its regulation check, its document written into `folder` (not
    // rendered: the caller renders the documents of several runs in one run of the office suite) and its
    // printed report rendered.
    struct Written {
        QString docx;
        RenderedDocument printed;
    };
    Written RunAndWrite(frmFlucTest& w, const QString& family, const QString& folder)
    {
        w.chkSourceQualification->setChecked(true);
        w.cmdStart->click();
        gReportFormat = ReportWord;
        gReportFolder = folder;
        w.cmdPrint->click();
        Written out;
        const QStringList written = QDir(folder).entryList({QStringLiteral("*.docx")}, QDir::Files);
        EXPECT_EQ(written.size(), 1) << family.toStdString();
        if (!written.isEmpty()) out.docx = QDir(folder).filePath(written[0]);
        gReportFormat = ReportPrinter;
        const QString printed = QDir(folder).filePath(QStringLiteral("printed"));
        QDir().mkpath(printed);
        SetPrintToPdfFolder(printed);
        w.cmdPrint->click();
        out.printed = ExpectReadablePrintedReport(family);
        return out;
    }
    // The words of the first printed page that make the form: each field's "=" and each rule.
    static void ExpectHeaderAsAForm(const QString& pdf)
    {
        QString error;
        QList<double> equals, ruleStarts, ruleEnds;
        double pageWidth = 0;
        static const QRegularExpression rule(QStringLiteral("^(=|-){10,}$"));
        for (const PdfWord& word : PdfWords(pdf, &error)) {
            if (word.page != 0) continue;
            pageWidth = word.pageWidth;
            if (word.text == QLatin1String("=")) equals << word.xMin;
            if (rule.match(word.text).hasMatch()) {
                ruleStarts << word.xMin;
                ruleEnds << word.xMax;
            }
        }
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Report date, version, result, start, end, file, type, operator, voltage, frequency, temperature,
        // humidity, pressure.
        ASSERT_GE(equals.size(), 13);
        ASSERT_GE(ruleStarts.size(), 6);   // two "=" rules and four "-" rules
        for (double x : equals) EXPECT_NEAR(x, equals[0], 0.5) << "an \"=\" out of its column";
        for (int i = 0; i < ruleStarts.size(); ++i) {
            EXPECT_NEAR(ruleStarts[i], ruleStarts[0], 0.5);
            EXPECT_NEAR(ruleEnds[i], ruleEnds[0], 6) << "rules of other lengths";
            EXPECT_LE(ruleEnds[i], pageWidth - 36) << "a rule into the right margin";
        }
    }

    TempDir reports, pdfs;
};

} // namespace

TEST_F(GridReportRender, Iec411AsAReaderSeesIt)
{
    frmIEC11 w;
    Iec11Rig::Row(w, 1, {"40", "1", "", "1", "3", "0"});
    Iec11Rig::Row(w, 2, {"70", "25", "", "1", "3", "0"});
    w.txtFnom->setText(QStringLiteral("50.00"));
    w.txtParm->setText(QStringLiteral("230"));
    RunAndRender(w, QStringLiteral("IEC411"));
}

TEST_F(GridReportRender, Iec414AsAReaderSeesIt)
{
    frmFlucTest w(FlucVoltage);
    FlucRig::Row(w, 1, {"100", "10", "1", "1", "1"});
    RunAndRender(w, QStringLiteral("IEC414"));
}

TEST_F(GridReportRender, Iec428AsAReaderSeesIt)
{
    frmFlucTest w(FlucFrequency);
    FlucRig::Row(w, 1, {"10", "2", "10", "1", "1", "1"});
    RunAndRender(w, QStringLiteral("IEC428"));
}

// Runs with nothing measured: the source answers the checks' readings without a number. The reports say
// "Not measured" where the verdict of the reading stood, and leave out the line of a check not made.
TEST_F(GridReportRender, Iec411InrushNotMeasured)
{
    Clock::SetSpeed(400);   // the inrush trials' rests
    Unit(0).SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    ReadingWithoutNumber(QStringLiteral("FETCh:CURRent:AMPLitude:MAXimum?"));
    frmIEC11 w;
    Iec11Rig::Row(w, 1, {"40", "1", "", "1", "3", "0"});
    w.txtFnom->setText(QStringLiteral("50.00"));
    w.txtParm->setText(QStringLiteral("230"));
    w.chkPeakCurrent->setChecked(true);
    const Rendered r = RunAndRender(w, QStringLiteral("IEC411-nothing-measured"));
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("Not measured"));
    EXPECT_EQ(w.lblPeakCurrent->text(), QStringLiteral("n/a"));
    EXPECT_TRUE(r.document.text().contains(QRegularExpression(QStringLiteral("Peak inrush current:\\s+Not measured"))));
    EXPECT_FALSE(r.document.text().contains(QStringLiteral("Source regulation check")));   // no such check in this test
    EXPECT_TRUE(r.printed.text().contains(QRegularExpression(QStringLiteral("Peak inrush current test:\\s*\\n\\s*Not measured"))));
    ExpectNothingMeasuredSaidSo(r.document, {}, QStringLiteral("IEC411"));
    ExpectNothingMeasuredSaidSo(r.printed, {}, QStringLiteral("IEC411"));
}

TEST_F(GridReportRender, Iec414RegulationNotMeasured)
{
    RegulationReadingsWithoutNumber();
    frmFlucTest w(FlucVoltage);
    FlucRig::Row(w, 1, {"100", "10", "1", "1", "1"});
    w.chkSourceQualification->setChecked(true);
    const Rendered r = RunAndRender(w, QStringLiteral("IEC414-nothing-measured"));
    EXPECT_EQ(w.lblRegulationResult->text(), QStringLiteral("Not measured"));
    EXPECT_WINDOW_OK(&w);   // the label shows it whole
    EXPECT_TRUE(r.document.text().contains(QRegularExpression(QStringLiteral("Source regulation check:\\s+Source voltage regulation check Not measured"))));
    EXPECT_FALSE(r.document.text().contains(QStringLiteral("Peak inrush current")));   // no such check in this test
    ExpectNothingMeasuredSaidSo(r.document, {}, QStringLiteral("IEC414"));
}

TEST_F(GridReportRender, Iec428RegulationNotMeasured)
{
    RegulationReadingsWithoutNumber();
    frmFlucTest w(FlucFrequency);
    FlucRig::Row(w, 1, {"10", "2", "10", "1", "1", "1"});
    w.chkSourceQualification->setChecked(true);
    const Rendered r = RunAndRender(w, QStringLiteral("IEC428-nothing-measured"));
    EXPECT_TRUE(r.document.text().contains(QStringLiteral("Source voltage regulation check Not measured")));
    ExpectNothingMeasuredSaidSo(r.document, {}, QStringLiteral("IEC428"));
}

// Runs measured in part: the regulation readings 230.0 V at 230 V, none at 253 V and 150.0 V at 207 V fail
// the 4-14 check on the reading measured; 4-28's readings within 2 % with one missing leave it not
// judged. The reports name the readings behind the verdict, and say "Not measured" only of the one not
// read. Both documents in one run of the office suite.
TEST_F(GridReportRender, RegulationMeasuredInPart)
{
    Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("230.0,230.0,230.0,230.0,x,150.0"));
    TempDir f414, f428;
    frmFlucTest v(FlucVoltage);
    FlucRig::Row(v, 1, {"100", "10", "1", "1", "1"});
    const Written w414 = RunAndWrite(v, QStringLiteral("IEC414-measured-in-part"), f414.path());
    EXPECT_EQ(v.lblRegulationResult->text(), QStringLiteral("FAIL"));
    ExpectHeaderAsAForm(PrintedPdfFiles().value(0));

    Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("230.0,230.0,230.0,230.0,x,225.5"));
    frmFlucTest f(FlucFrequency);
    FlucRig::Row(f, 1, {"10", "2", "10", "1", "1", "1"});
    const Written w428 = RunAndWrite(f, QStringLiteral("IEC428-measured-in-part"), f428.path());
    EXPECT_EQ(f.lblRegulationResult->text(), QStringLiteral("Not measured"));

    const QList<RenderedDocument> documents = RenderReportsForTest(
        {w414.docx, w428.docx}, {QStringLiteral("IEC414-measured-in-part-document"), QStringLiteral("IEC428-measured-in-part-document")});
    ASSERT_EQ(documents.size(), 2);
    const QStringList fail414{QStringLiteral("Source voltage regulation check FAIL: 150.0 V at 207.0 V set is beyond 2 %")};
    const QStringList unread414{QStringLiteral("Not measured at 253.0 V set")};
    const QStringList shown428{QStringLiteral("230.0 V at 50.00 Hz set is within 2 %"), QStringLiteral("225.5 V at 45.00 Hz set is within 2 %")};
    const QStringList unread428{QStringLiteral("Source voltage regulation check Not measured at 55.00 Hz set")};
    for (const RenderedDocument* r : {&documents[0], &w414.printed}) ExpectPartlyMeasuredSaidSo(*r, fail414, unread414, QStringLiteral("IEC414"));
    for (const RenderedDocument* r : {&documents[1], &w428.printed}) ExpectPartlyMeasuredSaidSo(*r, shown428, unread428, QStringLiteral("IEC428"));
    for (int k = 0; k < 2; ++k) ExpectReadablePages(documents[k], FilledBookmarkTexts(k == 0 ? w414.docx : w428.docx), ReportFurnitureForTest());
}

// A reading of the nominal check without a number: the source gave no reading, said so, and the
// regulation label does not read FAIL.
TEST_F(GridReportRender, NominalReadingWithoutANumberIsNoFailure)
{
    Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("230.0,x,230.0"));
    frmFlucTest w(FlucVoltage);
    FlucRig::Row(w, 1, {"100", "10", "1", "1", "1"});
    w.chkSourceQualification->setChecked(true);
    w.cmdStart->click();
    EXPECT_EQ(w.lblRegulationResult->text(), QStringLiteral("Not measured"));
    EXPECT_EQ(w.ReportRecord.RegulationCheck, QStringLiteral("Source voltage regulation check Not measured"));
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(MsgBoxLog().last().prompt.startsWith(QStringLiteral("ERROR: The source gave no reading of the output voltage (it replied \"x\").")))
        << MsgBoxLog().last().prompt.toStdString();
}

// 4-11's inrush trials measured in part: the peak of those measured is beyond the limit (TOO HIGH) and
// the trials without a reading are named, in both reports; the window shows the same peak.
TEST_F(GridReportRender, Iec411InrushMeasuredInPart)
{
    Clock::SetSpeed(400);   // the inrush trials' rests
    Unit(0).SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    // Each trial asks twice and reads the second reply.
    auto replies = std::make_shared<QStringList>(QStringList{"0", "x", "0", "12.5", "0", "x", "0", "9.0"});
    Unit(0).Register(QStringLiteral("FETCh:CURRent:AMPLitude:MAXimum?"), [replies](FakeSource& src, const ScpiCommand&) {
        src.Reply(replies->isEmpty() ? QStringLiteral("0") : replies->takeFirst());
    });
    frmIEC11 w;
    Iec11Rig::Row(w, 1, {"40", "1", "", "1", "3", "0"});
    w.txtFnom->setText(QStringLiteral("50.00"));
    w.txtParm->setText(QStringLiteral("230"));
    w.chkPeakCurrent->setChecked(true);
    const Rendered r = RunAndRender(w, QStringLiteral("IEC411-measured-in-part"));
    EXPECT_EQ(w.lblPeakCurrent->text(), QStringLiteral("12.500"));
    const QStringList shown{QStringLiteral("Peak inrush current is TOO HIGH, 12.500 Amps")};
    const QStringList unread{QStringLiteral("Not measured in trials 1, 3")};
    ExpectPartlyMeasuredSaidSo(r.document, shown, unread, QStringLiteral("IEC411"));
    ExpectPartlyMeasuredSaidSo(r.printed, shown, unread, QStringLiteral("IEC411"));
}

// A run the source refused a command of: a dip's start (4-11) and a fluctuation list (4-14). Each report
// gives the source's text as the result, says the test was aborted (never completed), and keeps no PASS.
TEST_F(GridReportRender, ARunTheSourceRefusedSaysSo)
{
    const QString named = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    const auto refuse = [this](const char* line) {
        FakeFaults f;
        f.refuseAt = QLatin1String(line);
        f.errorCode = -221;
        f.errorText = QStringLiteral("Settings conflict");
        Unit(0).SetFaults(f);
    };
    const auto expectSaidSo = [&named](const Rendered& r) {
        for (const RenderedDocument* d : {&r.document, &r.printed}) {
            // The text as pdftotext gives it, its ligatures as letters, a phrase that wraps read whole.
            const QString text = d->text().simplified().replace(QChar(0xFB02), QStringLiteral("fl"));
            EXPECT_TRUE(text.contains(named)) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("completed"), Qt::CaseInsensitive)) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("PASS")));
        }
        EXPECT_TRUE(r.printed.text().contains(QStringLiteral("Time test aborted")));
        EXPECT_TRUE(r.document.text().contains(QStringLiteral("Time test ended:")));
    };
    {
        frmIEC11 w;
        Iec11Rig::Row(w, 1, {"40", "1", "", "1", "3", "0"});
        w.txtFnom->setText(QStringLiteral("50.00"));
        w.txtParm->setText(QStringLiteral("230"));
        w.Record.TestResult = QStringLiteral("PASS");   // the run before passed
        refuse("IEC411:DIPS:RUN:SING");
        const Rendered r = RunAndRender(w, QStringLiteral("IEC411-refused"));
        EXPECT_EQ(w.Record.TestResult, named);
        expectSaidSo(r);
    }
    Unit(0).SetFaults({});
    for (qsizetype n = Unit(0).ErrorQueue().size(); n > 0; --n) Unit(0).PopError();
    for (const QString& f : QDir(reports.path()).entryList(QDir::Files)) QFile::remove(QDir(reports.path()).filePath(f));
    for (const QString& f : QDir(pdfs.path()).entryList(QDir::Files)) QFile::remove(QDir(pdfs.path()).filePath(f));
    {
        frmFlucTest w(FlucVoltage);
        FlucRig::Row(w, 1, {"100", "10", "1", "1", "1"});
        refuse(":list:volt ");
        const Rendered r = RunAndRender(w, QStringLiteral("IEC414-refused"));
        EXPECT_EQ(w.ReportRecord.TestResult, named);
        expectSaidSo(r);
    }
}

// Runs that applied nothing (no row defined: 4-11 and 4-28) and a run that ended on a failure of its own
// (4-11's nominal check read no number): each report gives "NONE, " and why as its result, says the test
// was aborted, and holds no verdict.
TEST_F(GridReportRender, ARunWithoutAVerdictSaysWhy)
{
    const auto clear = [this] {
        for (const TempDir* d : {&reports, &pdfs})
            for (const QString& f : QDir(d->path()).entryList(QDir::Files)) QFile::remove(QDir(d->path()).filePath(f));
    };
    const auto expectSaidSo = [](const Rendered& r, const QString& result) {
        for (const RenderedDocument* d : {&r.document, &r.printed}) {
            // The text as pdftotext gives it, its ligatures as letters.
            const QString text =
                d->text().simplified().replace(QChar(0xFB02), QStringLiteral("fl")).replace(QChar(0xFB01), QStringLiteral("fi"));
            EXPECT_TRUE(text.contains(result)) << text.toStdString();
            for (const char* verdict : {"PASS", "FAIL", "completed"})
                EXPECT_FALSE(text.contains(QLatin1String(verdict), Qt::CaseInsensitive)) << text.toStdString();
        }
        EXPECT_TRUE(r.printed.text().contains(QStringLiteral("Time test aborted")));
    };
    const QString none = QStringLiteral("NONE, No test sequence defined.");
    {
        frmIEC11 w;
        w.txtFnom->setText(QStringLiteral("50.00"));
        w.txtParm->setText(QStringLiteral("230"));
        expectSaidSo(RunAndRender(w, QStringLiteral("IEC411-no-sequence")), none);
    }
    clear();
    {
        frmFlucTest w(FlucFrequency);
        expectSaidSo(RunAndRender(w, QStringLiteral("IEC428-no-sequence")), none);
    }
    clear();
    {
        Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("9.91E37"));
        frmIEC11 w;
        Iec11Rig::Row(w, 1, {"40", "1", "", "1", "3", "0"});
        w.txtFnom->setText(QStringLiteral("50.00"));
        w.txtParm->setText(QStringLiteral("230"));
        expectSaidSo(RunAndRender(w, QStringLiteral("IEC411-nominal-unread")),
                     QStringLiteral("NONE, The source gave no reading of the output voltage (it replied \"9.91E37\")."));
    }
}

// A set-up file keeps its nominal values as they were typed: one saved under a comma locale and printed
// under "C", and one saved under "C" and printed under a comma locale, give reports (the document and the
// printed one) whose numbers are all in the report's decimal sign, the file's values among them.
TEST_F(GridReportRender, ASetUpFileFromAnotherLocaleIsReportedInOneDecimalSign)
{
    struct Case {
        bool fileComma;        // the file saved under the comma locale, the report printed under "C"
        const char* voltage;   // as typed where the file was saved
        const char* frequency;
        const char* reported;  // the nominal voltage as the report writes it
    };
    for (const Case& c : {Case{true, "120,0", "60,00", "120.0"}, Case{false, "115.5", "50.00", "115,5"}}) {
        SCOPED_TRACE(c.voltage);
        const auto useLocale = [this](bool comma) {
            if (comma) UseDecimalComma();
            else {
                QLocale::setDefault(QLocale::c());
                gDecimalChar = '.';
            }
        };
        TempDir files, folder;
        const QString setup = files.file(QStringLiteral("Dips Pr\u00fcfung.411_Dips"));
        useLocale(c.fileComma);
        {
            frmIEC11 w;
            Iec11Rig::Row(w, 1, {"40", "1", "", "1", "3", "0"});
            w.txtParm->setText(QLatin1String(c.voltage));
            w.txtFnom->setText(QLatin1String(c.frequency));
            chosen = {setup};
            ASSERT_TRUE(w.mnuFSAs_Click());
        }
        // The file as typed.
        EXPECT_TRUE(ReadText(files.file(QStringLiteral("Dips Pr\u00fcfung.411_User"))).contains(QStringLiteral("Volt_RMS=") + QLatin1String(c.voltage)));
        useLocale(!c.fileComma);
        const QChar other = c.fileComma ? u',' : u'.';
        const QRegularExpression otherSign(QStringLiteral("\\d\\") + other + QStringLiteral("\\d"));
        // Names that hold a point: the program's version, the standard's edition.
        const auto name = [](const QString& t) { return t.contains(QLatin1String("version")) || t.contains(QLatin1String("Ed 1.0")); };
        frmIEC11 w;
        chosen = {setup};
        w.mnuFOpen_Click();
        w.cmdStart->click();
        ASSERT_TRUE(w.cmdPrint->isEnabled());
        EXPECT_EQ(w.Record.NominalVoltage, QLatin1String(c.reported));
        // The window's document: the reported value there, no number in the other sign.
        const auto expectDocument = [&](TestWindowFrame& window, const QString& into) {
            gReportFormat = ReportWord;
            gReportFolder = into;
            window.cmdPrint->click();
            const QStringList written = QDir(into).entryList({QStringLiteral("*.docx")}, QDir::Files);
            ASSERT_EQ(written.size(), 1);
            const QStringList texts = FilledBookmarkTexts(QDir(into).filePath(written[0]));
            EXPECT_TRUE(texts.contains(QLatin1String(c.reported))) << qPrintable(texts.join(" | "));
            for (const QString& t : texts)
                if (!name(t)) EXPECT_FALSE(t.contains(otherSign)) << qPrintable(t);
        };
        expectDocument(w, folder.path());
        // The printed report.
        gReportFormat = ReportPrinter;
        const QString printed = QDir(folder.path()).filePath(QStringLiteral("printed"));
        QDir().mkpath(printed);
        SetPrintToPdfFolder(printed);
        w.cmdPrint->click();
        const RenderedDocument report = ExpectReadablePrintedReport(QStringLiteral("IEC411-other-locale"));
        EXPECT_TRUE(report.text().contains(QLatin1String(c.reported))) << qPrintable(report.text());
        // A German date ("26.12.2026") is no number.
        static const QRegularExpression date(QStringLiteral("\\b\\d{1,2}\\.\\d{1,2}\\.\\d{2,4}\\b"));
        for (QString line : report.text().split(u'\n'))
            if (!name(line)) EXPECT_FALSE(line.remove(date).contains(otherSign)) << qPrintable(line);
        SetPrintToPdfFolder(QString());

        // The fluctuation window's user file (its nominal voltage and frequency) the same way, to its document.
        const QString flucSetup = files.file(QStringLiteral("Fluc.414_Fluc"));
        useLocale(c.fileComma);
        {
            frmFlucTest f(FlucVoltage);
            FlucRig::Row(f, 1, {"100", "10", "1", "1", "1"});
            f.txtParm[0]->setText(QLatin1String(c.voltage));
            chosen = {flucSetup};
            ASSERT_TRUE(f.mnuFSAs_Click());
        }
        useLocale(!c.fileComma);
        frmFlucTest f(FlucVoltage);
        chosen = {flucSetup};
        f.mnuFOpen_Click();
        EXPECT_EQ(f.txtParm[0]->text(), QLatin1String(c.voltage));   // the box as the file keeps it
        f.cmdStart->click();
        ASSERT_TRUE(f.cmdPrint->isEnabled());
        TempDir flucFolder;
        expectDocument(f, flucFolder.path());
    }
}
