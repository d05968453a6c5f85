#pragma once
// What the link layer (and every window below the main window) asks of the main window. The main
// window implements it and installs itself at start-up; until then a default host records what it is
// told, so every library builds and runs in tests without the main window.
#include <QString>
#include <QStringList>

class Host {
public:
    virtual ~Host() = default;

    // Status bar panels 1..5 (panel 1 carries program messages and errors).
    virtual void SetStatusText(int panel, const QString& text);
    virtual QString StatusText(int panel) const;

    // Public procedures of the main window.
    virtual void ReDrawMainGUI() {}
    virtual void ResetWaveformList();
    virtual void SetReGenMenuItems(const QString& firmwareBuild, bool regenMenuItemVisible);
    virtual void UpdateMainWindow() {}
    virtual void ShowSettings() {}
    virtual void SetPhaseModeControls() {}
    // The interface in use in the status bar.
    virtual void ShowInterfaceStatus() {}

    // The front-panel-lock box: ticking it puts the source in remote state (its handler runs).
    virtual bool FrontPanelLockTicked() const { return mFrontTicked; }
    virtual void TickFrontPanelLock() { mFrontTicked = true; }

    // User waveforms: refills the front panel's per-phase waveform lists from gWaveNames, sending nothing;
    // each phase keeps its waveform by name while it is listed.
    virtual void RefillMainWaveLists() { ++mWaveListRefills; }
    int WaveListRefills() const { return mWaveListRefills; }

    // The hourglass pointer during exchanges.
    virtual void SetBusyPointer(bool busy) { (void)busy; }

    // The measurement window's caption (setting it loads that window hidden).
    virtual void SetMeasurementCaption(const QString& caption) { mMeasCaption = caption; }

    // Enables or disables the main window while a long read waits.
    virtual void SetMainWindowEnabled(bool enabled) { mMainEnabled = enabled; }
    virtual bool MainWindowEnabled() const { return mMainEnabled; }

    // Range buttons optRange(0..2): visibility and the optional range's caption (no handler runs, nothing
    // is sent, the selected range stays).
    virtual void ShowRangeButton(int index, bool visible);
    virtual bool RangeButtonVisible(int index) const;
    virtual void SetOptionalRangeCaption(const QString& caption) { mOptRangeCaption = caption; }
    virtual QString OptionalRangeCaption() const { return mOptRangeCaption; }

    // Mode buttons optMode(0..2) ("AC", "DC", "AC + DC"): visibility (the selected mode stays, nothing is
    // sent) and whether one is selected. The default host takes the selection from gOutputMode.
    virtual void ShowModeButton(int index, bool visible);
    virtual bool ModeButtonVisible(int index) const;
    virtual bool ModeButtonSelected(int index) const;

    // What the default host was told by SetReGenMenuItems (for tests): number of calls and the last flag.
    int ReGenMenuCalls() const { return mReGenCalls; }
    bool LastReGenMenuFlag() const { return mLastReGenFlag; }

protected:
    QString mStatus[6];
    bool mFrontTicked = false;
    QString mMeasCaption;
    bool mMainEnabled = true;
    bool mRangeVisible[3] = {true, true, true};
    bool mModeVisible[3] = {true, true, true};
    QString mOptRangeCaption = QStringLiteral("400 V");
    int mReGenCalls = 0;
    int mWaveListRefills = 0;
    bool mLastReGenFlag = false;
};

// The installed host (a default one when none was installed). Never null.
Host& host();
// Installs `h` (not owned); nullptr restores the default host.
void InstallHost(Host* h);
