#pragma once
// A shown window for the tests of the input hold: a note line at its top (empty, no height), two buttons and
// two entries, noting what its handlers did and at which wait depth; and serving the input queued.
#include "common/runoncewhen.h"
#include "common/testutil.h"
#include "platform/events/clock.h"
#include "platform/events/inputhold.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

class InputHoldWindow : public QWidget {
public:
    InputHoldWindow()
    {
        auto* layout = new QVBoxLayout(this);
        note = new QLabel(this);
        note->setFixedHeight(0);
        first = new QPushButton(QStringLiteral("First"), this);
        second = new QPushButton(QStringLiteral("Second"), this);
        entry = new QLineEdit(this);
        entry->setAccessibleName(QStringLiteral("Entry"));
        entry2 = new QLineEdit(this);
        entry2->setAccessibleName(QStringLiteral("Entry 2"));
        layout->addWidget(note);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(entry);
        layout->addWidget(entry2);
        layout->addStretch();   // room to spare stays at the foot
        QObject::connect(first, &QPushButton::clicked, this, [this] { Note(QStringLiteral("first")); });
        QObject::connect(second, &QPushButton::clicked, this, [this] { Note(QStringLiteral("second")); });
        resize(240, 220);
        show();
        QApplication::setActiveWindow(this);
        ServeEventsUntil([this] { return isActiveWindow(); }, 500);
    }
    void Note(const QString& what) { done << QStringLiteral("%1@%2").arg(what).arg(WaitDepth()); }

    QLabel* note;
    QPushButton* first;
    QPushButton* second;
    QLineEdit* entry;
    QLineEdit* entry2;
    QStringList done;
    bool closeTaken = false;
    bool acceptClose = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        Note(QStringLiteral("close"));
        closeTaken = true;
        if (acceptClose) event->accept();
        else event->ignore();
    }
};

// Lets the queued input in at the top of the program's loop: for 300 ms, then until nothing is kept.
inline void ServeQueuedInput()
{
    ServeEventsUntil([] { return false; }, 300);
    ServeEventsUntil([] { return KeptInputCount() == 0; }, 3000);
    ServeEventsUntil([] { return false; }, 50);
}
