#pragma once
// Inside the input hold (platform/events/inputhold.h): the waits on the stack, as the keep looks at them.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// A wait on the stack (InputWaitFrame).
struct InputWaitRecord {
    bool holds = false;
    bool showsBusy = false;
    QString waitsFor;             // what the wait stands in: the control whose input started it (empty: none)
    QPointer<QWidget> modal;      // the modal window and the pop-up that stood as the wait began: one opened
    QPointer<QWidget> popup;      // later stands over the wait and takes its own input
};

// The waits on the stack, innermost last.
QList<InputWaitRecord>& InputWaitRecords();

// The name of the control whose input the code at this wait level is handling (empty: none, as a timer's).
QString InputInProgressName();

// A wait that held input has ended: the input kept goes once the code that waited has returned.
void KeptInputMayGo();
