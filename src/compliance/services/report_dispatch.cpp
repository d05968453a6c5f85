#include "compliance/services/report_dispatch.h"

#include "link/globals.h"
#include "platform/filedialog.h"
#include "platform/grid.h"
#include "platform/msgbox.h"

#include <QFileInfo>
#include <QLineEdit>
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
