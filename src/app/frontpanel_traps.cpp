#include "app/frontpanel_traps.h"

#include "io/exchange.h"
#include "io/waits.h"
#include "core/globals.h"
#include "io/waits.h"
#include "core/host.h"
#include "platform/events/clock.h"


namespace {

std::function<void(const char*)> gInjector;

QString Describe(const std::exception& e) { return QString::fromStdString(e.what()); }

void TryOnce(const char* source, const std::function<void()>& step)
{
    if (gInjector) gInjector(source);
    step();
}

void ReportAndEnd(const QString& description)
{
    host().SetStatusText(1, description);
    host().ReDrawMainGUI();
    DoEvents();
    host().SetBusyPointer(false);
    throw AbortHandler{};
}

} // namespace

void SetPanelFaultInjector(std::function<void(const char*)> injector) { gInjector = std::move(injector); }

void PanelStep(Trap trap, const char* source, const std::function<void()>& step)
{
    for (;;) {
        try {
            TryOnce(source, step);
            return;
        } catch (const AbortHandler&) {
            throw;
        } catch (const std::exception& e) {
            const PanelError* pe = dynamic_cast<const PanelError*>(&e);
            const QString src = pe ? pe->Source() : QString::fromLatin1(source);
            switch (trap) {
            case Trap::RetryAndReport:
                if (gRetryOnce) {
                    gRetryOnce = false;
                    Delay(200);
                    continue;
                }
                ReportAndEnd(Describe(e));
                return;
            case Trap::ReportAndContinue:
                host().SetBusyPointer(false);
                host().SetStatusText(1, src + QStringLiteral(": ") + Describe(e));
                return;
            case Trap::Silent:
                return;
            }
        }
    }
}

void PanelHandler(const char* source, const std::function<void()>& body)
{
    static int nested = 0;   // handlers running inside one another (a handler's own steps are handlers too)
    ++nested;
    try {
        body();
    } catch (const AbortHandler&) {
    } catch (const std::exception& e) {
        host().SetStatusText(1, QString::fromLatin1(source) + QStringLiteral(": ") + Describe(e));
    } catch (...) {
    }
    // A handler whose command to close the relay was not sent, the operator having opened it meanwhile, ends
    // saying so.
    if (--nested == 0)
        if (const QString kept = TakeRelayKeptOpenText(); !kept.isEmpty()) host().SetStatusText(1, kept);
}
