#include "shell/windows.h"

#include "shell/forms.h"
#include "shell/frmProgress.h"
#include "shell/frmViewer.h"
#include "shell/help.h"

#include <QWidget>

namespace {

// An opener over a show and a hide; modal and modeless both show (these windows are never modal).
Forms::Opener ShowOrHide(std::function<void(QWidget* owner)> show, std::function<void()> hide)
{
    return [show = std::move(show), hide = std::move(hide)](const Forms::Request& r) {
        if (r.action == Forms::Action::Hide) hide();
        else show(r.owner);
    };
}

void HideHelpWindow() { HelpWindow()->hide(); }

} // namespace

void RegisterShellWindows()
{
    Forms::Register(QStringLiteral("frmViewer"),
                    ShowOrHide([](QWidget*) { Forms::ShowBusMonitor(); }, [] { Forms::frmViewer()->hide(); }));
    Forms::Register(QStringLiteral("frmProgress"), ShowOrHide([](QWidget* owner) { ProgressShow(owner); }, [] {
                        ProgressHide();
                    }));
    Forms::Register(QStringLiteral("HelpContents"), ShowOrHide([](QWidget*) { ShowHelp(0); }, HideHelpWindow));
    Forms::Register(QStringLiteral("HelpIndex"), ShowOrHide([](QWidget*) { ShowHelpIndex(); }, HideHelpWindow));
}
