#include "avionics/switching/switching_report.h"

#include "avionics/switching/switching_logic.h"
#include "avionics/switching/switching_run.h"
#include "compliance/services/dcreport.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "platform/documents/docx.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"

#include <QLocale>
#include <algorithm>

QString SwitchingRecordNumber(float value) { return QLocale().toString(double(value), 'g', 7); }

void FillSwitchingRecord(TestReportData& r, const SwitchingRecordInput& in, const QDateTime& when)
{
    r.Header1 = gReportHeader[0];
    r.Header2 = gReportHeader[1];
    r.Title = QLatin1String(kSwitchingReportTitle);
    r.TestFile = in.userTestFileName.isEmpty() ? QLatin1String(kNoUserFileText) : FileNameOfPath(in.userTestFileName);
    r.TestType = in.outputMode == ModeAc   ? QStringLiteral("AC Switching Transients test")
                 : in.outputMode == ModeDc ? QStringLiteral("DC Switching Transients test")
                                           : QStringLiteral("Unknown");
    r.NominalVoltage = in.outputMode == ModeAc   ? SwitchingRecordNumber(in.acVoltage)
                       : in.outputMode == ModeDc ? SwitchingRecordNumber(in.dcVoltage)
                                                 : QStringLiteral("0");
    r.NominalFrequency = in.outputMode == ModeAc ? SwitchingRecordNumber(in.frequency) : QStringLiteral("0");
    r.EUT = in.eut;
    r.TestedBy = in.testedBy;
    r.Comment = in.comment;
    r.TestSite = in.site;
    r.Temperature = in.temperature;
    r.Humidity = in.humidity;
    r.Pressure = in.pressure;
    r.StartTime = SystemDateTime(when);
    r.Source.TakeAtRunStart();
    QString phases;
    for (int i = 0; i < 3; ++i)
        if (in.phaseUsed[size_t(i)]) phases += QChar(QLatin1Char(char('A' + i)));
    r.Phases = phases;
}

QString TestSelectionTextFor(int figure, const QString& item)
{
    switch (figure) {
    case FigureA: return QStringLiteral("Conform Figure A, duration = ") + item + QStringLiteral(" msec.");
    case Table11: return QStringLiteral("Conform Figure B, Table 1.1, Type No. = ") + item;
    case Table12: return QStringLiteral("Conform Figure B, Table 1.2, Type No. = ") + item;
    case Table2: return QStringLiteral("Conform Figure B, Table 2, Type No. = ") + item;
    default: return QStringLiteral("Selection Unknown.");
    }
}

SwitchingTemplate SwitchingTemplateFor(int figure)
{
    static const char* const kNames[] = {"APP1FA", "APP1FB11", "APP1FB12", "APP1FB2"};
    const QString stem = QStringLiteral("ABD010018_") + QLatin1String(kNames[std::clamp(figure, 0, 3)]) + QLatin1Char('_');
    return {stem, stem + QStringLiteral("Template.docx")};
}

QList<QPair<QString, QString>> SwitchingBookmarkTexts(TestReportData& r, const QString& selectionText, const QDateTime& when)
{
    const bool dc = ToSingle(r.NominalFrequency) == 0.0f;
    const QString voltage = FormatDisplay(ToSingle(r.NominalVoltage), QStringLiteral("##0.0"))
                            + (dc ? QStringLiteral(" V DC") : QStringLiteral(" V AC"));
    const QString frequency = dc ? QStringLiteral("DC")
                                 : FormatDisplay(ToSingle(r.NominalFrequency), QStringLiteral("##0.0")) + QStringLiteral(" Hz");
    QList<QPair<QString, QString>> out{
        {QStringLiteral("Bk102"), r.Title},
        {QStringLiteral("Bk300"), ReportDate(when) + QLatin1Char(' ') + ReportTime(when)},
        {QStringLiteral("Bk301"), gAppTitle + QStringLiteral(" ,version: ") + gAppVersion},
        {QStringLiteral("Bk302"), ReportSourceIdentity(r.Source.Reported())},
    };
    out.append(RecordReportBookmarks(r));
    out.append({
        {QStringLiteral("Bk105"), voltage},
        {QStringLiteral("Bk106"), frequency},
        {QStringLiteral("Bk114"), r.Phases},
        {QStringLiteral("Bk512"), selectionText},
    });
    return out;
}

