// A print asked during another window's run, on a machine without a printer: the dialog that would name
// the PDF is not opened (it would stand on the run's wait), the operator is told why in one box that
// waits for nothing, and no second box follows it ("Cancel was selected.": nobody cancelled anything).
// With no run, the same print asks for the PDF's name.
#include "transients/frmMacro.h"
#include "transients/frmSequencer.h"
#include "transients/frmTrans.h"
#include "transients/frmTrnstList.h"

#include "common/qtprinters.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "io/programreset.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printer.h"
#include "shell/runregistry.h"

#include <QListWidget>
#include <QPrinterInfo>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kPrintRunWaitMs = 1500;   // the other window's wait between two of its steps

// Another window's run, waiting between two steps.
struct PrintRefusalRun {
    QWidget window;
    bool running = false;
    qint64 waitedMs = -1;
    RunRegistration registration;
    PrintRefusalRun()
    {
        window.setWindowTitle(QStringLiteral("Mil-Std 704 Test Tables"));
        registration = RunRegistration(&window, RunKind::Run, [this] { return running; }, [] {});
    }
    void Run()
    {
        running = true;
        const qint64 before = Clock::NowMs();
        bool stop = false;
        WaitSeconds(float(kPrintRunWaitMs) / 1000, stop);
        waitedMs = Clock::NowMs() - before;
        running = false;
    }
};

class RefusedPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has a printer";
        ResetProgramState();
        ClearMsgBoxLog();
        gAppTitle = QStringLiteral("KQZT GUI");
        SetPrintToPdfFolder(QString());   // the machine's printers: none, so the PDF is named in a dialog
        SetFileDialogResponder([this](const FileDialogRequest& r) -> std::optional<QString> {
            dialogs << r.title;
            return std::nullopt;   // the operator's own Cancel
        });
    }
    void TearDown() override
    {
        SetFileDialogResponder(nullptr);
        SetMsgBoxResponder(nullptr);
        ResetProgramState();
    }
    // `print` run by a timer of `window` a third into another window's run.
    static void DuringTheRun(QWidget* window, const std::function<void()>& print)
    {
        PrintRefusalRun run;
        QTimer press(window);
        press.setSingleShot(true);
        QObject::connect(&press, &QTimer::timeout, window, print);
        press.start(int(Clock::ToRealMs(double(kPrintRunWaitMs) / 3)));
        run.Run();
        EXPECT_LE(run.waitedMs, kPrintRunWaitMs + ScaledMs(kPrintRunWaitMs / 5));
    }
    static QStringList Boxes()
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }

    QStringList dialogs;
};

} // namespace

TEST_F(RefusedPrint, OneBoxSaysWhyAndNoSecondBoxFollows)
{
    const QString refused = RunRegistry::RefusalText(QStringLiteral("Mil-Std 704 Test Tables"), RunRegistry::RunRefusal::DoAction);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget*)> print;
    };
    const Case cases[] = {
        {"transient list editor", [] { return std::make_unique<frmTrans>(); },
         [](QWidget* w) { static_cast<frmTrans*>(w)->cmdPrint_Click(); }},
        {"transient list controller", [] { return std::make_unique<frmTrnstList>(); },
         [](QWidget* w) { static_cast<frmTrnstList*>(w)->mnuFPrint_Click(); }},
        {"sequencer", [] { return std::make_unique<frmSequencer>(); },
         [](QWidget* w) { static_cast<frmSequencer*>(w)->mnuFPrint_Click(); }},
        {"macro", [] {
             auto m = std::make_unique<frmMacro>();
             m->lstMacro->addItem(QStringLiteral("*IDN?"));
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget* w) { static_cast<frmMacro*>(w)->mnuFPrint_Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> w = c.make();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        ClearMsgBoxLog();
        dialogs.clear();
        DuringTheRun(w.get(), [&] { c.print(w.get()); });
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(Boxes(), QStringList{refused});
        ASSERT_FALSE(MsgBoxLog().isEmpty());
        EXPECT_TRUE(MsgBoxLog().front().noWait);
        EXPECT_EQ(PrintedPdfFiles(), QStringList());
        // No run: the dialog is asked (and cancelled by the operator).
        c.print(w.get());
        EXPECT_EQ(dialogs.size(), 1) << c.name;
    }
}
