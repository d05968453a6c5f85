#pragma once
// What may open a modal loop: a box that waits for its answer, an input box, a file or print dialog, a
// window shown modally.
//
// One thread runs the program, and a run waits for its source in nested event loops (platform/events/clock). A
// modal loop opened by a handler that such a wait let run stands on top of the wait: the run cannot go on
// until the loop has ended (its dwell stretched by the time the box stood, its Stop unheard, a source left
// running unwatched). So the program's boxes and dialogs ask here first, and the program's shell installs
// the guard that decides (the run registry): while another window's run waits, a box that only informs
// opens without a loop of its own, and one that asks, or a dialog, is refused, the operator told why. On
// a run's own wait its window's file and print dialogs and its windows shown modally are refused too; its
// questions and boxes are the run's own.
#include <functional>

enum class ModalLoop {
    Inform,   // a box with an OK button alone: shown without a loop instead, when held off
    Action,   // a question, an input box: refused, when held off
    Dialog,   // a file or print dialog: refused, when held off
    Window,   // a window shown modally: refused, when held off
};

// The guard: true when a loop of `kind` must not open now; for Action and Window it has then told the
// operator why. Without a guard, every loop opens.
using ModalLoopGuard = std::function<bool(ModalLoop kind)>;
void SetModalLoopGuard(ModalLoopGuard guard);

// Asked by whatever would open a modal loop, just before it would: true when it must not.
bool ModalLoopHeldOff(ModalLoop kind);

// How many loops of kind Action or Window the guard has refused since the program started (a window's
// close that asked one is refused with it: platform/events/windowlifetime).
int ModalLoopsRefused();

// The cancel error of a dialog asked since ModalLoopsRefused() was `refusedBefore` that gave nothing: a
// DialogRefusedError when the guard refused a loop meanwhile (the operator told why), else the operator's
// own Cancel, PlatformError(32755, "Cancel was selected.").
[[noreturn]] void ThrowDialogCancelled(int refusedBefore);

// The answer a question box refused by the guard gives its caller: the one that does nothing (Cancel where
// the box has it, else No; Abort of Abort/Retry/Ignore; OK of a box with OK alone). `style` as MsgBox takes it.
int RefusedQuestionAnswer(int style);

// Without a visible screen (the offscreen platform of the tests) a box answers its default button and a file
// dialog is cancelled, at once and without a loop. Set, they open with their real modal loop there too, to be
// answered through the window system's queue as an operator answers them.
void SetModalLoopsRunOffscreen(bool run);
bool ModalLoopsRunOffscreen();
