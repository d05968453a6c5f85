#pragma once
// The failure traps of the front-panel handlers. Each step of a handler runs under one trap; no failure
// ever escapes into the event loop.
#include <QString>
#include <functional>
#include <stdexcept>

// A failure inside a front-panel step: its source (the procedure) and its description.
class PanelError : public std::runtime_error {
public:
    PanelError(const QString& source, const QString& description)
        : std::runtime_error(description.toStdString()), mSource(source) {}
    QString Source() const { return mSource; }
private:
    QString mSource;
};

// Thrown by the retry-and-report trap after it reported: ends the handler.
struct AbortHandler {};

enum class Trap {
    RetryAndReport,     // retry once after 200 ms while gRetryOnce is armed, else report, redraw and end
    ReportAndContinue,  // "source: description" in the status bar, go on
    Silent,             // go on, report nothing
};

// Runs one step under a trap. `source` names the procedure (shown by report-and-continue).
void PanelStep(Trap trap, const char* source, const std::function<void()>& step);

// Handler boundary: runs the handler body, ending quietly after a reported failure.
void PanelHandler(const char* source, const std::function<void()>& body);

// Test seam: called with the procedure's name before each step runs; it may throw PanelError.
void SetPanelFaultInjector(std::function<void(const char* source)> injector);
