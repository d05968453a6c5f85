#include "app/frmMain.h"
#include "link/globals.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCoreApplication::setOrganizationName(exeName);
    QCoreApplication::setApplicationName(exeName);

    gMainShown = false;
    frmMain window;
    window.setWindowTitle(exeName);
    window.SetStatusText(1, QStringLiteral("Ready"));
    window.show();
    gMainShown = true;
    return app.exec();
}
