// Controls named by what the window shows: the label before a box (its buddy), a row of boxes under
// column headings, numbers sharing one label, a list's label, a grid alone in its frame, a box placed by
// its position, a spin button's arrow, an icon button's tool tip, an option's words where its caption is
// a mere letter, a frame's title with a label that is a mere letter, a frame's title where a tool tip only
// tells how to use a box, a caption for a label still empty; a name the program gives is kept, and a
// label's new text reaches the names.
#include "common/windowcheck.h"
#include "namingwindow.h"
#include "platform/widgets/accessiblenames.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QString Announced(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        (void)combo;
        for (const auto& [label, relation] : iface->relations(QAccessible::Label))
            if (label && qobject_cast<QLabel*>(label->object())) return label->text(QAccessible::Name);
        return {};
    }
    return iface->text(QAccessible::Name);
}

} // namespace

TEST(AccessibleNames, ControlsTakeTheirLabelsText)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Settings"));
    auto* v = new QVBoxLayout(&w);

    // A form: label, box.
    auto* form = new QGridLayout;
    v->addLayout(form);
    auto* pre = new QLabel(QStringLiteral("Pre-test delay:"), &w);
    auto* preBox = new QLineEdit(&w);
    form->addWidget(pre, 0, 0);
    form->addWidget(preBox, 0, 1);
    // Boxes of three phases under their headings.
    std::array<QLineEdit*, 3> phases{};
    for (int p = 0; p < 3; ++p) {
        form->addWidget(new QLabel(QStringLiteral("Phase %1").arg(QChar(u'A' + p)), &w), 1, p + 1);
        phases[size_t(p)] = new QLineEdit(&w);
        form->addWidget(phases[size_t(p)], 2, p + 1);
    }
    form->addWidget(new QLabel(QStringLiteral("Volt RMS (V):"), &w), 2, 0);

    // Four numbers of an address after one label, dots between them.
    auto* lan = new QGroupBox(QStringLiteral("LAN Settings :"), &w);
    v->addWidget(lan);
    auto* lg = new QGridLayout(lan);
    lg->addWidget(new QLabel(QStringLiteral("IP Address :"), lan), 0, 0);
    auto* row = new QHBoxLayout;
    std::array<QLineEdit*, 4> ip{};
    for (int i = 0; i < 4; ++i) {
        ip[size_t(i)] = new QLineEdit(lan);
        row->addWidget(ip[size_t(i)]);
        if (i < 3) row->addWidget(new QLabel(QStringLiteral("."), lan));
    }
    lg->addLayout(row, 0, 1);

    // A list with its label; a grid alone in its frame; a box the program names itself.
    auto* listLabel = new QLabel(QStringLiteral("Captures:"), &w);
    auto* list = new QComboBox(&w);
    list->addItem(QStringLiteral("W427_110.wfd"));
    auto* lr = new QHBoxLayout;
    lr->addWidget(listLabel);
    lr->addWidget(list);
    v->addLayout(lr);
    auto* levels = new QGroupBox(QStringLiteral("Test Levels"), &w);
    auto* gl = new QVBoxLayout(levels);
    auto* grid = new QTableWidget(2, 2, levels);
    gl->addWidget(grid);
    v->addWidget(levels);
    auto* own = new QLineEdit(&w);
    own->setAccessibleName(QStringLiteral("Settings"));
    v->addWidget(own);
    // Lists after labels that are mere letters: named with their frame's title.
    auto* waves = new QGroupBox(QStringLiteral("Wav&eforms:"), &w);
    v->addWidget(waves);
    auto* wl = new QHBoxLayout(waves);
    std::array<QComboBox*, 2> wave{};
    for (int i = 0; i < 2; ++i) {
        wl->addWidget(new QLabel(QStringLiteral("%1:").arg(QChar(u'A' + i)), waves));
        wave[size_t(i)] = new QComboBox(waves);
        wl->addWidget(wave[size_t(i)]);
    }
    // A box after an option whose caption is a mere letter, named in words by the program: those words.
    auto* userRow = new QHBoxLayout;
    v->addLayout(userRow);
    auto* user = new QRadioButton(QStringLiteral("X:"), &w);
    user->setAccessibleName(QStringLiteral("User-defined frequency"));
    auto* userBox = new QLineEdit(&w);
    userRow->addWidget(user);
    userRow->addWidget(userBox);

    // Placed by position: a label, its box and the box's spin buttons; an icon button with a tool tip.
    auto* placed = new QWidget(&w);
    placed->setMinimumSize(300, 60);
    v->addWidget(placed);
    auto* addr = new QLabel(QStringLiteral("Address:"), placed);
    addr->setGeometry(5, 5, 60, 20);
    auto* addrBox = new QLineEdit(placed);
    addrBox->setGeometry(70, 3, 50, 24);
    std::array<QToolButton*, 2> spin{};
    for (int k = 0; k < 2; ++k) {
        spin[size_t(k)] = new QToolButton(placed);
        spin[size_t(k)]->setArrowType(k == 0 ? Qt::UpArrow : Qt::DownArrow);
        spin[size_t(k)]->setGeometry(122, 3 + 12 * k, 14, 12);
    }
    auto* icon = new QToolButton(placed);
    icon->setToolTip(QStringLiteral("Print test report"));
    icon->setGeometry(200, 5, 24, 24);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(Announced(preBox), QStringLiteral("Pre-test delay:"));
    EXPECT_EQ(pre->buddy(), preBox);   // the label is its buddy: the name follows the label
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(Announced(phases[size_t(p)]), QStringLiteral("Volt RMS (V): Phase %1").arg(QChar(u'A' + p)));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Announced(ip[size_t(i)]), QStringLiteral("IP Address : (%1 of 4)").arg(i + 1));
    EXPECT_EQ(Announced(list), QStringLiteral("Captures:"));
    EXPECT_EQ(Announced(grid), QStringLiteral("Test Levels"));
    EXPECT_EQ(Announced(own), QStringLiteral("Settings"));
    EXPECT_EQ(Announced(userBox), QStringLiteral("User-defined frequency"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Announced(wave[size_t(i)]), QStringLiteral("Waveforms: %1:").arg(QChar(u'A' + i)));
    EXPECT_EQ(Announced(addrBox), QStringLiteral("Address:"));
    EXPECT_EQ(Announced(spin[0]), QStringLiteral("Address: up"));
    EXPECT_EQ(Announced(spin[1]), QStringLiteral("Address: down"));
    EXPECT_EQ(Announced(icon), QStringLiteral("Print test report"));
    EXPECT_TRUE(CheckAccessibleNames(&w).empty());

    // A label's new text reaches the names built from it once it is drawn.
    form->itemAtPosition(2, 0)->widget()->setProperty("text", QStringLiteral("Voltage (V):"));
    for (int i = 0; i < 5 && Announced(phases[0]) != QStringLiteral("Voltage (V): Phase A"); ++i) QTest::qWait(20);
    EXPECT_EQ(Announced(phases[0]), QStringLiteral("Voltage (V): Phase A"));
}