QString SwitchingResultText(const QString& testResult, int runRows, int completedRows)
{
    const QString note = SwitchingNotCompletedText(completedRows, runRows);
    return note.isEmpty() ? testResult : testResult + QStringLiteral(". ") + note;
}

namespace {

void ShowWriterError(const QString& text)
{
    MsgBox(QLatin1String(kSwitchingReportError) + QStringLiteral("\r\n") + text, vbCritical, gAppTitle);
}

QString ErrorText(const std::exception& e)
{
    const auto* p = dynamic_cast<const PlatformError*>(&e);
    return p ? p->text() : QString::fromStdString(e.what());
}

// One step of the writer: a failure shows the message and the writer goes on with the next step.
template <typename F> bool Step(F f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        ShowWriterError(ErrorText(e));
        return false;
    }
}

// Types the text at the bookmark; a bookmark the template lacks gets the message and its text is dropped.
void TypeAt(DocxDocument& doc, const QString& bookmark, const QString& text)
{
    Step([&] {
        if (!doc.goToBookmark(bookmark)) {
            ShowWriterError(QStringLiteral("The template has no bookmark \"") + bookmark + QStringLiteral("\"."));
            return;
        }
        doc.typeText(text);
    });
}

} // namespace

bool WriteSwitchingDocument(const SwitchingDocument& in, TestReportData& record,
                            const std::function<QImage(int)>& graphOf,
                            const std::function<void(const QString&)>& status, const QDateTime& when)
{
    auto show = [&](const char* text) {
        if (status) status(QLatin1String(text));
    };
    DocxDocument doc;
    if (!Step([&] { doc.open(in.templatePath); })) return false;
    Step([&] { WriteDocumentHeaderFooter(doc, record.Header1, record.Header2, when); });
    show("Print processing: Summary Information.");
    for (const auto& [bookmark, text] : SwitchingBookmarkTexts(record, in.selectionText, when))
        TypeAt(doc, bookmark, bookmark == QLatin1String("Bk107") ? SwitchingResultText(text, in.runRows, in.completedRows) : text);
    show("Print processing: ABD0100.1.8 Transient Table");
    for (int r = 0; r < in.cells.size(); ++r)
        for (int c = 0; c < 3; ++c)
            TypeAt(doc, QStringLiteral("Ts%1%2").arg(r + 1, 2, 10, QLatin1Char('0')).arg(c + 1, 2, 10, QLatin1Char('0')),
                   in.cells[r][size_t(c)]);
    if (in.figure == Table2) {
        TypeAt(doc, QStringLiteral("Fta"), in.freqF1);
        TypeAt(doc, QStringLiteral("Ftb"), in.freqF2);
    }
    show("Print processing: Waveform graphs.");
    // The graphs of the rows the run completed: a row not completed was not applied as drawn.
    const int rows = in.figure == FigureA ? 1 : int(in.cells.size());
    const int pictures = in.runRows > 0 ? std::min(rows, in.completedRows) : rows;
    if (pictures <= 0) Step([&] { doc.removeBodyPartOf(QStringLiteral("Gbkvi1")); });
    for (int k = 1; k <= pictures; ++k) {
        const QImage picture = graphOf ? graphOf(k) : QImage();
        Step([&] {
            const QString bookmark = QStringLiteral("Gbkvi%1").arg(k);
            if (!doc.goToBookmark(bookmark)) {
                ShowWriterError(QStringLiteral("The template has no bookmark \"") + bookmark + QStringLiteral("\"."));
                return;
            }
            if (picture.isNull()) return;
            // One graph per row of the table: each says which row it shows.
            if (rows > 1) doc.typeText(QStringLiteral("Row %1\r\n").arg(k));
            // Six inches wide: whole inside the table's cell.
            constexpr double kWidthTwips = 8640;
            doc.insertPicture(picture, kWidthTwips, kWidthTwips * picture.height() / std::max(1, picture.width()));
        });
    }
    // The rows of the template the table did not fill go.
    Step([&] { doc.removeUnfilledTableRows(); });
    const bool saved = Step([&] { doc.saveAs(in.savePath); });
    doc.close();
    if (saved) {
        NoteReportFile(in.savePath);
        show("Print processing: Completed.");
    }
    return saved;
}
