#include "link/host.h"

#include "link/globals.h"

void Host::SetStatusText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= 5) mStatus[panel] = text;
}

QString Host::StatusText(int panel) const
{
    return (panel >= 1 && panel <= 5) ? mStatus[panel] : QString();
}

void Host::ResetWaveformList()
{
    // Restores the default waveform table (the main window's own version also refills its lists).
    const bool hvt = gSeries.contains(QStringLiteral("HVT"));
    gWaveCount = hvt ? 0 : (gModelIndex == 100 ? 3 : 59);
    if (hvt) {
        gWaveNames[0] = QStringLiteral("SINEWAVE");
        return;
    }
    gWaveNames[0] = QStringLiteral("SINEWAVE");
    gWaveNames[1] = QStringLiteral("SQUARE");
    gWaveNames[2] = QStringLiteral("CLIPSINE");
    for (int i = 3; i <= gWaveCount && i < kWaveRegisters; ++i) gWaveNames[i].clear();
}

void Host::SetReGenMenuItems(const QString&, bool) {}

namespace {
Host gDefaultHost;
Host* gHost = nullptr;
} // namespace

Host& host() { return gHost ? *gHost : gDefaultHost; }
void InstallHost(Host* h) { gHost = h; }
