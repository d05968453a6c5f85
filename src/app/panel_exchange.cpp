/*
 * Passes panel traffic to one installed hook, tagged by a kind letter: C, N, Q or E. In simulation
 * or without a hook, Call returns empty text and nothing is sent.
 */
#include "app/panel_exchange.h"

#include "link/globals.h"
#include "link/pending.h"

namespace panelio {

namespace {
PanelExchangeHook gHook;
QString Call(char kind, int addr, const QString& text)
{
    if (gInterfaceType == InterfaceSimulation || !gHook) return {};
    return gHook(kind, addr, text);
}
} // namespace

void SetPanelExchangeHook(PanelExchangeHook hook) { gHook = std::move(hook); }

QString SendCommand(int addr, const QString& cmd, float)
{
    gRetryOnce = true;
    return Call('C', addr, cmd);
}

void SendCommandNoCheck(int addr, const QString& cmd)
{
    gRetryOnce = false;
    Call('N', addr, cmd);
}

QString QueryCommand(int addr, const QString& query, int)
{
    gRetryOnce = true;
    return Call('Q', addr, query);
}

QString GetSourceErrors() { return Call('E', 0, QStringLiteral("*esr?")); }

// The leading :: picks the global function; without it this one would call itself forever.
bool UsesNewSyntax() { return ::UsesNewSyntax(); }

} // namespace panelio
