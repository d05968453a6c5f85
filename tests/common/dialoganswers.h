#pragma once
// Scripted answers to the message boxes and file dialogs of the windows under test, for a fixture that
// derives from this class: a box is answered from `answers` in turn (when none is left, No to a Yes/No
// question and OK to any other), the end-of-test question with `verdict`, and every box's text is kept in
// `prompts`; a file dialog is answered from `chosen` in turn ("" or none left: Cancel), and every request
// is kept in `dialogs`. No modal dialog ever opens.
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

class DialogAnswers {
protected:
    static inline const QString kVerdictQuestion = QStringLiteral("Is the equipment under test still functional?");

    // Installs both responders. `first`, when given, may answer a box before the script does (an input box,
    // say); the box's text is kept all the same.
    void AnswerDialogs(std::function<std::optional<MsgBoxAnswer>(const MsgBoxRequest&)> first = {})
    {
        SetMsgBoxResponder([this, first](const MsgBoxRequest& r) {
            prompts << r.prompt;
            if (first)
                if (const std::optional<MsgBoxAnswer> a = first(r)) return *a;
            MsgBoxAnswer a;
            if (verdict && r.prompt == kVerdictQuestion) {
                a.button = *verdict;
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
    void StopAnsweringDialogs()
    {
        SetFileDialogResponder(nullptr);
        SetMsgBoxResponder(nullptr);
    }

    QList<int> answers;               // message box answers in turn (else No / OK)
    std::optional<int> verdict = vbYes;   // the answer to the end-of-test question (none: as any other box)
    QStringList prompts;              // every message box's text
    QStringList chosen;               // file dialog answers in turn ("" = Cancel)
    QList<FileDialogRequest> dialogs;
};
