#pragma once
// Open, save and printer set-up dialogs: one service with a scripted test double.
// A cancelled dialog is the "cancel error" (32755): callers treat it silently.
#include <QString>
#include <functional>
#include <optional>

constexpr int kCancelError = 32755;

enum class FileDialogKind { Open, Save, PrintSetup };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QString filter;         // "Setup Files (*.stp)|*.stp|All Files (*.*)|*.*" or Qt style "Setup Files (*.stp);;All (*)"
    QString initialDir;
    QString defaultName;
    bool overwritePrompt = true;
};

// Where the dialog opens: `defaultName` taken in `initialDir` (a full path stands as it is), or the folder
// alone when there is no name or the name is a pattern ("*.160"): the pattern is the filter's to show.
QString FileDialogStartPath(const FileDialogRequest& request);

// Returns the chosen path, or nothing when the operator cancelled.
std::optional<QString> ShowFileDialog(const FileDialogRequest& request);

// Test hook: answers every dialog instead of showing one. Returning nothing means Cancel.
using FileDialogResponder = std::function<std::optional<QString>(const FileDialogRequest&)>;
void SetFileDialogResponder(FileDialogResponder responder);