// The edit box of an editable list is announced by the list's label, or by the frame the list stands alone
// in; a name the program gives it is kept; a list made editable later is named as well.
TEST(AccessibleNames, ListEditBoxesTakeTheListsName)
{
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    auto* row = new QHBoxLayout;
    v->addLayout(row);
    row->addWidget(new QLabel(QStringLiteral("Level (Hz):"), &w));
    auto* level = new QComboBox(&w);
    level->setEditable(true);
    row->addWidget(level);
    auto* frame = new QGroupBox(QStringLiteral("Send Command:"), &w);
    v->addWidget(frame);
    auto* send = new QComboBox(frame);
    send->setEditable(true);
    (new QHBoxLayout(frame))->addWidget(send);
    auto* own = new QComboBox(&w);
    own->setAccessibleName(QStringLiteral("Settings"));
    own->setEditable(true);
    own->lineEdit()->setAccessibleName(QStringLiteral("Send Command:"));
    v->addWidget(own);
    auto* later = new QComboBox(&w);
    v->addWidget(new QLabel(QStringLiteral("Depth (V):"), &w));
    v->addWidget(later);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(Announced(level->lineEdit()), QStringLiteral("Level (Hz):"));
    EXPECT_EQ(Announced(send->lineEdit()), QStringLiteral("Send Command:"));
    EXPECT_EQ(Announced(own->lineEdit()), QStringLiteral("Send Command:"));
    later->setEditable(true);
    for (int i = 0; i < 20 && Announced(later->lineEdit()).isEmpty(); ++i) QTest::qWait(10);
    EXPECT_EQ(Announced(later->lineEdit()), QStringLiteral("Depth (V):"));
}

