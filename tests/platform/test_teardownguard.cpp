// The window teardown guard: a window destroyed while shown, with the focus in an entry box whose
// editingFinished handler would act, runs no handler (for windows on QDialog, QMainWindow and QWidget);
// a window that lives keeps its handlers, also when it hides.
#include "platform/events/teardownguard.h"

#include "common/entryfocus.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A window with two entry boxes whose handler reads a member of the window (as the program's handlers do).
template <class Base> class GuardedEntryWindow : public Base {
public:
    explicit GuardedEntryWindow(std::vector<QString>* calls) : mCalls(calls)
    {
        QWidget* body = this;
        if constexpr (std::is_base_of_v<QMainWindow, Base>) {
            body = new QWidget(this);
            this->setCentralWidget(body);
        } else {
            this->setWindowFlag(Qt::Window);
        }
        auto* lay = new QVBoxLayout(body);
        first = new QLineEdit(body);
        second = new QLineEdit(body);
        lay->addWidget(first);
        lay->addWidget(second);
        for (QLineEdit* box : {first, second})
            QObject::connect(box, &QLineEdit::editingFinished, this, [this, box] { mCalls->push_back(mLabel + box->text()); });
    }
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;

private:
    std::vector<QString>* mCalls;
    QString mLabel = QStringLiteral("entry:");
};

template <class Base> class WindowTeardownGuardTest : public ::testing::Test {
protected:
    void SetUp() override { InstallWindowTeardownGuard(); }
    // Shown, active, the focus in the first box with a text typed.
    std::unique_ptr<GuardedEntryWindow<Base>> ShownWithAnEntry()
    {
        auto w = std::make_unique<GuardedEntryWindow<Base>>(&calls);
        EXPECT_TRUE(TypeIntoFocusedBox(w.get(), w->first, QStringLiteral("42")));
        return w;
    }
    std::vector<QString> calls;
};

using WindowBases = ::testing::Types<QDialog, QMainWindow, QWidget>;
TYPED_TEST_SUITE(WindowTeardownGuardTest, WindowBases);

} // namespace

TYPED_TEST(WindowTeardownGuardTest, DestroyingAShownWindowRunsNoHandler)
{
    auto w = this->ShownWithAnEntry();
    QPointer<QLineEdit> box = w->first;
    w.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.isNull());
    EXPECT_TRUE(this->calls.empty()) << this->calls.front().toStdString();
}

TYPED_TEST(WindowTeardownGuardTest, ALiveWindowKeepsItsHandlers)
{
    auto w = this->ShownWithAnEntry();
    // the focus moves on within the window: the box's handler runs
    w->second->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(this->calls, std::vector<QString>{QStringLiteral("entry:42")});
    // hidden and shown again, the window still acts
    w->hide();
    QCoreApplication::processEvents();
    w->show();
    QApplication::setActiveWindow(w.get());
    w->second->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClicks(w->second, QStringLiteral("7"));
    QTest::keyClick(w->second, Qt::Key_Return);
    ASSERT_FALSE(this->calls.empty());
    EXPECT_EQ(this->calls.back(), QStringLiteral("entry:7"));
}
