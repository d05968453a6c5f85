#pragma once
// The DC ripple window's tests: a single-phase source with the new command syntax, a DC offset of 24 V,
// a sped-up clock, the ripple shape beside the program, scripted message boxes (answers in turn, the
// verdict) and file dialogs (names in turn).
#include "compliance/iec417/frmNewIEC417.h"
#include "common/dialoganswers.h"
#include "compliance/services/servicesrig.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <deque>
#include <optional>

class Iec417Rig : public ServicesRig, protected DialogAnswers {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        gPhaseMode = PhaseSingle;
        gOutputMode = ModeAcDc;
        gFreq = 50;
        gFreqMin = 20;
        gFreqMax = 500;
        gVacLowMax = 150;
        gVacHighMax = 300;
        gVdcLowMax = 220;
        gVdcHighMax = 440;
        gPhase[0].DcOffset = 24;
        gSeries = QStringLiteral("KQ");
        gModelIndex = 0;
        gFirmwareRevNum = 4.4f;
        gOutputOn = 1;
        // The shape file stands beside the program.
        const QString shape = ShapePath();
        if (!QFile::exists(shape)) QFile::copy(QStringLiteral(KQZT_DATA_DIR "/iec417p1.abw"), shape);
        AnswerDialogs();
    }
    void TearDown() override
    {
        StopAnsweringDialogs();
        ServicesRig::TearDown();
    }
    static QString ShapePath() { return QDir(ProgramFolder()).filePath(QStringLiteral("iec417p1.abw")); }
    // The lines unit 0 received, trimmed, without the error-queue reads.
    QStringList Sent() { return Lines(0); }
    // The lines that begin with `prefix`.
    QStringList SentStarting(const QString& prefix)
    {
        QStringList out;
        for (const QString& l : Sent())
            if (l.startsWith(prefix)) out << l;
        return out;
    }
};
