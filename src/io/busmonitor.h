#pragma once
// The bus monitor's list, kept apart from its window so the exchange can log without one: every command
// sent and, when enabled, every reply ("<-- " and the reply). The window (frmViewer) shows this list.
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <functional>

class BusMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 32700;   // the list is cleared before a line is added beyond this

    static BusMonitor& Instance();

    const QStringList& Lines() const { return mLines; }
    int Count() const { return int(mLines.size()); }
    // Adds a line at the end (clearing the list first when it holds more than kMaxLines lines and
    // `applyClearing` is set) and selects it.
    void AddLine(const QString& line, bool applyClearing = true);
    void Clear();

    // The window's load state. An adder that finds the window not loaded loads it (hidden), which clears
    // the list; the window layer installs the loader, without one the list is cleared here.
    bool WindowLoaded() const { return mWindowLoaded; }
    void SetWindowLoaded(bool loaded) { mWindowLoaded = loaded; }
    void SetWindowLoader(std::function<void()> loader) { mLoader = std::move(loader); }

    // Empties the list and forgets the window (tests).
    void Reset();

Q_SIGNALS:
    // A line was added at `row` (the window selects it and scrolls to it).
    void LineAdded(int row, const QString& line);
    void Cleared();

private:
    void EnsureLoaded();
    QStringList mLines;
    bool mWindowLoaded = false;
    std::function<void()> mLoader;
};

// The adders every procedure that writes to the source uses.
// A command: added when gLogCommands is set. `applyClearing` false skips the 32700-line test
// (SendCommand's own line).
void LogBusCommand(const QString& command, bool applyClearing = true);
// A reply: "<-- " and the reply, added when gLogResponses is set.
void LogBusResponse(const QString& reply);
// Input that came before a write and that nobody asked for, dropped: "<-- reply nobody asked for, dropped: "
// and the bytes (a carriage return and a line feed shown as \r and \n), added when gLogResponses is set and
// something was dropped.
void LogDroppedInput(const QByteArray& bytes);
// What the link made of something the source said, in words: added whatever the switches.
void LogBusNote(const QString& note);
