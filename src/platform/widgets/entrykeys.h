#pragma once
// Enter typed in an entry box belongs to the box. Qt passes an Enter the box does not use on to its
// dialog, which clicks the dialog's default button; in this program a default button may program the
// source's output, so one Enter to confirm a number could close the output relay. With the guard
// installed, an Enter from a line edit, spin box or editable list still reaches the box (its own Enter
// handling and editingFinished run) but never reaches the dialog. Qt's own dialogs (file, input,
// message boxes) keep Enter as their OK.
class QObject;
class QEvent;

// Installs the guard on the application once; later calls do nothing.
void InstallEntryKeyGuard();
// True when `event`, delivered to `receiver`, is an Enter from an entry box about to reach its dialog
// (the event the guard swallows).
bool IsEntryEnterForDialog(QObject* receiver, QEvent* event);
