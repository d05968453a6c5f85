// Enter in an entry box stays in the box: it runs the box's own Enter handling and never clicks the
// dialog's default button; a button with the focus and the standard input dialog keep their Enter.
#include "platform/widgets/entrykeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

TEST(EntryKeys, EnterInABoxNeverClicksTheDefaultButton)
{
    InstallEntryKeyGuard();
    InstallEntryKeyGuard();   // once only
    QDialog d;
    auto* layout = new QVBoxLayout(&d);
    auto* edit = new QLineEdit(&d);
    auto* spin = new QDoubleSpinBox(&d);
    auto* combo = new QComboBox(&d);
    combo->setEditable(true);
    auto* program = new QPushButton(QStringLiteral("Program Output(s)"), &d);
    auto* other = new QPushButton(QStringLiteral("Other"), &d);
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(spin), static_cast<QWidget*>(combo),
                       static_cast<QWidget*>(program), static_cast<QWidget*>(other)})
        layout->addWidget(w);
    program->setDefault(true);
    int programmed = 0, entered = 0, others = 0;
    QObject::connect(program, &QPushButton::clicked, [&] { ++programmed; });
    QObject::connect(other, &QPushButton::clicked, [&] { ++others; });
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { ++entered; });
    d.show();
    QApplication::setActiveWindow(&d);

    for (QWidget* box : {static_cast<QWidget*>(edit), static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)}) {
        box->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(QApplication::focusWidget(), key);
    }
    EXPECT_EQ(programmed, 0);
    EXPECT_EQ(entered, 2);   // the box's own Enter still runs
    EXPECT_TRUE(d.isVisible());

    // Enter on a focused button presses that button, as before.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(others, 1);
    EXPECT_EQ(programmed, 0);
}
