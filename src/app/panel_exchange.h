#pragma once
// The exchange as the front panel uses it. Until the link layer's exchange is on this branch, commands
// are recorded and queries answered by an installable hook, with the retry flag armed and disarmed as the
// exchange does.
#include <QString>
#include <functional>

namespace panelio {

QString SendCommand(int addr, const QString& cmd, float waitSeconds);
void SendCommandNoCheck(int addr, const QString& cmd);
QString QueryCommand(int addr, const QString& query, int timeoutSeconds);
QString GetSourceErrors();
bool UsesNewSyntax();

// Test hook: sees every exchange (kind 'C' checked send, 'N' unchecked send, 'Q' query, 'E' error read)
// and answers queries.
using PanelExchangeHook = std::function<QString(char kind, int addr, const QString& text)>;
void SetPanelExchangeHook(PanelExchangeHook hook);

} // namespace panelio
