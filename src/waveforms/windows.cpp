#include "waveforms/windows.h"

#include "shell/forms.h"
#include "shell/help.h"
#include "waveforms/frmArb.h"
#include "waveforms/frmDSOmdl.h"
#include "waveforms/frmEdit.h"
#include "waveforms/frmHarmgen.h"
#include "waveforms/frmInterHarmonics.h"
#include "waveforms/frmLibrary.h"
#include "waveforms/frmModulation.h"
#include "waveforms/frmWaveLibrary.h"

#include <QPointer>
#include <QStatusBar>

namespace {

// The standard library stays loaded while hidden ("Cl&ose"); "&Cancel" unloads it.
QPointer<frmLibrary> sLibrary;

void RunLibrary(const Forms::Request& request)
{
    if (!sLibrary) sLibrary = new frmLibrary(request.owner);
    sLibrary->exec();
    if (sLibrary && sLibrary->Unloaded()) sLibrary->deleteLater();
}

void RunEditor(const Forms::Request& request)
{
    auto* arb = qobject_cast<frmArb*>(request.owner);
    frmEdit dialog(request.owner, [arb](const QString& text) {
        if (arb) {
            arb->statusBar()->showMessage(text);
            arb->statusBar()->repaint();
        }
    });
    dialog.exec();
}

} // namespace

void RegisterWaveformsWindows()
{
    Forms::Register(QStringLiteral("frmHarmgen"), [](const Forms::Request& request) {
        ShowHarmgen(request.owner, request.placeOver());
    });
    Forms::Register(QStringLiteral("frmArb"), [](const Forms::Request& request) { ShowArb(request.owner); });
    Forms::Register(QStringLiteral("frmWaveLibrary"), [](const Forms::Request& request) {
        ShowWaveLibrary(request.owner, request.placeOver());
    });
    Forms::Register(QStringLiteral("frmDSOmdl"), [](const Forms::Request& request) {
        frmDSOmdl dialog(request.owner);
        CenterOnOwner(&dialog, request.placeOver());   // on the window that asked, which need not own it
        dialog.exec();
    });
    Forms::Register(QStringLiteral("frmEdit"), RunEditor);
    Forms::Register(QStringLiteral("frmLibrary"), RunLibrary);
    Forms::Register(QStringLiteral("frmModulation"), [](const Forms::Request& request) {
        if (request.action == Forms::Action::Hide) return;
        frmModulation dialog(request.owner);   // a dialog opens centred on its owner
        dialog.exec();
    });
    Forms::Register(QStringLiteral("frmInterHarmonics"), [](const Forms::Request& request) {
        if (request.action == Forms::Action::Hide) return;
        ShowInterHarmonics(request.owner);
    });
}
