// The window check's reading of texts inside graphs and grids, and of accessible names.
#include "common/windowcheck.h"
#include "namingwindow.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/widgets/grid.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QLineSeries>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
bool Mentions(const std::vector<QString>& problems, const QString& what)
{
    for (const QString& p : problems)
        if (p.contains(what)) return true;
    return false;
}
} // namespace

TEST(WindowCheck, FindsGraphLabelsCutShort)
{
    // A chart left to its own label layout: nine degree labels in a narrow plot are cut to "...".
    QWidget w;
    w.resize(220, 160);
    auto* chart = new QChart;
    auto* series = new QLineSeries;
    for (int i = 0; i <= 1024; ++i) series->append(i, i % 50);
    chart->addSeries(series);
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const char* const labels[] = {"0°", "45°", "90°", "135°", "180°", "225°", "270°", "315°", "360°"};
    for (int i = 0; i < 9; ++i) axis->append(QString::fromUtf8(labels[i]), 128 * i);
    axis->setRange(0, 1024);
    chart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    auto* view = new QChartView(chart, &w);
    view->setGeometry(0, 0, 220, 160);
    const std::vector<QString> problems = CheckWindow(&w);
    EXPECT_TRUE(Mentions(problems, QStringLiteral("cuts its labels short")) || Mentions(problems, QStringLiteral("...")))
        << (problems.empty() ? std::string("no problem found") : problems.front().toStdString());
}

TEST(WindowCheck, FindsGridCellsAndHeadersCutShort)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Levels"));   // the grid's name
    w.resize(300, 200);
    auto* table = new QTableWidget(3, 2, &w);
    table->setGeometry(0, 0, 300, 200);
    table->setHorizontalHeaderLabels({QStringLiteral("Slew"), QStringLiteral("Repeat count of the level")});
    table->setColumnWidth(0, 40);
    table->setColumnWidth(1, 60);
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1000.000000")));
    table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("1")));
    const std::vector<QString> problems = CheckWindow(&w);
    EXPECT_TRUE(Mentions(problems, QStringLiteral("cell (0, 0) \"1000.000000\"")));
    EXPECT_FALSE(Mentions(problems, QStringLiteral("cell (1, 0)")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("column header \"Repeat count of the level\"")));
    EXPECT_FALSE(Mentions(problems, QStringLiteral("column header \"Slew\"")));
    // Wide enough: nothing.
    table->setColumnWidth(0, 120);
    table->setColumnWidth(1, 200);
    EXPECT_FALSE(Mentions(CheckWindow(&w), QStringLiteral("table")));
    EXPECT_TRUE(CheckWindow(&w).empty());
}

TEST(WindowCheck, FindsAccessibleNamesThatAreNotTheCaption)
{
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    // The power-on settings' way: option groups inside the "Initial Settings:" group.
    auto* outer = new QGroupBox(QStringLiteral("Initial Settings:"), &w);
    auto* ol = new QVBoxLayout(outer);
    auto* group = new QGroupBox(QStringLiteral("Output &Relay:"), outer);
    ol->addWidget(group);
    auto* gl = new QVBoxLayout(group);
    auto* open = new QRadioButton(QStringLiteral("&Open"), group);
    gl->addWidget(open);
    layout->addWidget(outer);
    auto* ok = new QPushButton(QStringLiteral("Cl&ose"), &w);
    layout->addWidget(ok);
    EXPECT_TRUE(CheckWindow(&w).empty());   // the captions without '&', the inner group's its own
    group->setAccessibleName(QStringLiteral("Initial Settings:"));
    const std::vector<QString> problems = CheckWindow(&w);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("announced as \"Initial Settings:\", shows \"Output Relay:\"")));
}

