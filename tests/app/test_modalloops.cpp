// While another window's run waits between its steps, nothing another window does opens a loop of its own
// on top of that wait: a box that informs opens without one, a question, an input box, a file or print
// dialog and a window shown modally are refused naming the run, and the calibration items of the main
// window are refused before their password box. The run's own boxes, and boxes with no wait below them,
// stay as they were. The operator here takes 2.5 s to answer what waits for an answer, so a loop that stood
// on the run's wait would stretch it.
#include "app/frmMain.h"
#include "compliance/harmlimits/frmLimitEdit.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "core/host.h"
#include "fakesource/fakelink.h"
#include "io/interfaceobjects.h"
#include "io/programreset.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printer.h"
#include "platform/events/windowlifetime.h"
#include "shell/forms.h"
#include "shell/runregistry.h"
#include "transients/frmSequencer.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPrinter>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kRunWaitMs = 2000;   // the run's wait between its steps
constexpr qint64 kOperatorMs = 2500;  // how long the operator takes to answer a box that waits

// A run of its own window that waits between two steps (a wait its Stop ends).
struct WaitingRun {
    QWidget window;
    bool running = false;
    bool stop = false;
    qint64 waitedMs = -1;
    RunRegistration registration;
    WaitingRun()
    {
        window.setWindowTitle(QStringLiteral("Output Sequencer"));
        registration = RunRegistration(&window, RunKind::Run, [this] { return running; }, [this] { stop = true; });
    }
    void Run()
    {
        running = true;
        const qint64 before = Clock::NowMs();
        WaitSeconds(float(kRunWaitMs) / 1000, stop);
        waitedMs = Clock::NowMs() - before;
        running = false;
    }
};

class ModalLoops : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        Forms::Clear();
        ClearMsgBoxLog();
        Clock::SetSpeed(2);
        gAppTitle = QStringLiteral("KQZT GUI");
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = (r.style & 7) == vbYesNo || (r.style & 7) == vbYesNoCancel ? vbYes : vbOK;
            a.text = QStringLiteral("typed");
            if (r.noWait) return a;
            asked << r.prompt;
            WaitUntil([] { return false; }, double(kOperatorMs));
            return a;
        });
        SetFileDialogResponder([this](const FileDialogRequest& r) -> std::optional<QString> {
            asked << r.title;
            WaitUntil([] { return false; }, double(kOperatorMs));
            return QStringLiteral("/nowhere/chosen.seq");
        });
        SetPrintDialogResponder([this](QPrinter&, bool) {
            asked << QStringLiteral("print dialog");
            WaitUntil([] { return false; }, double(kOperatorMs));
            return true;
        });
    }
    void TearDown() override
    {
        SetMsgBoxResponder(nullptr);
        SetFileDialogResponder(nullptr);
        SetPrintDialogResponder(nullptr);
        Forms::Clear();
        ResetProgramState();
        Clock::SetSpeed(1);
    }
    // Runs `run`; a quarter into its wait, a timer of `asker` runs `action` (a handler of that window).
    void DuringTheRunsWait(WaitingRun& run, QWidget* asker, const std::function<void()>& action)
    {
        QTimer press(asker);
        press.setSingleShot(true);
        QObject::connect(&press, &QTimer::timeout, asker, action);
        press.start(int(Clock::ToRealMs(double(kRunWaitMs) / 4)));
        run.Run();
        EXPECT_LE(run.waitedMs, kRunWaitMs + ScaledMs(kRunWaitMs / 5));   // 1.2 times, with the test clock
    }
    // The boxes shown that wait for nothing.
    static QStringList NoWaitBoxes()
    {
        QStringList l;
        for (const MsgBoxRequest& r : MsgBoxLog())
            if (r.noWait) l << r.prompt;
        return l;
    }

    QStringList asked;   // what waited for the operator's answer
};

const QString kDoAfter =
    RunRegistry::RefusalText(QStringLiteral("Output Sequencer"), RunRegistry::RunRefusal::DoAction);
const QString kOpenAfter =
    RunRegistry::RefusalText(QStringLiteral("Output Sequencer"), RunRegistry::RunRefusal::OpenWindow);

} // namespace

