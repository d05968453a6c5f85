#include "shell/windowkinds.h"

#include <QWidget>

namespace {

struct KindRow {
    const char* window;
    WindowKind kind;
};

// Every window whose kind is not Plain, once.
constexpr KindRow kKinds[] = {
    // Counted as a run while open.
    {"frmCalOutputuQS2", WindowKind::RunWhileOpen},
    {"frmOcis", WindowKind::RunWhileOpen},
    {"frmMcuqs", WindowKind::RunWhileOpen},
    {"frmHighFreqCal", WindowKind::RunWhileOpen},
    {"frmInter", WindowKind::RunWhileOpen},
    // Talking to the source as they open.
    {"frmCalCheck", WindowKind::ExchangesOnOpening},
    {"frmRNewuQ", WindowKind::ExchangesOnOpening},
    {"frmRuqs", WindowKind::ExchangesOnOpening},
    {"frmIEC11", WindowKind::ExchangesOnOpening},
    {"frmNewIEC413", WindowKind::ExchangesOnOpening},
    {"frmNewIEC414", WindowKind::ExchangesOnOpening},
    {"frmNewIEC417", WindowKind::ExchangesOnOpening},
    {"frmNewIEC427", WindowKind::ExchangesOnOpening},
    {"frmNewIEC428", WindowKind::ExchangesOnOpening},
    {"frmNewIEC429", WindowKind::ExchangesOnOpening},
    {"frmMS704_Tables", WindowKind::ExchangesOnOpening},
    {"frmDO160Tables", WindowKind::ExchangesOnOpening},
    {"frmABD010018Tables", WindowKind::ExchangesOnOpening},
    {"frmABD_A350Tables", WindowKind::ExchangesOnOpening},
    {"frmAMD24_Tables", WindowKind::ExchangesOnOpening},
    {"frmB787_Tables", WindowKind::ExchangesOnOpening},
    {"frmMil704", WindowKind::ExchangesOnOpening},
    {"frmRTCA", WindowKind::ExchangesOnOpening},
    {"frmRegControl", WindowKind::ExchangesOnOpening},
    {"frmACRegControl", WindowKind::ExchangesOnOpening},
    {"frmDCRegControl", WindowKind::ExchangesOnOpening},
    {"frmModulation", WindowKind::ExchangesOnOpening},
};

} // namespace

WindowKind KindOfWindow(const QString& window)
{
    for (const KindRow& row : kKinds)
        if (window == QLatin1String(row.window)) return row.kind;
    return WindowKind::Plain;
}

QStringList WindowsOfKind(WindowKind kind)
{
    QStringList out;
    for (const KindRow& row : kKinds)
        if (row.kind == kind) out << QLatin1String(row.window);
    return out;
}

RunRegistration RegisterWindowRun(QWidget* window, std::function<void()> stop)
{
    if (!window || KindOfWindow(window->objectName()) != WindowKind::RunWhileOpen) return RunRegistration();
    return RunRegistration(window, RunKind::Run, [window] { return window->isVisible(); }, std::move(stop));
}
