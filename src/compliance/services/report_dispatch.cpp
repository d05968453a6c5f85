#include "compliance/services/report_dispatch.h"

#include "shell/forms.h"
#include "core/globals.h"
#include "shell/stringtable.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>
#include <exception>

std::array<QString, 7> OperatorFieldTexts(const QWidget* window, const std::array<QString, 7>& current)
{
    static const char* const kNames[7] = {"txtEUT", "txtTestedBy", "txtComment", "txtSite", "txtTemp", "txtHumidity", "txtPressure"};
    std::array<QString, 7> out = current;
    for (size_t i = 0; i < out.size(); ++i)
        if (const auto* box = window->findChild<const QLineEdit*>(QLatin1String(kNames[i]))) out[i] = box->text();
    return out;
}

QString MakeReport(const std::function<void()>& report, const QString& done)
{
    NoteReportFile(QString());
    PrintDocument document({}, DocumentReportFolder());
    report();
    document.end();
    if (document.pages() > 0 && !document.file().isEmpty()) NoteReportFile(document.file());
    if (document.pages() > 0 && document.file().isEmpty())
        return ReportWrittenText(QStringLiteral("Report sent to the printer ") + document.printerName());
    return ReportWrittenText(done);
}

bool DispatchTestReport(Grid& grid, TestReportData& record)
{
    try {
        switch (gReportFormat) {
        case ReportPrinter: PrintIECPrinterReport(grid, record); break;
        case ReportText: {
            FileDialogRequest r;
            r.kind = FileDialogKind::Save;
            r.title = QStringLiteral("Save Test Report As...");
            r.filter = QStringLiteral("Test Report File (*.txt)|*.txt|All Files (*.*)|*.*");
            r.overwritePrompt = false;
            const std::optional<QString> chosen = ShowFileDialog(r);
            if (!chosen) return false;
            QString name = *chosen;
            // A name typed without an extension gets ".txt" (a point in a folder name is no extension).
            if (!QFileInfo(name).fileName().contains(QLatin1Char('.'))) name += QStringLiteral(".txt");
            if (QFileInfo::exists(name)
                && MsgBox(QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?"),
                          vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
                break;
            if (WriteIECTextReport(grid, record, name) != 0) return false;
            break;
        }
        case ReportWord: PrintIECWordReport(grid, record); break;
        default: break;
        }
        return true;
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
        return false;
    }
}

bool RunPrintRequest(QAction* menuPrint, QAbstractButton* buttonPrint, const std::function<void(const QString&)>& status,
                     const std::function<void()>& report, const PrintRequestTexts& texts)
{
    const auto text = [](const QString& given, int number) { return given.isEmpty() ? LoadResString(number) : given; };
    menuPrint->setEnabled(false);
    buttonPrint->setEnabled(false);
    status(text(texts.busy, 1543));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool failed = false;
    QString done;
    try {
        done = MakeReport(report, text(texts.done, 1135));
    } catch (const PlatformError& e) {
        failed = true;
        if (e.number() != kCancelError) MsgBox(e.text(), vbInformation, gAppTitle);
    } catch (const std::exception& e) {
        failed = true;
        MsgBox(QString::fromUtf8(e.what()), vbInformation, gAppTitle);
    }
    menuPrint->setEnabled(true);
    buttonPrint->setEnabled(true);
    status(failed ? text(texts.failed, 1546) : done);
    QApplication::restoreOverrideCursor();
    return !failed;
}

QAction* AddReportSetupEntry(QWidget* window, QMenu* fileMenu, QAction* printEntry, std::function<bool()> running)
{
    auto* entry = new QAction(QStringLiteral("&Report Setup..."), fileMenu);
    entry->setObjectName(QStringLiteral("mnuFReportSetup"));
    const QList<QAction*> items = fileMenu->actions();
    const qsizetype print = items.indexOf(printEntry);
    fileMenu->insertAction(print >= 0 && print + 1 < items.size() ? items[print + 1] : nullptr, entry);
    QObject::connect(fileMenu, &QMenu::aboutToShow, entry, [entry, running] { entry->setEnabled(!running()); });
    QObject::connect(entry, &QAction::triggered, window, [window, running] {
        if (running()) return;
        Forms::Run(QStringLiteral("frmIEC_Report_setup"), Forms::Action::ShowModal, window);
        StartWordProcessorOnce();
    });
    return entry;
}
