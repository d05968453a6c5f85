#pragma once
// The IEC 61000-4-13 window on a clean program state: its message boxes and file dialogs answered from
// scripts, and the fake source of the services' rig.
#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/iec413/iec413short.h"
#include "common/dialoganswers.h"
#include "compliance/services/servicesrig.h"
#include "shell/programfiles.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <deque>
#include <memory>
#include <vector>

class Iec413Window : public ServicesRig, protected DialogAnswers {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        UseIec413SourceState();
        verdict.reset();   // the end-of-test question takes its answer in turn
        AnswerDialogs();
    }
    void TearDown() override
    {
        window.reset();
        StopAnsweringDialogs();
        ServicesRig::TearDown();
    }
    frmNewIEC413& Open()
    {
        window = std::make_unique<frmNewIEC413>();
        window->show();
        return *window;
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    static QString ClassFile(const char* name) { return QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test/") + QLatin1String(name)); }
    static void Enter(QLineEdit* box, const QString& text)
    {
        box->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    }

    std::unique_ptr<frmNewIEC413> window;
};

