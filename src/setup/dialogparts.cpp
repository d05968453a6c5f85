#include "setup/dialogparts.h"

#include "io/exchange.h"
#include "shell/help.h"
#include "core/host.h"

#include <QBoxLayout>
#include <QPushButton>
#include <exception>

DialogButtons AddDialogButtons(QWidget* dialog, QBoxLayout* row, int helpTopic)
{
    DialogButtons b;
    b.ok = new QPushButton(QStringLiteral("Cl&ose"), dialog);
    b.cancel = new QPushButton(QStringLiteral("&Cancel"), dialog);
    b.help = new QPushButton(QStringLiteral("&Help"), dialog);
    for (QPushButton* p : {b.ok, b.cancel, b.help}) {
        p->setAutoDefault(false);
        row->addWidget(p, 0, Qt::AlignBottom);
    }
    QObject::connect(b.help, &QPushButton::clicked, dialog, [helpTopic] { ShowHelp(helpTopic); });
    return b;
}

bool NewSyntaxOrFalse()
{
    try {
        return UsesNewSyntax();
    } catch (const std::exception&) {
        return false;
    }
}

void RunTrapped(const char* where, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        statusHost().SetStatusText(1, QLatin1String(where) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
        statusHost().SetStatusText(1, QLatin1String(where) + QStringLiteral(": unexpected error"));
    }
}