TEST_F(ModalLoops, AnotherWindowsBoxesAndDialogsDoNotStandOnTheRunsWait)
{
    struct Case {
        const char* name;
        std::function<QString()> ask;   // what the other window's handler does; what it got
        QString got;
        QString told;                   // the box that waits for nothing
    };
    int opened = 0;
    Forms::Register(QStringLiteral("frmModalWindow"), [&opened](const Forms::Request&) { ++opened; });
    const Case cases[] = {
        {"a box that informs, from a timer",
         [] { return QString::number(MsgBox(QStringLiteral("Reading saved."), vbInformation, QStringLiteral("Log"))); },
         QString::number(vbOK), QStringLiteral("Reading saved.")},
        {"a question",
         [] { return QString::number(MsgBox(QStringLiteral("Delete all?"), vbYesNo | vbQuestion)); },
         QString::number(vbNo), kDoAfter},
        {"a question with Cancel",
         [] { return QString::number(MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion)); },
         QString::number(vbCancel), kDoAfter},
        {"an input box", [] { return InputBox(QStringLiteral("Waveform name:")); }, QString(), kDoAfter},
        {"a Save As dialog",
         [] {
             FileDialogRequest r;
             r.kind = FileDialogKind::Save;
             r.title = QStringLiteral("Save As");
             return ShowFileDialog(r).value_or(QStringLiteral("cancelled"));
         },
         QStringLiteral("cancelled"), kDoAfter},
        {"a print dialog",
         [] {
             QPrinter printer;
             return QString::number(ShowPrintDialog(printer, false));
         },
         QStringLiteral("0"), kDoAfter},
        {"a window shown modally",
         [] { return QString::number(Forms::Run(QStringLiteral("frmModalWindow"), Forms::Action::ShowModal)); },
         QStringLiteral("0"), kOpenAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMsgBoxLog();
        asked.clear();
        WaitingRun run;
        QWidget other;
        other.setWindowTitle(QStringLiteral("Other"));
        other.show();
        QString got = QStringLiteral("not asked");
        DuringTheRunsWait(run, &other, [&] { got = c.ask(); });
        EXPECT_EQ(got, c.got);
        EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(NoWaitBoxes(), QStringList{c.told});
        ASSERT_FALSE(MsgBoxLog().isEmpty());
        if (c.told != QLatin1String("Reading saved.")) {
            EXPECT_EQ(MsgBoxLog().front().title, QStringLiteral("KQZT GUI"));
            EXPECT_EQ(MsgBoxLog().front().style & 0x70, int(vbInformation));
        } else {
            EXPECT_EQ(MsgBoxLog().front().title, QStringLiteral("Log"));
        }
    }
    EXPECT_EQ(opened, 0);
}

// The run's own boxes and questions are its own wait, and open as they did; so does another window's box
// with no wait below it, or once the program's close has begun.
TEST_F(ModalLoops, TheRunsOwnBoxesAndBoxesWithNoWaitBelowStayAsTheyWere)
{
    WaitingRun run;
    int answer = 0;
    QTimer own(&run.window);
    own.setSingleShot(true);
    QObject::connect(&own, &QTimer::timeout, &run.window, [&] {
        answer = MsgBox(QStringLiteral("Is the equipment under test still functional?"), vbYesNo | vbQuestion);
    });
    own.start(int(Clock::ToRealMs(double(kRunWaitMs) / 4)));
    run.Run();
    EXPECT_EQ(answer, int(vbYes));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Is the equipment under test still functional?")});
    EXPECT_TRUE(NoWaitBoxes().isEmpty());

    asked.clear();
    run.running = true;   // under way, with no wait on the stack
    QWidget other;
    {
        const WindowHandlerScope handler(&other);
        EXPECT_EQ(MsgBox(QStringLiteral("Delete all?"), vbYesNo | vbQuestion), int(vbYes));
    }
    gProgramClosing = true;   // the close's own questions, inside its waits
    int closing = 0;
    QTimer::singleShot(0, &other, [&closing] {
        closing = MsgBox(QStringLiteral("Open the output relay?"), vbYesNo | vbQuestion);
    });
    EXPECT_TRUE(WaitUntil([&closing] { return closing != 0; }, double(kOperatorMs) * 3));
    EXPECT_EQ(closing, int(vbYes));
    run.running = false;
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Delete all?"), QStringLiteral("Open the output relay?")}));
    EXPECT_TRUE(NoWaitBoxes().isEmpty());
}

