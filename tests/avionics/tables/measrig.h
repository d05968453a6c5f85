#pragma once
// What the measurement tests share: a recording stand-in for the measurement page, and the fixture that
// resets the program, speeds the clock up and answers message boxes.
#include "avionics/tables/tables_meas.h"
#include "common/testutil.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "measure/measfixture.h"

#include <QDir>
#include <QStringList>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

// Whether two arrays of a pass record hold the same values, a value not taken (NaN) equal to one not
// taken; the first index where they differ otherwise.
inline ::testing::AssertionResult SameRecordValues(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return ::testing::AssertionFailure() << "at " << i << ": " << a[i] << " and " << b[i];
    return ::testing::AssertionSuccess();
}

class FakeMeasView : public MeasView {
public:
    MeasEngine* engine = nullptr;

    void SetStatusText(const QString& text) override { status << text; }
    void SetBusy(bool b) override { busy += b ? 1 : -1; }
    void ProcessEvents() override
    {
        ++events;
        if (onEvents) onEvents();
    }
    int TestFrequencyIndex() const override { return index; }
    void SelectTestFrequencyIndex(int i) override
    {
        index = i;
        selected << i;
        if (engine) index = engine->TestFrequencyClick(i);
    }
    int TestRevision() const override { return revision; }
    int PowerGroup() const override { return group; }
    int EutCategory() const override { return category; }
    void ShowPanel() override { ++panelShows; }
    void ShowWaveform(int phase) override { waveShows << phase; }
    void ShowSpectrum(int phase) override { spectrumShows << phase; }
    void ShowSpectrumTable(int phase) override { tableShows << phase; }
    void ControlsChanged() override
    {
        if (engine) controls << engine->Controls();
    }

    QStringList status;
    int busy = 0;
    int events = 0;
    std::function<void()> onEvents;
    int index = 2;
    QList<int> selected;
    int revision = 0, group = 1, category = 0;
    int panelShows = 0;
    QList<int> waveShows, spectrumShows, tableShows;
    QList<MeasControls> controls;
};

// A program folder with "Reports", an engine on the MIL-STD-704 profile and its recording page.
class MeasPassFixture : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
        gReportFolder = program.file(QStringLiteral("Reports"));
        gFreq = 400;
        gAcqInterval = 10.4f;
        gPhaseMode = 1;
        gOutputMode = ModeAc;
        engine = std::make_unique<MeasEngine>(Ms704Profile(), view, program.path());
        view.engine = engine.get();
    }
    void TearDown() override
    {
        engine.reset();
        MeasFixture::TearDown();
    }
    // The source's lines without the error-queue reads.
    static QStringList Lines(FakeLink& link) { return Traffic(link.Source().Lines()); }
    QString DataFile(int index) const { return MeasDataFilePath(Ms704Profile(), index); }

    TempDir program;
    FakeMeasView view;
    std::unique_ptr<MeasEngine> engine;
};
