// The File menu and the steady-state setup files of the main window.
#include "app/frmMain.h"
#include "app/frontpanel_support.h"
#include "app/setupfile.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/hwconfig.h"
#include "link/modeltable.h"
#include "io/waits.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QFileInfo>
#include <exception>

namespace {

const char kSetupFilter[] = "Setup (*.stp)|*.STP|All Files (*.*)|*.*";

// The instrument link as a setup sees it.
class MainSetupExchange : public SetupExchange {
public:
    explicit MainSetupExchange(frmMain& w) : mWindow(w) {}
    void SendNoCheck(int offset, const QString& command) override { SendCommandNoCheck(offset, command); }
    QueryAnswer Query(int offset, const QString& query, double timeoutSeconds) override
    {
        return AskSource(offset, query, int(timeoutSeconds));
    }
    QString SourceErrors() override { return GetSourceErrors(); }
    bool OperationComplete() override { return mWindow.WaitOperationComplete(); }
    void WaitSeconds(double seconds) override { ::WaitSeconds(float(seconds)); }
    void SetBusyPointer(bool busy) override { mWindow.SetBusyPointer(busy); }
    void ShowSourceErrors(const QString& text) override { MsgBox(text, vbExclamation, gAppTitle); }
    void ReportError(const QString& text) override { mWindow.SetStatusText(1, text); }

private:
    frmMain& mWindow;
};

// A chosen name without any point in its file name gets ".stp".
QString WithSetupExtension(const QString& name)
{
    return QFileInfo(name).fileName().contains(QLatin1Char('.')) ? name : name + QStringLiteral(".stp");
}

bool AskYesNo(const char* text)
{
    return MsgBox(QString::fromUtf8(text), vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) == vbYes;
}

} // namespace

void frmMain::ApplySetup()
{
    MainSetupExchange link(*this);
    ApplySetupState(link);
}

bool frmMain::SaveSetupFile(const QString& path)
{
    QString error;
    if (WriteSetupFile(path, &error)) return true;
    MsgBox(error, vbInformation, gAppTitle);
    return false;
}

bool frmMain::LoadSetupFile(const QString& path)
{
    QString error;
    switch (ReadSetupFileIntoState(path, &error)) {
    case SetupLoadResult::WrongModel:
        MsgBox(QStringLiteral("Sorry, the file you are trying to load is for a\r\n"
                              "different AC source model. Operation cancelled."),
               vbInformation, gAppTitle);
        return false;
    case SetupLoadResult::Failed:
        SetStatusText(1, QStringLiteral("LoadSetupFile: ") + error);
        return false;
    case SetupLoadResult::Loaded:
        break;
    }
    mEventsEnabled = false;
    ApplySetup();
    mApplyingSetup = true;
    if (!mUpdatingWindow) UpdateMainWindow();
    mEventsEnabled = true;
    mApplyingSetup = false;
    return true;
}

bool frmMain::OpenCommandLineSetupFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    if (!LoadSetupFile(path)) return false;
    SetupFileName = path;
    return true;
}

void frmMain::mnuFNew_Click()
{
    try {
        if (!AskYesNo("This operation will erase all settings.\r\nAre you sure you want to continue ?")) return;
        SetModelParameters(gModelIndex);
        if (SourceConnected()) {
            ReadHardwareConfig(gModelIndex);
            if (!mUpdatingWindow) UpdateMainWindow();
        }
    } catch (const std::exception& e) {
        ReportMenuError("mnuFNew", QString::fromUtf8(e.what()));
    }
}

bool frmMain::ConfirmCurrentLimits()
{
    if (gPhaseMode != PhaseSingle) {
        if (gPhase[0].CurrLimit == 0 || gPhase[1].CurrLimit == 0 || gPhase[2].CurrLimit == 0)
            return AskYesNo("One or more current limits set to zero.\r\nAre you sure you want to save this setup?");
    } else if (gPhase[0].CurrLimit == 0) {
        return AskYesNo("Current limit set to zero.\r\nAre you sure you want to save this setup?");
    }
    return true;
}

void frmMain::mnuFSave_Click()
{
    try {
        if (!ConfirmCurrentLimits()) return;
        if (!SetupFileName.isEmpty()) SaveSetupFile(SetupFileName);
        else mnuFAs_Click();
    } catch (const std::exception& e) {
        ReportMenuError("mnuFSave", QString::fromUtf8(e.what()));
    }
}

void frmMain::mnuFAs_Click()
{
    try {
        if (!ConfirmCurrentLimits()) return;
        FileDialogRequest request;
        request.kind = FileDialogKind::Save;
        request.title = QStringLiteral("Save Steady State As ...");
        request.filter = QLatin1String(kSetupFilter);
        request.overwritePrompt = false;   // asked below
        const std::optional<QString> chosen = ShowFileDialog(request);
        if (!chosen) return;   // cancelled
        const QString name = WithSetupExtension(*chosen);
        if (QFileInfo::exists(name) &&
            !AskYesNo("File specified already exists.\r\nDo you want to overwrite this file?"))
            return;
        if (SaveSetupFile(name)) SetupFileName = name;
    } catch (const std::exception& e) {
        ReportMenuError("mnuFAs", QString::fromUtf8(e.what()));
    }
}

void frmMain::mnuFOpen_Click()
{
    try {
        FileDialogRequest request;
        request.kind = FileDialogKind::Open;
        request.title = QStringLiteral("Open Steady State File...");
        request.filter = QLatin1String(kSetupFilter);
        const std::optional<QString> chosen = ShowFileDialog(request);
        if (!chosen) return;   // cancelled
        const QString name = WithSetupExtension(*chosen);
        // Only a file that loaded becomes the current setup file, so a later Save never overwrites
        // a file that was refused.
        if (LoadSetupFile(name)) SetupFileName = name;
    } catch (const std::exception& e) {
        ReportMenuError("mnuFOpen", QString::fromUtf8(e.what()));
    }
}

void frmMain::mnuFPrintSet_Click()
{
    try {
        FileDialogRequest request;
        request.kind = FileDialogKind::PrintSetup;
        ShowFileDialog(request);   // the printer chosen serves later printing
    } catch (const std::exception& e) {
        ReportMenuError("mnuFPrintSet", QString::fromUtf8(e.what()));
    }
}

void frmMain::mnuFExit_Click()
{
    close();   // the shutdown runs as the window closes
}
