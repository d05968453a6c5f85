#include "calibration/calreportwindow.h"

#include "calibration/calfile.h"
#include "calibration/calreport_logic.h"
#include "calibration/calwidgets.h"
#include "calibration/state.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "shell/stringtable.h"
#include "platform/events/filedialog.h"
#include "platform/events/modalguard.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printerreport.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <exception>
#include <utility>

namespace {

// Enables the command's control again however the command ends.
class ReEnable {
public:
    explicit ReEnable(const std::function<void(bool)>& setEnabled) : mSet(setEnabled)
    {
        if (mSet) mSet(false);
    }
    ~ReEnable()
    {
        if (mSet) mSet(true);
    }
    ReEnable(const ReEnable&) = delete;
    ReEnable& operator=(const ReEnable&) = delete;

private:
    std::function<void(bool)> mSet;
};

QString ErrorText(const std::exception& e)
{
    if (const auto* p = dynamic_cast<const PlatformError*>(&e)) return p->text();
    return QString::fromLocal8Bit(e.what());
}

bool Cancelled(const std::exception& e)
{
    const auto* p = dynamic_cast<const PlatformError*>(&e);
    return p && p->number() == kCancelError;
}

} // namespace

QString CalReportCaptionSuffix()
{
    return QStringLiteral(" - ") + gModelName + QStringLiteral(" S/N: ") + gSerialNumber
           + QStringLiteral(" [Firmware revision = ") + gFirmwareRev + QStringLiteral("]");
}

CalReportWindow::CalReportWindow(CalDialect dialect, QWidget* parent)
    : QDialog(parent)
    , Set(dialect)
{
    setProperty("tag", QStringLiteral("1271"));
    setWindowTitle(QStringLiteral("Calibration Report"));
    lblNotRead = new QLabel(this);
    lblNotRead->setObjectName(QStringLiteral("lblNotRead"));
    lblNotRead->setWordWrap(true);
    lblNotRead->setHidden(true);
}

void CalReportWindow::ShowNotRead(const QStringList& notRead)
{
    lblNotRead->setText(CalNotReadNote(notRead));
    lblNotRead->setHidden(notRead.isEmpty());
    adjustSize();
}

QLabel* CalReportWindow::AddCell(QGridLayout* grid, const QString& cell, int row, int column, const QString& toolTip)
{
    auto* l = new QLabel(Set.Cell(cell));
    QString name = cell;
    l->setObjectName(QStringLiteral("lbl") + name.replace(QLatin1Char('('), QLatin1Char('_')).remove(QLatin1Char(')')));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-000000.00")) + 8);
    if (!toolTip.isEmpty()) l->setToolTip(toolTip);
    grid->addWidget(l, row, column);
    mCells.insert(cell, l);
    return l;
}

QGroupBox* CalReportWindow::Frame(const QString& title, const QString& name)
{
    auto* g = new QGroupBox(title);
    g->setObjectName(name);
    return g;
}

void CalReportWindow::AddHeading(QGridLayout* grid, const QString& text, int row, int column, int span)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    grid->addWidget(l, row, column, 1, span);
}

void CalReportWindow::AddPhaseLetters(QGridLayout* grid, int row, int first)
{
    for (int p = 0; p < 3; ++p) AddHeading(grid, QString(QLatin1Char(char('A' + p))), row, first + p);
}

QGroupBox* CalReportWindow::BuildImpedanceFrame()
{
    QGroupBox* frame = Frame(QStringLiteral("Programmable Impedance Coefficients:"), QStringLiteral("fraProgZ"));
    auto* g = new QGridLayout(frame);
    AddPhaseLetters(g, 0, 1);
    const char* const rows[] = {"Min Resistance:", "Min Inductance:", "Cal Resistance:", "Cal Inductance:"};
    for (int r = 0; r < 4; ++r) {
        g->addWidget(new QLabel(QLatin1String(rows[r])), r + 1, 0);
        for (int p = 0; p < 3; ++p) AddCell(g, QStringLiteral("Z(%1)").arg(3 * r + p), r + 1, p + 1);
    }
    return frame;
}

void CalReportWindow::ShowCells()
{
    for (auto it = mCells.begin(); it != mCells.end(); ++it) it.value()->setText(Set.Cell(it.key()));
}

void CalReportWindow::Form_Load()
{
    LoadFormResources(this);
    setWindowTitle(windowTitle() + CalReportCaptionSuffix());
    Saved = false;
    ShowConditionalFrames();
    ShowCells();
}

QString CalIncompleteSaveRefused()
{
    return QStringLiteral("The calibration coefficients were not all read from the power source.\r\n"
                          "An incomplete set is not saved; close the window and open it again to read them.");
}

void CalReportWindow::Form_Activate()
{
    if (mRead) return;
    mRead = true;
    mReading = true;
    QString report;
    QStringList notRead;
    try {
        BusyPointer busy;
        ReadPass pass(QStringLiteral("Reading the calibration coefficients"));
        ReadCalCoefficients(Set, &notRead);
        mComplete = !pass.Lost();
        report = pass.Report();
    } catch (const std::exception& e) {
        mComplete = false;
        report = ErrorText(e);
    }
    mReading = false;
    ShowCells();
    ShowNotRead(notRead);
    if (!report.isEmpty()) MsgBox(report, vbCritical, gAppTitle);
    // The commands asked for during the read, in order.
    const QList<std::function<void()>> pending = std::exchange(mAfterRead, {});
    for (const auto& command : pending) command();
}

