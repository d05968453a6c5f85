// A box that waits for nothing, still open when the program ends, goes with the application: the program
// ends as every program of ours does (its application destroyed), and the box is freed then.
#include "platform/events/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QPointer<QMessageBox> box;
    {
        QApplication app(argc, argv);
        SetMsgBoxNoWaitShownOffscreen(true);
        MsgBoxNoWait(QStringLiteral("Still open as the program ends."), vbInformation, QStringLiteral("End of program"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w)) box = b;
        if (!box || box->isHidden()) {
            std::fprintf(stderr, "The box that waits for nothing was not shown.\n");
            return 2;
        }
    }
    if (box) {
        std::fprintf(stderr, "The box still open when the program ended was not freed.\n");
        return 1;
    }
    std::printf("The box still open when the program ended was freed with it.\n");
    return 0;
}
