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

    // The front-panel-lock box: ticking it puts the source in remote state (its handler runs).
    virtual bool FrontPanelLockTicked() const { return mFrontTicked; }
    virtual void TickFrontPanelLock() { mFrontTicked = true; }

    // The hourglass pointer during exchanges.
    virtual void SetBusyPointer(bool busy) { (void)busy; }

    // The measurement window's caption (setting it loads that window hidden).
    virtual void SetMeasurementCaption(const QString& caption) { mMeasCaption = caption; }

    // Enables or disables the main window while a long read waits.
    virtual void SetMainWindowEnabled(bool enabled) { (void)enabled; }

    // Range buttons: visibility and the optional range's caption (no handler runs, nothing is sent).
    virtual void ShowRangeButton(int index, bool visible) { (void)index; (void)visible; }
    virtual void SetOptionalRangeCaption(const QString& caption) { (void)caption; }

protected:
    QString mStatus[6];
    bool mFrontTicked = false;
    QString mMeasCaption;
};

// The installed host (a default one when none was installed). Never null.
Host& host();
// Installs `h` (not owned); nullptr restores the default host.
void InstallHost(Host* h);