// Controls without a caption: a name that is the control's object name, a text the window does not show,
// or the name of a like control in the same frame is found; the same name in two frames is not.
TEST(WindowCheck, FindsControlsNotNamedByWhatTheWindowShows)
{
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* lan = new QGroupBox(QStringLiteral("LAN Settings :"), &w);
    auto* ll = new QHBoxLayout(lan);
    layout->addWidget(lan);
    std::array<QLineEdit*, 2> ip{};
    for (int i = 0; i < 2; ++i) {
        ip[size_t(i)] = new QLineEdit(lan);
        ip[size_t(i)]->setObjectName(QStringLiteral("IPField_%1").arg(i));
        ip[size_t(i)]->setAccessibleName(QStringLiteral("LAN Settings :"));   // named alike by the program
        ll->addWidget(ip[size_t(i)]);
    }
    auto* meas = new QGroupBox(QStringLiteral("Measurements"), &w);
    auto* ml = new QHBoxLayout(meas);
    layout->addWidget(meas);
    auto* volt = new QLineEdit(meas);
    volt->setObjectName(QStringLiteral("txtVoltRMS(0)"));
    volt->setAccessibleName(QStringLiteral("txtVoltRMS(0)"));
    ml->addWidget(volt);
    auto* other = new QLineEdit(meas);
    other->setAccessibleName(QStringLiteral("Voltage of phase A"));   // no such text shown
    ml->addWidget(other);
    const std::vector<QString> problems = CheckAccessibleNames(&w);
    EXPECT_TRUE(Mentions(problems, QStringLiteral("IPField_1: is announced as \"LAN Settings :\", as IPField_0 is")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("txtVoltRMS(0)")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("\"Voltage of phase A\", a text the window does not show")));
    EXPECT_EQ(problems.size(), 3u);

    // Told apart, named by shown texts: the check passes; "Measurements" again in another frame is fine.
    ip[0]->setAccessibleName(QStringLiteral("LAN Settings : (1 of 2)"));
    ip[1]->setAccessibleName(QStringLiteral("LAN Settings : (2 of 2)"));
    volt->setAccessibleName(QStringLiteral("Measurements"));
    other->setAccessibleName(QStringLiteral("LAN Settings :"));
    EXPECT_TRUE(CheckAccessibleNames(&w).empty());
}

// A control announced by a letter, a digit or symbols alone says nothing of itself: arrow buttons ("▲"),
// phase boxes ("A"), a box whose only label is a column's letter, a number choice ("0") are found, each
// once; named in words (the buttons in words of their own, the box by its row and column) they pass.
TEST(WindowCheck, FindsNamesThatAreALetterOrASymbol)
{
    QWidget w;
    auto* layout = new QGridLayout(&w);
    auto* up = new QPushButton(QString::fromUtf8("\u25b2"), &w);
    auto* down = new QPushButton(QString::fromUtf8("\u25bc"), &w);
    auto* more = new QPushButton(QStringLiteral("..."), &w);
    auto* phase = new QGroupBox(QStringLiteral("Phase:"), &w);
    auto* pl = new QHBoxLayout(phase);
    auto* a = new QCheckBox(QStringLiteral("&A"), phase);
    auto* group = new QRadioButton(QStringLiteral("0"), phase);
    pl->addWidget(a);
    pl->addWidget(group);
    auto* head = new QLabel(QStringLiteral("B"), &w);
    auto* volt = new QLineEdit(&w);
    volt->setAccessibleName(QStringLiteral("B"));
    auto* row = new QLabel(QStringLiteral("Voltage:"), &w);
    layout->addWidget(up, 0, 0);
    layout->addWidget(down, 0, 1);
    layout->addWidget(more, 0, 2);
    layout->addWidget(phase, 1, 0, 1, 3);
    layout->addWidget(head, 2, 1);
    layout->addWidget(row, 3, 0);
    layout->addWidget(volt, 3, 1);
    w.show();
    using Check = std::vector<QString> (*)(QWidget*);
    for (const Check check : {Check(&CheckAccessibleNames), Check([](QWidget* x) { return CheckWindow(x); })}) {
        const std::vector<QString> problems = check(&w);
        for (const char* found : {"\"\u25b2\", a letter or symbol", "\"\u25bc\", a letter or symbol", "\"...\", a letter or symbol",
                                  "\"A\", a letter or symbol", "\"0\", a letter or symbol", "\"B\", a letter or symbol"})
            EXPECT_TRUE(Mentions(problems, QString::fromUtf8(found))) << found;
        EXPECT_EQ(problems.size(), 6u);
    }
    up->setAccessibleName(QStringLiteral("Trigger step up"));
    down->setAccessibleName(QStringLiteral("Trigger step down"));
    more->setAccessibleName(QStringLiteral("Browse"));
    a->setAccessibleName(QStringLiteral("Phase A"));
    group->setAccessibleName(QStringLiteral("Wave group 0"));
    volt->setAccessibleName(QStringLiteral("Voltage: B"));
    EXPECT_TRUE(WindowPasses(&w));
}

