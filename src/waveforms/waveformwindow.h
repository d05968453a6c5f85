#pragma once
// What the harmonics and the arbitrary waveform windows share: the activation that does not count a
// return from the window's own box or dialog, handlers that trap their errors, the status bar, the
// register list with its transfer and delete, leaving with the catalogue read again, the file dialogs
// of their waveform files, and the time graph's axes.
#include "shell/runregistry.h"
#include "waveforms/transfer.h"

#include "platform/events/filedialog.h"

#include <QMainWindow>
#include <functional>
#include <optional>

class Graph;
class QComboBox;

class WaveformWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window's activation: on opening and each time it becomes active from another window.
    virtual void Form_Activate() = 0;

protected:
    explicit WaveformWindow(QWidget* parent = nullptr);
    bool event(QEvent* e) override;

    // Runs a handler; an error is shown in a message box. Boxes and dialogs it opens are the window's own.
    void RunHandler(const std::function<void()>& handler);
    void ShowStatus(const QString& text);
    // Refills the register list from the catalogue and selects its first entry (whose handler names the
    // waveform); false when there is no user register (nothing selected).
    bool FillRegisterList(QComboBox* list);
    // The transfer and delete handlers over the register list.
    void TransferFromList(WaveWindowKind kind, std::span<const float> points, float peak, QComboBox* list,
                          QString& registerName);
    void DeleteFromList(WaveWindowKind kind, QComboBox* list, QString& registerName);
    // Closes the window with `dialogResult`; a connected source's catalogue is read again.
    void Unload(int dialogResult);

    QStringList mEntries;   // the register list's texts

private:
    int mInHandler = 0;
    bool mSkipActivation = false;
    RunRegistration mRunRegistration;
};

// The file dialogs of the waveform windows: `extension` (".abw") is appended to a chosen path without any
// "."; a save asks before overwriting an existing file. Nothing when cancelled or declined.
std::optional<QString> AskWaveFileToOpen(const QString& title, const QString& filter, const QString& extension);
std::optional<QString> AskWaveFileToSave(const QString& title, const QString& filter, const QString& defaultName,
                                         const QString& extension);

// The time graph of a waveform: point labels "0°" ... "360°" every 128 points, the y axis "Voltage" fixed
// at +-1.1 x peak, no x title.
void SetWaveTimeAxes(Graph* graph, float peak);