// A box alone in its frame whose tool tip only tells how to use it is announced by the frame's title; a
// tool tip that says more of the same names its control. A label that shows nothing yet is announced by
// the caption before it while it is empty, and by its own text once it shows one.
TEST(AccessibleNames, ATipThatTellsHowNamesNothingAndAnEmptyLabelTakesTheCaptionBeforeIt)
{
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    const auto [frequency, box, slider] = AddFrequencyFrame(&w, v);
    // Several boxes in one frame, each with a tool tip that names it.
    auto* limits = new QGroupBox(QStringLiteral("Trip points:"), &w);
    auto* ll = new QHBoxLayout(limits);
    auto* under = new QLineEdit(limits);
    under->setToolTip(QStringLiteral("UnderVoltage Trip Point"));
    auto* over = new QLineEdit(limits);
    over->setToolTip(QStringLiteral("OverVoltage Trip Point"));
    ll->addWidget(under);
    ll->addWidget(over);
    v->addWidget(limits);
    // Test steps and their results, empty until a run.
    const std::array<const char*, 2> names{"Flat Top Curve Test", "Overswing Curve Test"};
    const std::array<QLabel*, 2> results = AddTestStepsFrame(&w, v, names);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(Announced(box), QStringLiteral("Frequency:"));
    EXPECT_EQ(Announced(slider), QStringLiteral("Frequency adjustment"));
    EXPECT_EQ(Announced(under), QStringLiteral("UnderVoltage Trip Point"));
    EXPECT_EQ(Announced(over), QStringLiteral("OverVoltage Trip Point"));
    for (int k = 0; k < 2; ++k) EXPECT_EQ(Announced(results[size_t(k)]), QLatin1String(names[k]));
    EXPECT_TRUE(CheckAccessibleNames(&w).empty());

    // A result shown: announced by its text; emptied again: by its step once more.
    results[0]->setText(QStringLiteral("PASS"));
    for (int i = 0; i < 5 && Announced(results[0]) != QStringLiteral("PASS"); ++i) QTest::qWait(20);
    EXPECT_EQ(Announced(results[0]), QStringLiteral("PASS"));
    EXPECT_TRUE(CheckAccessibleNames(&w).empty());
    results[0]->clear();
    for (int i = 0; i < 5 && Announced(results[0]) != QLatin1String(names[0]); ++i) QTest::qWait(20);
    EXPECT_EQ(Announced(results[0]), QLatin1String(names[0]));
}