// The edit box of an editable list, a tool bar and an icon button announced by no name or by a name made
// in code are found; named in words the window shows (a tool bar in words of its own, given as its name
// and its title: the toolkit announces a tool bar by the title it had when first asked) they pass.
TEST(WindowCheck, FindsListEditBoxesToolBarsAndIconButtonsWithoutAName)
{
    struct Window {
        QMainWindow w;   // no title: nothing names a control that no label names
        QComboBox* list = nullptr;
        QComboBox* send = nullptr;
    };
    auto make = [](Window& win, bool named) {
        QMainWindow& w = win.w;
        auto* bar = new QToolBar(named ? QStringLiteral("Logo") : QStringLiteral("Toolbar2"), &w);
        bar->setObjectName(QStringLiteral("Toolbar2"));
        w.addToolBar(bar);
        QPixmap picture(16, 16);
        picture.fill(Qt::blue);
        QAction* logo = bar->addAction(QIcon(picture), QString());
        auto* logos = new QToolBar(named ? QStringLiteral("Partner logo") : QStringLiteral("Logos"), &w);
        logos->setObjectName(QStringLiteral("LogoImages"));
        w.addToolBar(logos);
        logos->addAction(QStringLiteral("Help"));
        auto* central = new QWidget(&w);
        w.setCentralWidget(central);
        auto* layout = new QVBoxLayout(central);
        win.list = new QComboBox(central);
        win.list->setObjectName(QStringLiteral("cmbFreq"));
        win.list->setEditable(true);
        layout->addWidget(win.list);
        win.send = new QComboBox(central);
        win.send->setObjectName(QStringLiteral("cboSend"));
        win.send->setEditable(true);
        win.send->lineEdit()->setObjectName(QStringLiteral("txtSend"));
        win.send->lineEdit()->setAccessibleName(QStringLiteral("txtSend"));
        layout->addWidget(win.send);
        layout->addWidget(new QPushButton(QStringLiteral("Send"), central));
        if (!named) return;
        // The lists and their boxes named by the label before them, the bars in words, the logo by its tip.
        auto* label = new QLabel(QStringLiteral("Level (Hz):"), central);
        layout->insertWidget(0, label);
        label->setBuddy(win.list);
        win.list->lineEdit()->setAccessibleName(QStringLiteral("Level (Hz):"));
        auto* command = new QLabel(QStringLiteral("Command:"), central);
        layout->insertWidget(2, command);
        command->setBuddy(win.send);
        win.send->lineEdit()->setAccessibleName(QStringLiteral("Command:"));
        bar->setAccessibleName(QStringLiteral("Logo"));
        logos->setAccessibleName(QStringLiteral("Partner logo"));
        logo->setToolTip(QStringLiteral("About"));
    };

    Window unnamed;
    make(unnamed, false);
    const std::vector<QString> problems = CheckAccessibleNames(&unnamed.w);
    EXPECT_TRUE(Mentions(problems, QStringLiteral("(in cmbFreq): has no name")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("txtSend (in cboSend): is announced by its object name \"txtSend\"")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("Toolbar2: is announced by its object name \"Toolbar2\"")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("LogoImages: is announced as \"Logos\", a title not given to it as its name")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("(in Toolbar2): has no name")));

    Window named;
    make(named, true);
    const std::vector<QString> left = CheckAccessibleNames(&named.w);
    QStringList lines;
    for (const QString& p : left) lines << p;
    EXPECT_TRUE(left.empty()) << lines.join(QLatin1Char('\n')).toStdString();
}