bool CalReportWindow::AfterRead(std::function<void()> command)
{
    if (!mReading) return false;
    mAfterRead << std::move(command);
    return true;
}

void CalReportWindow::SaveCommand()
{
    if (AfterRead([this] { SaveCommand(); })) return;
    if (!mComplete) {
        MsgBox(CalIncompleteSaveRefused(), vbExclamation, gAppTitle);
        return;
    }
    try {
        FileDialogRequest r;
        r.kind = FileDialogKind::Save;
        r.title = QStringLiteral("Save Calibration Data As...");
        r.filter = QLatin1String(kCalFileFilter);
        r.initialDir = gCalSaveDir;
        r.overwritePrompt = false;   // the window asks itself, after the extension is added
        const auto chosen = ShowFileDialog(r);
        if (!chosen) return;
        const QString path = CalFileName(*chosen);
        if (QFileInfo::exists(path)
            && MsgBox(CalOverwriteQuestion(), vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
            return;
        QString error;
        if (!WriteCalReport(Set, path, &error)) {
            MsgBox(error, vbCritical, gAppTitle);
            return;
        }
        Saved = true;
        gCalSaveDir = QFileInfo(path).absolutePath();
    } catch (const std::exception& e) {
        if (!Cancelled(e)) MsgBox(ErrorText(e), vbCritical, gAppTitle);
    }
}

void CalReportWindow::LoadCommand(const std::function<void(bool)>& setEnabled)
{
    if (AfterRead([this, setEnabled] { LoadCommand(setEnabled); })) {
        if (setEnabled) setEnabled(false);   // until the command has run
        return;
    }
    ReEnable control(setEnabled);
    try {
        if (SourceConnected()) {
            const QString entry = InputBox(QStringLiteral("Please enter the Authorization Password\rto gain access to this capability."),
                                           QStringLiteral("Authorized User Password Verification"), QString());
            if (!CalReportPasswordAccepted(entry)) {
                MsgBox(CalPasswordRefused(), vbExclamation, gAppTitle);
                return;
            }
        }
        FileDialogRequest r;
        r.kind = FileDialogKind::Open;
        r.title = QStringLiteral("Load Calibration Data from...");
        r.filter = QLatin1String(kCalFileFilter);
        r.initialDir = gCalSaveDir;
        const auto chosen = ShowFileDialog(r);
        if (!chosen) return;
        const CalLoadResult result = LoadCalFile(Set, CalFileName(*chosen));
        if (result != CalLoadResult::Loaded) {
            if (Set.Dialect() == CalDialect::Old)
                MsgBox(CalFileUnreadable(), vbInformation, gAppTitle);
            else if (result == CalLoadResult::Unreadable)
                MsgBox(QStringLiteral("Error occurred reading calibration data file."), vbInformation, gAppTitle);
            return;
        }
        Saved = true;
        mComplete = true;
        ShowCells();
        // The cells are the file's now: the note of the read says nothing of them.
        ShowNotRead({});
        if (MsgBox(CalWriteQuestion(), vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes) return;
        if (!SourceConnected()) {
            MsgBox(CalWriteCompleted(), vbInformation, gAppTitle);
            return;
        }
        // A refused write has said why itself.
        if (!WriteCalCoefficients(Set)) return;
        const QString errors = GetSourceErrors();
        if (!errors.isEmpty()) MsgBox(CalWriteFailed(errors), vbExclamation, gAppTitle);
        else MsgBox(CalWriteCompleted(), vbInformation, gAppTitle);
    } catch (const std::exception& e) {
        if (!Cancelled(e)) MsgBox(ErrorText(e), vbCritical, gAppTitle);
    }
}

void CalReportWindow::PrintCommand(const std::function<void(bool)>& setEnabled)
{
    if (AfterRead([this, setEnabled] { PrintCommand(setEnabled); })) {
        if (setEnabled) setEnabled(false);
        return;
    }
    ReEnable control(setEnabled);
    try {
        PrinterReport printer(gAppTitle + QStringLiteral(" - Calibration Report"));
        PrintCalReport(printer, CalPrintLines(Set, QDateTime::currentDateTime()));
    } catch (const std::exception& e) {
        if (Cancelled(e)) return;
        MsgBox(ErrorText(e), vbInformation, gAppTitle);
        if (setEnabled) setEnabled(true);
        MsgBox(LoadResString(1546), vbInformation, gAppTitle);
    }
}

void CalReportWindow::HelpCommand()
{
    ShowHelp(168);
}

bool CalReportWindow::Form_QueryUnload()
{
    if (mUnloaded) return true;
    if (!Saved) {
        const int refused = ModalLoopsRefused();
        const int answer = MsgBox(CalNotSavedQuestion(), vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
        // Not asked (another window's run is under way): the unsaved report and the window stay.
        if (ModalLoopsRefused() != refused) return false;
        mUnloaded = true;
        if (answer == vbYes) SaveCommand();
        return true;
    }
    mUnloaded = true;
    return true;
}

void CalReportWindow::reject()
{
    // Closing during the read waits for its end, so the question and a save see the whole set.
    if (AfterRead([this] { reject(); })) return;
    if (!Form_QueryUnload()) return;
    QDialog::reject();
}
