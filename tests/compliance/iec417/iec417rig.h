#pragma once
// The DC ripple window's tests: a single-phase source with the new command syntax, a DC offset of 24 V,
// a sped-up clock, the ripple shape beside the program, scripted message boxes (answers in turn, the
// verdict) and file dialogs (names in turn).
#include "compliance/iec417/frmNewIEC417.h"
#include "compliance/services/servicesrig.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <deque>
#include <optional>

class Iec417Rig : public ServicesRig {
protected:
    static inline const QString kVerdictQuestion = QStringLiteral("Is the equipment under test still functional?");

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
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            prompts << r.prompt;
            if (r.prompt == kVerdictQuestion) {
                a.button = verdict;
                return a;
            }
            a.button = (r.style & 7) == vbYesNo ? vbNo : vbOK;
            if (!answers.empty()) {
                a.button = answers.front();
                answers.pop_front();
            }
            return a;
        });
        SetFileDialogResponder([this](const FileDialogRequest& r) -> std::optional<QString> {
            dialogs.push_back(r);
            if (chosen.empty()) return std::nullopt;
            const QString c = chosen.front();
            chosen.pop_front();
            if (c.isEmpty()) return std::nullopt;
            return c;
        });
    }
    void TearDown() override
    {
        SetFileDialogResponder(nullptr);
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

    std::deque<int> answers;          // message box answers in turn (else No / OK)
    int verdict = vbYes;              // the answer to the end-of-test question
    QStringList prompts;              // every message box's text
    std::deque<QString> chosen;       // file dialog answers in turn ("" = Cancel)
    std::vector<FileDialogRequest> dialogs;
};
