#pragma once
// Message box and input box: one service for the whole program. In tests a scripted responder answers
// instead of a modal dialog, so no dialog ever blocks a test. Every box shown is recorded.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QInputDialog;
class QWidget;
class QMessageBox;

// Buttons and icons (combine one of each with |), as the program's message boxes take them.
enum MsgBoxStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton2 = 256, vbDefaultButton3 = 512,
    vbMsgBoxHelpButton = 16384,   // a Help button (see MsgBoxWithHelp)
};
// Answers.
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct MsgBoxRequest {
    QString prompt;
    int style = vbOKOnly;
    QString title;
    bool isInput = false;    // an input box
    QString defaultText;     // input box only
    int helpTopic = -1;      // the help topic of the box's Help button; -1 when it has none
    bool noWait = false;     // shown by MsgBoxNoWait: no loop of its own, nobody waits for the answer
};

struct MsgBoxAnswer {
    int button = vbOK;       // message box answer
    QString text;            // input box answer; empty with cancelled = true means Cancel
    bool cancelled = false;
};

// Shows a message box. `title` empty means the program title (see SetMsgBoxDefaultTitle).
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {});
// A message box with a Help button: pressing it calls `openHelp` with `helpTopic` and the box stays
// open for the answer. The Help button is no answer of its own.
int MsgBoxWithHelp(const QString& prompt, int style, const QString& title, int helpTopic,
                   const std::function<void(int)>& openHelp);
// Shows a message box that informs and waits for nothing: it opens without a loop of its own (the
// toolkit's open()), so whatever is waiting below the caller (a run's dwell, a step's reply) goes on while
// it stands; it closes itself when answered, and one still open when the program ends goes with the
// application. Recorded like every box; a test's responder sees it too.
void MsgBoxNoWait(const QString& prompt, int style = vbOKOnly, const QString& title = {});
// Shows an input box; returns the text entered, or the empty text on Cancel.
QString InputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {});

// Whether `window`, as it is deactivated, leaves for a message box, a file dialog or an input box (one it
// opened): coming back from it is no activation after another window.
bool LeavesForABox(const QWidget* window);

// What a box shows of a prompt: a line longer than 300 characters shows its first 240, "…" and its last 60,
// and of more than 40 lines the first 40 and a line "…". A prompt quoting an operator's file (a field of a
// megabyte) would otherwise take the window seconds to lay out; the log keeps the prompt whole.
QString MsgBoxShownText(const QString& prompt);

// The dialogs the boxes show, built but not yet shown: the prompt as MsgBoxShownText gives it, as plain
// text (a prompt quoting a file's "<b>0.1</b>" shows those characters, and its line breaks stay), with
// the style's icon and buttons (and a Help button for a help topic).
std::unique_ptr<QMessageBox> MsgBoxDialog(const MsgBoxRequest& request);
std::unique_ptr<QInputDialog> InputBoxDialog(const MsgBoxRequest& request);

// The caption used when a box is shown without one (the program title).
void SetMsgBoxDefaultTitle(const QString& title);
QString MsgBoxDefaultTitle();

// Test hooks: a responder answers every box instead of a dialog. Without a responder and without a
// visible screen (offscreen platform), boxes answer their default button at once.
using MsgBoxResponder = std::function<MsgBoxAnswer(const MsgBoxRequest&)>;
void SetMsgBoxResponder(MsgBoxResponder responder);
// A box that waits for nothing (MsgBoxNoWait) is built and shown without a visible screen too, as on one
// (no responder set): a test of what becomes of it.
void SetMsgBoxNoWaitShownOffscreen(bool shown);
// Every box shown since the last ClearMsgBoxLog, in order.
const QList<MsgBoxRequest>& MsgBoxLog();
void ClearMsgBoxLog();