namespace {

// A window that asks whether to save its changes as it closes.
class AskingWindow : public QWidget {
public:
    int saves = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // As the program's windows do: No closes without saving.
        if (MsgBox(QStringLiteral("Save the changes?"), vbYesNo | vbQuestion) == vbYes) ++saves;
        event->accept();
    }
};

} // namespace

// A window whose close would ask, closed during another window's run, stays open as it was: the question
// is refused, and the close with it. After the run its close asks and closes.
TEST_F(ModalLoops, AWindowWhoseCloseWouldAskStaysOpenDuringAnotherWindowsRun)
{
    WaitingRun run;
    AskingWindow w;
    w.show();
    bool closed = true;
    DuringTheRunsWait(run, &w, [&] { closed = w.close(); });
    EXPECT_FALSE(closed);
    EXPECT_FALSE(w.isHidden());
    EXPECT_EQ(NoWaitBoxes(), QStringList{kDoAfter});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(w.saves, 0);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Save the changes?")});
    EXPECT_EQ(w.saves, 1);
}

// The limit editor with unsaved edits, closed during another window's run: its question is refused, and
// the refusal is no "No": the edits stay unsaved and the window open. After the run the close asks.
TEST_F(ModalLoops, TheLimitEditorKeepsItsUnsavedEditsWhenItsQuestionIsRefused)
{
    WaitingRun run;
    frmLimitEdit e;
    e.show();
    e.optParam_Click();   // an unsaved edit
    ASSERT_TRUE(e.Changed());
    bool closed = true;
    DuringTheRunsWait(run, &e, [&] { closed = e.close(); });
    EXPECT_FALSE(closed);
    EXPECT_FALSE(e.isHidden());
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(NoWaitBoxes(), QStringList{kDoAfter});
    EXPECT_TRUE(asked.isEmpty());
}

// A real window's Save As during another window's run: no file dialog, nothing written, the refusal said.
TEST_F(ModalLoops, AnotherWindowsSaveAsIsRefused)
{
    WaitingRun run;
    frmSequencer seq;
    seq.show();
    bool saved = true;
    DuringTheRunsWait(run, &seq, [&] { saved = seq.mnuFSAs_Click(); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(NoWaitBoxes(), QStringList{kDoAfter});
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nowhere/chosen.seq")));
}

// The main window's calibration items during another window's run: refused before the password box,
// nothing opened, nothing sent, the refusal in the status bar and a box that waits for nothing. After the
// run the password is asked again.
TEST_F(ModalLoops, TheCalibrationItemsAreRefusedBeforeTheirPasswordBox)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    QStringList opened;
    for (const char* name : {"frmCalOutputuQS2", "frmOcis", "frmMcuqs", "frmHighFreqCal", "frmRNewuQ", "frmRuqs"})
        Forms::Register(QLatin1String(name), [&opened, name](const Forms::Request&) { opened << QLatin1String(name); });
    frmMain main;
    gOutputMode = ModeAc;
    const struct {
        const char* item;
        void (frmMain::*click)();
    } items[] = {{"output", &frmMain::mnuSCalOutput_Click},
                 {"measurement", &frmMain::mnuSCalMeas_Click},
                 {"high frequency", &frmMain::mnuSCalHFVolt_Click},
                 {"report", &frmMain::mnuSCalRep_Click}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.item);
        ClearMsgBoxLog();
        asked.clear();
        link.Source().ClearLog();
        WaitingRun run;
        DuringTheRunsWait(run, &main, [&] { (main.*item.click)(); });
        EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1String(" | ")).toStdString();
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(NoWaitBoxes(), QStringList{kOpenAfter});
        EXPECT_EQ(host().StatusText(1), kOpenAfter);
        link.WaitForWritten();
        EXPECT_TRUE(link.Source().Lines().isEmpty()) << link.Source().Lines().join('|').toStdString();
    }
    // No run now: the password is asked (and, wrong, refuses the entry as before).
    ClearMsgBoxLog();
    main.mnuSCalMeas_Click();
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(MsgBoxLog()[0].isInput);
    ResetInterfaceObjects();
}
