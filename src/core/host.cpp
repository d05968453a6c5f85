/*
 * Default behaviour of the main window's roles, used while no other host is installed; host()
 * chooses between the two. Status texts, visibility flags and the list of panel actions live in
 * members, while selections are read from the program-wide variables at each call and so follow a
 * change made there at once.
 */
#include "core/host.h"

#include "core/conversions.h"
#include "core/globals.h"

void StatusHost::SetStatusText(int panel, const QString& text)
{
    // The array has six slots so that panels 1 to 5 index it directly; slot 0 stays unused.
    if (panel >= 1 && panel <= 5) mStatus[panel] = text;
}

QString StatusHost::StatusText(int panel) const
{
    return (panel >= 1 && panel <= 5) ? mStatus[panel] : QString();
}

void RefreshHost::ResetWaveformList()
{
    // Restores the default waveform table (the main window's own version also refills its lists).
    const bool hvt = gSeries.contains(QStringLiteral("HVT"));
    // This is the highest index, not a number of names, as the loop below includes it. Model index
    // 100 gives 3: slots 0 to 2 are named and slot 3 is cleared.
    gWaveCount = hvt ? 0 : (gModelIndex == 100 ? 3 : 59);
    if (hvt) {
        // Later slots keep their earlier names here; only the count of 0 marks them as out of use.
        gWaveNames[0] = QStringLiteral("SINEWAVE");
        return;
    }
    gWaveNames[0] = QStringLiteral("SINEWAVE");
    gWaveNames[1] = QStringLiteral("SQUARE");
    gWaveNames[2] = QStringLiteral("CLIPSINE");
    for (int i = 3; i <= gWaveCount && i < kWaveRegisters; ++i) gWaveNames[i].clear();
}

void RefreshHost::SetReGenMenuItems(const QString&, bool regenMenuItemVisible)
{
    ++mReGenCalls;
    mLastReGenFlag = regenMenuItemVisible;
}

void PanelHost::ShowRangeButton(int index, bool visible)
{
    if (index >= 0 && index < 3) mRangeVisible[index] = visible;
}

bool PanelHost::RangeButtonVisible(int index) const { return index >= 0 && index < 3 && mRangeVisible[index]; }

void PanelHost::ShowModeButton(int index, bool visible)
{
    if (index >= 0 && index < 3) mModeVisible[index] = visible;
}

bool PanelHost::ModeButtonVisible(int index) const { return index >= 0 && index < 3 && mModeVisible[index]; }

bool PanelHost::ModeButtonSelected(int index) const { return gOutputMode == index; }

namespace {
Host gDefaultHost;
Host* gHost = nullptr;
} // namespace

Host& host() { return gHost ? *gHost : gDefaultHost; }
// The pointer is borrowed: pass nullptr before the installed object is destroyed, or host()
// returns a dangling reference.
void InstallHost(Host* h) { gHost = h; }
// Assigns into the same object, so references obtained earlier from host() stay valid.
void ResetDefaultHost() { gDefaultHost = Host(); }

bool PanelHost::PhaseButtonSelected(int index) const { return index == (gPhaseMode == PhaseSingle ? 0 : 1); }

bool PanelHost::RangeButtonSelected(int index) const { return index == gVoltRange; }

// ---- Regenerative-control windows (default host: program-wide state only, nothing is sent).

bool PanelHost::RelayButtonSelected(int index) const { return gOutputOn == index; }

// Records the action even when the button is already selected, whereas UntickAlc records only a
// change.
void PanelHost::SelectRelayButton(int index)
{
    if (index < 0 || index > 1) return;
    gOutputOn = index;
    mPanelActions << QStringLiteral("optRelay(%1)").arg(index);
}

void PanelHost::SelectProtButton(int index)
{
    if (index < 0 || index > 1) return;
    gCurrProt = index;
    mPanelActions << QStringLiteral("optProt(%1)").arg(index);
}

void PanelHost::UntickAlc()
{
    if (gAlcState == AlcOff) return;
    gAlcState = AlcOff;
    mPanelActions << QStringLiteral("chkALC(0)");
}

// A frequency of 60 shows as "60.00", or "60,00" under a comma locale.
QString PanelHost::FrequencyText() const { return FormatDisplay(gFreq, QStringLiteral("##0.00")); }
