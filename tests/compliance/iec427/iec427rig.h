#pragma once
// The IEC 61000-4-27 window's tests: a three-phase source at 230 V, 50 Hz, angles 0/120/240, on the fake
// over LAN (or in simulation), scripted message boxes and file dialogs, and a window whose level grid
// holds test 1 with 100, 95 and 90 % and a dwell of 1 s.
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "compliance/iec427/frmNewIEC427.h"
#include "compliance/iec427/iec427source.h"
#include "common/dialoganswers.h"
#include "compliance/services/servicesrig.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "io/transports.h"
#include "measure/state.h"
#include "platform/documents/docx.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Iec427Rig : public ServicesRig, protected DialogAnswers {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        ResetMeasureState();
        Clock::SetSpeed(50);
        UseIec427SourceState();
        AnswerDialogs();
        for (int t = 1; t <= 3; ++t)
            for (int s = 1; s <= 3; ++s)
                for (int r = 0; r < 3; ++r) QFile::remove(CaptureFile(CaptureFileName(t, s, r)));
    }
    void TearDown() override
    {
        window.reset();
        StopAnsweringDialogs();
        ResetInterfaceObjects();
        ServicesRig::TearDown();
    }

    // The source on LAN: lists take their time, the capture interval as the window asks it. Replies travel
    // in real time: at 20 times the speed the run's 2 s reply time-out still gives a busy machine 100 real
    // ms to answer (at 50, 40 ms were sometimes too few).
    void UseSource()
    {
        Clock::SetSpeed(20);
        ASSERT_TRUE(link.UseLan());
        UseIec427FakeSource(link.Source());
    }

    // The window with test 1 alone ticked at 100, 95, 90 % and 1 s, no pre-test time, delays skipped.
    frmNewIEC427& Open()
    {
        window = std::make_unique<frmNewIEC427>();
        window->show();
        frmNewIEC427& w = *window;
        w.txtParm[0]->setText(QStringLiteral("230.0"));
        const char* levels[3] = {"100.0", "95.0", "90.0"};
        for (int k = 0; k < 3; ++k) {
            w.grdLevels->setText(k + 1, 3, QLatin1String(levels[k]));
            w.grdLevels->setText(k + 1, 4, QString::number(120 * k));
            w.grdLevels->setText(k + 1, 6, QStringLiteral("1"));
        }
        w.chkTestNo[1]->setChecked(false);
        w.chkTestNo[2]->setChecked(false);
        w.txtSeqDelay->setText(QStringLiteral("1"));
        w.txtPreTest->setText(QStringLiteral("0"));
        w.chkDebug->setChecked(true);
        link.Source().ClearLog();
        ClearMsgBoxLog();
        return w;
    }
    // Presses Stop when the window shows a status that starts with `prefix` (the first time).
    void StopAtStatus(const QString& prefix)
    {
        QObject::connect(window.get(), &TestWindowFrame::StatusChanged, window.get(), [this, prefix](const QString& s) {
            if (!stopped && s.startsWith(prefix)) {
                stopped = true;
                window->mnuRAbort_Click();
            }
        });
    }
    // Runs `action` when the window shows a status that starts with `prefix` (the first time).
    void AtStatus(const QString& prefix, std::function<void()> action)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(window.get(), &TestWindowFrame::StatusChanged, window.get(), [prefix, action, done](const QString& s) {
            if (!*done && s.startsWith(prefix)) {
                *done = true;
                action();
            }
        });
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    // The result the document report of the last run gives (its bookmark "Bk107").
    QString DocumentResult()
    {
        TempDir dir;
        gReportFolder = dir.path();
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        window->PrintReport();
        DocxDocument doc;
        doc.open(dir.file(QStringLiteral("IEC427-000000.docx")));
        return BookmarkText(doc.partData(QStringLiteral("word/document.xml")), QStringLiteral("Bk107"));
    }
    QStringList Sent() { return WithoutErrorQueueReads(link.Source().Lines(), true); }
    // The log once `tail` has arrived: commands sent without a reply are still on their way when the
    // run returns. Bounded; a missing tail shows up in the caller's comparison.
    QStringList SentEndingWith(const QStringList& tail)
    {
        QStringList sent = Sent();
        for (int i = 0; i < 300 && sent.mid(sent.size() - tail.size()) != tail; ++i) {
            QTest::qWait(10);
            sent = Sent();
        }
        return sent;
    }
    static QString CaptureFile(const QString& name)
    {
        return QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test/") + name);
    }
    // Index of `line` in `lines` from `from` on (-1 when absent).
    static int Find(const QStringList& lines, const QString& line, int from = 0) { return int(lines.indexOf(line, from)); }

    std::unique_ptr<frmNewIEC427> window;
    bool stopped = false;
};
