#include "app/folders.h"
#include "app/frmMain.h"
#include "core/globals.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/widgets/entrykeys.h"
#include "platform/gpib/systemlibrary.h"
#include "platform/widgets/listkeys.h"
#include "platform/widgets/plaintextlabels.h"
#include "platform/events/teardownguard.h"
#include "platform/events/windowlifetime.h"

#include <QApplication>
#include <QFileInfo>

// The program's entry: creates the main window, runs its start-up and shows it.
int main(int argc, char* argv[])
{
    ProgramApplication app(argc, argv);   // a window closed from its handler goes after it
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCoreApplication::setOrganizationName(exeName);
    QCoreApplication::setApplicationName(exeName);
    QCoreApplication::setApplicationVersion(QStringLiteral(KQZT_VERSION));

    InstallEntryKeyGuard();       // Enter in an entry box never clicks a dialog's default button
    InstallAccessibleCaptions();  // every group box announced by its own title
    InstallPlainTextLabels();     // a label shows a file's or the operator's text as text
    InstallListKeyWatch();        // a key that closes an open list is not the window's too
    InstallWindowTeardownGuard(); // no handler runs on a window being destroyed
    InstallSystemGpibBackend();   // GPIB where a library is installed; else "no board" and simulation
    RegisterFolderWindows();
    gMainShown = false;
    frmMain window;
    window.Form_Initialize();
    window.CommandLineArgs = QCoreApplication::arguments().mid(1);
    if (!window.Form_Load()) return 0;   // another instance runs: end at once, nothing saved
    window.show();
    gMainShown = true;
    return app.exec();
}
