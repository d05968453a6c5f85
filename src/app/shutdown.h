#pragma once
// What the program does with the source when the main window closes: offer to switch waveform protection
// back on, save the settings, restore the acquisition interval, offer to open a closed output relay, clear
// the source's status and return it to local control. Every step ignores its own failure.
#include <QString>
#include <functional>

// The exchange the sequence runs over (the program's exchange procedures; tests may record instead).
struct ShutdownLink {
    std::function<void(int unitOffset, const QString& command)> sendNoCheck;
    std::function<QString(int unitOffset, const QString& query, int timeoutClass)> query;
    std::function<void(int ms)> delay;
    std::function<void()> returnToLocal;   // by the interface in use; nothing in simulation
};

void RunShutdownSequence(const ShutdownLink& link, const std::function<void()>& saveSettings);

// The operator's texts of the sequence.
QString ProtectionQuestion();
QString RelayQuestion();
QString RelayFailedMessage();
QString RelayUnknownWarning();