// Names of their own where what stands beside them would lend its words: a box after a choice of option
// buttons ("(o) CC (o) CV [delay]", laid out or placed) is named by its frame, not by "CV" (an option
// whose caption ends as a label's, "Max =", still names the box after it); a grid below a
// row of buttons ending in the output indicator, or of readings ending in the caption "PF", by its window
// (a heading alone on its line still names the grid below it); an empty status panel by its tool tip,
// not by the date in the panel beside it, and by its text once it shows one.
TEST(AccessibleNames, StatusPanelsGridsAndBoxesAfterAChoiceTakeNamesOfTheirOwn)
{
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Transient List Editor"));
    auto* central = new QWidget(&w);
    w.setCentralWidget(central);
    auto* v = new QVBoxLayout(central);

    auto* prot = new QGroupBox(QStringLiteral("Over&load Mode/Dly:"), central);
    auto* pr = new QHBoxLayout(prot);
    pr->addWidget(new QRadioButton(QStringLiteral("CC"), prot));
    pr->addWidget(new QRadioButton(QStringLiteral("CV"), prot));
    auto* delay = new QLineEdit(prot);
    delay->setToolTip(QStringLiteral("Press ENTER key to confirm"));
    pr->addWidget(delay);
    pr->addWidget(new QLabel(QStringLiteral("s"), prot));
    v->addWidget(prot);
    auto* placed = new QGroupBox(QStringLiteral("Overload:"), central);
    placed->setMinimumSize(260, 60);
    (new QRadioButton(QStringLiteral("CC"), placed))->setGeometry(10, 22, 50, 22);
    (new QRadioButton(QStringLiteral("CV"), placed))->setGeometry(65, 22, 50, 22);
    auto* placedDelay = new QLineEdit(placed);
    placedDelay->setGeometry(120, 20, 60, 24);
    v->addWidget(placed);
    auto* scale = new QGroupBox(QStringLiteral("Voltage scale:"), central);
    auto* sr = new QHBoxLayout(scale);
    sr->addWidget(new QRadioButton(QStringLiteral("Auto"), scale));
    sr->addWidget(new QRadioButton(QStringLiteral("Max ="), scale));
    auto* max = new QLineEdit(scale);
    sr->addWidget(max);
    v->addWidget(scale);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("&Start"), central));
    buttons->addWidget(new QLabel(QStringLiteral("Output OFF"), central));
    buttons->addStretch();
    v->addLayout(buttons);
    auto* list = new QTableWidget(3, 2, central);
    v->addWidget(list);
    auto* readings = new QHBoxLayout;
    readings->addWidget(new QLabel(QStringLiteral("PF"), central));
    readings->addWidget(new QLabel(QStringLiteral("0.000"), central));
    readings->addStretch();
    v->addLayout(readings);
    auto* harmonics = new QTableWidget(3, 2, central);
    v->addWidget(harmonics);
    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(new QLabel(QStringLiteral("Limits:"), central));
    headingRow->addStretch();
    v->addLayout(headingRow);
    auto* limits = new QTableWidget(3, 2, central);
    v->addWidget(limits);

    auto* date = new QLabel(QStringLiteral("14 Dec 2026"), &w);
    date->setToolTip(QStringLiteral("System Date"));
    auto* relay = new QLabel(&w);
    relay->setToolTip(QStringLiteral("Output relay status"));
    w.statusBar()->addWidget(new QLabel(QStringLiteral("Ready"), &w), 1);
    w.statusBar()->addWidget(date);
    w.statusBar()->addWidget(relay);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(Announced(delay), QStringLiteral("Over&load Mode/Dly:").remove(u'&'));
    EXPECT_EQ(Announced(placedDelay), QStringLiteral("Overload:"));
    EXPECT_EQ(Announced(max), QStringLiteral("Max ="));
    EXPECT_EQ(Announced(list), QStringLiteral("Transient List Editor (1 of 2)"));
    EXPECT_EQ(Announced(harmonics), QStringLiteral("Transient List Editor (2 of 2)"));
    EXPECT_EQ(Announced(limits), QStringLiteral("Limits:"));
    EXPECT_EQ(Announced(relay), QStringLiteral("Output relay status"));
    EXPECT_EQ(Announced(date), QStringLiteral("14 Dec 2026"));
    const std::vector<QString> problems = CheckAccessibleNames(&w);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? std::string() : problems.front().toStdString());

    relay->setText(QStringLiteral("Output On"));
    for (int i = 0; i < 5 && Announced(relay) != QStringLiteral("Output On"); ++i) QTest::qWait(20);
    EXPECT_EQ(Announced(relay), QStringLiteral("Output On"));
    relay->clear();
    for (int i = 0; i < 5 && Announced(relay) != QStringLiteral("Output relay status"); ++i) QTest::qWait(20);
    EXPECT_EQ(Announced(relay), QStringLiteral("Output relay status"));
}
