#pragma once
// The IEC 61000-4-11 window's tests: a three-phase source at 230 V and 50 Hz inside the model's limits,
// scripted message boxes (answers in turn, the verdict, the comment) and file dialogs (names in turn).
#include "compliance/iec411/frmIEC11.h"
#include "compliance/services/servicesrig.h"
#include "compliance/state.h"
#include "link/globals.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"

#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

class Iec11Rig : public ServicesRig {
protected:
    static inline const QString kVerdictQuestion = QStringLiteral("Is the equipment under test still functional?");

    void SetUp() override
    {
        ServicesRig::SetUp();
        ResetComplianceState();
        gPhaseMode = PhaseThree;
        gPhase[0].Voltage = 230;
        gFreq = 50;
        gFreqMin = 45;
        gFreqMax = 65;
        gVacLowMax = 300;
        gVacHighMax = 300;
        gSeries = QStringLiteral("KQ");
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            if (r.isInput) {
                a.text = comment;
                a.cancelled = comment.isEmpty();
                return a;
            }
            a.button = r.prompt == kVerdictQuestion ? verdict : ((r.style & 7) == vbYesNo ? vbNo : vbOK);
            if (r.prompt != kVerdictQuestion && !answers.empty()) {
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
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    // Commits the texts into the row's columns from 1 on ("" leaves a cell).
    static void Row(frmIEC11& w, int row, std::initializer_list<const char*> values)
    {
        int c = 1;
        for (const char* v : values) {
            if (*v) w.grdSequence->commitEdit(row, c, QLatin1String(v));
            ++c;
        }
    }

    std::deque<int> answers;          // message box answers in turn (else No / OK)
    int verdict = vbYes;              // the answer to the end-of-test question
    QString comment;                  // the input box answer ("" = Cancel)
    std::deque<QString> chosen;       // file dialog answers in turn ("" = Cancel)
    std::vector<FileDialogRequest> dialogs;
};