// A control announced by its tool tip or by a frame's title where a label names it is found: a box whose
// tool tip tells how to use it, alone in its frame; a box with a label before it; a label still empty
// beside its step's caption. A tool tip that says what its label says, and names taken from the labels,
// pass.
TEST(WindowCheck, FindsControlsAnnouncedByATipOrATitleWhereALabelNamesThem)
{
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    const auto [frequency, box, slider] = AddFrequencyFrame(&w, layout);
    box->setAccessibleName(QStringLiteral("Press ENTER key to confirm"));   // named by its tool tips
    slider->setAccessibleName(QStringLiteral("Frequency adjustment"));
    auto* row = new QHBoxLayout;
    auto* delayLabel = new QLabel(QStringLiteral("Pre-test delay:"), &w);
    auto* delay = new QLineEdit(&w);
    delay->setToolTip(QStringLiteral("Seconds before the first step"));
    delay->setAccessibleName(QStringLiteral("Seconds before the first step"));
    row->addWidget(delayLabel);
    row->addWidget(delay);
    layout->addLayout(row);
    QLabel* result = AddTestStepsFrame(&w, layout, std::array<const char*, 1>{"Flat Top Curve Test"})[0];
    result->setAccessibleName(QStringLiteral("Test Steps:"));   // as the toolkit announces it by itself
    w.show();
    using Check = std::vector<QString> (*)(QWidget*);
    for (const Check check : {Check(&CheckAccessibleNames), Check([](QWidget* x) { return CheckWindow(x); })}) {
        const std::vector<QString> problems = check(&w);
        EXPECT_TRUE(Mentions(problems, QStringLiteral("is announced by its tool tip \"Press ENTER key to confirm\" where \"Frequency\" names it")));
        EXPECT_TRUE(Mentions(problems, QStringLiteral("is announced by its tool tip \"Seconds before the first step\" where \"Pre-test delay\" names it")));
        EXPECT_TRUE(Mentions(problems, QStringLiteral("is announced by the title \"Test Steps:\" where \"Flat Top Curve Test\" names it")));
        EXPECT_EQ(problems.size(), 3u);
    }
    box->setAccessibleName(QStringLiteral("Frequency:"));
    delay->setAccessibleName(QStringLiteral("Pre-test delay:"));
    result->setAccessibleName(QStringLiteral("Flat Top Curve Test"));
    EXPECT_TRUE(CheckAccessibleNames(&w).empty());
}

// A status panel or a grid announced by the text of another control is found: the relay panel by the
// date of the panel beside it, the harmonics grid by the caption "PF" at the end of the row above it; so
// is an empty status panel without a name. Names of their own pass.
TEST(WindowCheck, FindsStatusPanelsAndGridsAnnouncedByAnotherControlsText)
{
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Harmonic Limits Test"));
    auto* central = new QWidget(&w);
    w.setCentralWidget(central);
    auto* v = new QVBoxLayout(central);
    auto* readings = new QHBoxLayout;
    readings->addWidget(new QLabel(QStringLiteral("PF"), central));
    readings->addWidget(new QLabel(QStringLiteral("0.000"), central));
    readings->addStretch();
    v->addLayout(readings);
    auto* grid = new QTableWidget(3, 2, central);
    grid->setObjectName(QStringLiteral("grdHarm"));
    grid->setAccessibleName(QStringLiteral("PF"));
    v->addWidget(grid);
    auto* date = new QLabel(QStringLiteral("14 Dec 2026"), &w);
    auto* relay = new QLabel(&w);
    relay->setObjectName(QStringLiteral("relay"));
    relay->setAccessibleName(QStringLiteral("14 Dec 2026"));
    auto* link = new QLabel(&w);
    link->setObjectName(QStringLiteral("link"));
    w.statusBar()->addWidget(date);
    w.statusBar()->addWidget(relay);
    w.statusBar()->addWidget(link);
    w.show();
    const std::vector<QString> problems = CheckAccessibleNames(&w);
    EXPECT_TRUE(Mentions(problems, QStringLiteral("grdHarm: is announced as \"PF\", the text of")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("relay: is announced as \"14 Dec 2026\", the text of")));
    EXPECT_TRUE(Mentions(problems, QStringLiteral("link: is a status panel that shows nothing and has no name")));
    EXPECT_EQ(problems.size(), 3u) << QStringList(problems.begin(), problems.end()).join(u'\n').toStdString();

    grid->setAccessibleName(QStringLiteral("Harmonic Limits Test"));
    relay->setAccessibleName(QStringLiteral("Output relay status"));
    link->setToolTip(QStringLiteral("Interface Status"));
    NameControlsByLabels(&w);
    const std::vector<QString> after = CheckAccessibleNames(&w);
    EXPECT_TRUE(after.empty()) << (after.empty() ? std::string() : after.front().toStdString());
}
