#pragma once
// The firmware-mode panels' tests: a source (or a multi-unit system) at 115 V 400 Hz in AC mode on
// the GPIB test bus or in simulation, scripted message boxes and file dialogs, and the panel's status
// texts as it shows them.
#include "avionics/firmware/frmFirmwareMode.h"
#include "avionics/firmware/state.h"
#include "compliance/services/servicesrig.h"
#include "compliance/state.h"
#include "platform/filedialog.h"

#include <QCheckBox>
#include <QRadioButton>
#include <deque>
#include <optional>
#include <vector>

class FirmwareRig : public ServicesRig {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        ResetComplianceState();
        ResetAvionicsFirmwareState();
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
        gVoltRange = RangeHigh;
        for (auto& p : gPhase) {
            p.Voltage = 115;
            p.DcOffset = 28;
        }
        gFreq = 400;
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = (r.style & 7) == vbYesNo ? vbNo : vbOK;
            if (!answers.empty()) {
                a.button = answers.front();
                answers.pop_front();
            }
            if (onBox) onBox(r);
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
    void Watch(frmFirmwareMode& w)
    {
        QObject::connect(&w, &frmFirmwareMode::StatusChanged, &w, [this](const QString& t) {
            statuses << t;
            if (onStatus) onStatus(t);
        });
    }
    static QList<int> TickedEntries(const frmFirmwareMode& w)
    {
        QList<int> out;
        for (int e = 0; e < w.EntryCount(); ++e)
            if (w.Box(e)->isChecked()) out << e;
        return out;
    }
    static void Tick(frmFirmwareMode& w, std::initializer_list<int> entries)
    {
        for (int e : entries) w.Box(e)->setChecked(true);
    }

    std::deque<int> answers;
    std::function<void(const MsgBoxRequest&)> onBox;
    std::deque<QString> chosen;
    std::vector<FileDialogRequest> dialogs;
    QStringList statuses;
    std::function<void(const QString&)> onStatus;
};
