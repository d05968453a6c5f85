#pragma once
// What the link layer (and every window below the main window) asks of the main window, in three roles:
// - StatusHost: the status bar and the busy pointer;
// - PanelHost: the front-panel controls other windows may set (the lock box, range and mode buttons);
// - RefreshHost: the main window's refresh procedures.
// The main window implements all three (Host) and installs itself at start-up; until then a default
// host records what it is told, so every library builds and runs in tests without the main window.
// host() reaches every role; statusHost(), panelHost() and refreshHost() name the one a caller needs.
#include <QString>
#include <QStringList>

class StatusHost {
public:
    virtual ~StatusHost() = default;

    // Status bar panels 1..5 (panel 1 carries program messages and errors).
    virtual void SetStatusText(int panel, const QString& text);
    virtual QString StatusText(int panel) const;

    // The hourglass pointer during exchanges.
    virtual void SetBusyPointer(bool busy) { (void)busy; }

protected:
    QString mStatus[6];
};

class PanelHost {
public:
    virtual ~PanelHost() = default;

    // The front-panel-lock box: ticking it puts the source in remote state (its handler runs).
    virtual bool FrontPanelLockTicked() const { return mFrontTicked; }
    virtual void TickFrontPanelLock() { mFrontTicked = true; }
    // Unticks the box (its handler returns the source to local control).
    virtual void UntickFrontPanelLock() { mFrontTicked = false; }

    // User waveforms: refills the front panel's per-phase waveform lists from gWaveNames, sending nothing;
    // each phase keeps its waveform by name while it is listed.
    virtual void RefillMainWaveLists() { ++mWaveListRefills; }
    int WaveListRefills() const { return mWaveListRefills; }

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

    // Set-up windows: the phase-mode buttons optPhase(0..1) (read only), the caption of the selected
    // voltage-range button, and the ZNET accessory frame's visibility. The default host takes the phase
    // from gPhaseMode and keeps the rest in members.
    virtual bool PhaseButtonSelected(int index) const;
    virtual QString SelectedRangeCaption() const { return mSelectedRangeCaption; }
    virtual void SetZnetFrameVisible(bool visible) { mZnetVisible = visible; }
    virtual bool ZnetFrameVisible() const { return mZnetVisible; }

    // The sequencer: whether range button optRange(index) is selected (read only). The default host
    // takes it from gVoltRange.
    virtual bool RangeButtonSelected(int index) const;
    // Regenerative-control windows: the relay buttons optRelay(0..1) ("Open", "Closed") and the
    // current-limit buttons optProt(0..1) ("CC", "CV"); selecting one runs its handler, which programs the
    // source, also when the button is selected already. Unticking the ALC box runs its handler when it
    // was ticked. The frequency box's text as shown (locale notation). The default host keeps the state
    // in gOutputOn, gCurrProt and gAlcState, shows gFreq and lists what it was told (PanelActions).
    virtual void SelectRelayButton(int index);
    virtual bool RelayButtonSelected(int index) const;
    virtual void SelectProtButton(int index);
    virtual void UntickAlc();
    virtual QString FrequencyText() const;
    const QStringList& PanelActions() const { return mPanelActions; }

protected:
    QStringList mPanelActions;
    bool mFrontTicked = false;
    QString mSelectedRangeCaption = QStringLiteral("150 V");
    bool mZnetVisible = false;
    bool mRangeVisible[3] = {true, true, true};
    bool mModeVisible[3] = {true, true, true};
    QString mOptRangeCaption = QStringLiteral("400 V");
    int mWaveListRefills = 0;
};

class RefreshHost {
public:
    virtual ~RefreshHost() = default;

    // Public procedures of the main window.
    virtual void ReDrawMainGUI() {}
    virtual void ResetWaveformList();
    virtual void SetReGenMenuItems(const QString& firmwareBuild, bool regenMenuItemVisible);
    virtual void UpdateMainWindow() {}
    virtual void ShowSettings() {}
    virtual void SetPhaseModeControls() {}
    // The interface in use in the status bar.
    virtual void ShowInterfaceStatus() {}

    // The measurement window's caption (setting it loads that window hidden).
    virtual void SetMeasurementCaption(const QString& caption) { mMeasCaption = caption; }

    // Enables or disables the main window while a long read waits.
    virtual void SetMainWindowEnabled(bool enabled) { mMainEnabled = enabled; }
    virtual bool MainWindowEnabled() const { return mMainEnabled; }

    // The main window's completion poll after a range change ("*OPC?" until "1", bounded, busy pointer
    // meanwhile); false when it timed out. The default host does not wait and counts the calls.
    virtual bool CompletionWait() { ++mCompletionWaits; return true; }
    int CompletionWaits() const { return mCompletionWaits; }

    // What the default host was told by SetReGenMenuItems (for tests): number of calls and the last flag.
    int ReGenMenuCalls() const { return mReGenCalls; }
    bool LastReGenMenuFlag() const { return mLastReGenFlag; }

protected:
    QString mMeasCaption;
    bool mMainEnabled = true;
    int mReGenCalls = 0;
    bool mLastReGenFlag = false;
    int mCompletionWaits = 0;
};

// The main window's side as a whole. A window folder that needs a further procedure of the main window
// adds it to the role it belongs to, with a recording default.
class Host : public StatusHost, public PanelHost, public RefreshHost {
};

// The installed host (a default one when none was installed). Never null.
Host& host();
inline StatusHost& statusHost() { return host(); }
inline PanelHost& panelHost() { return host(); }
inline RefreshHost& refreshHost() { return host(); }
// Installs `h` (not owned); nullptr restores the default host.
void InstallHost(Host* h);
// The default host forgets what it was told and shows its defaults again (the program's reset calls it;
// an installed host is left as it is).
void ResetDefaultHost();
