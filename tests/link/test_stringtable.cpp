/*
 * Checks the lookup of numbered texts and the pass that puts them into a widget tree. The first
 * tests fetch texts by id and turn strings into ids, under two locales since the decimal separator
 * matters. The form tests build widgets whose tags, captions, tooltips or item data hold ids as
 * text, run LoadFormResources over the root, and compare both what was replaced and what had to
 * stay as designed.
 */
#include "shell/stringtable.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

TEST(StringTable, TextsAsQuoted)
{
    EXPECT_EQ(LoadResString(1000), "&File");
    EXPECT_EQ(LoadResString(1001), "&New");
    EXPECT_EQ(LoadResString(1090), "&Help");
    EXPECT_EQ(LoadResString(1271), "Calibration Report");
    EXPECT_EQ(LoadResString(2110), " EN/IEC 61000-4-14 Test Report");   // leading blank kept
    EXPECT_EQ(LoadResString(2043), " second hold.");
    EXPECT_EQ(LoadResString(1490), "KQZTGui.chm");
    EXPECT_EQ(LoadResString(3022), "ZT540-3Ze");
    EXPECT_EQ(LoadResString(20), "");                                   // nothing below 1000
    // LoadResString gives an empty text for an id that has none, so only FindResString can tell a
    // missing entry from an empty one.
    EXPECT_FALSE(FindResString(21).has_value());
    EXPECT_FALSE(FindResString(9999).has_value());
}

TEST(StringTable, StrictAndLenientReadings)
{
    // The default locale is shared by the whole process and decides which decimal separator the
    // strict reading accepts, so it is set here rather than taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(StrictResId("1303"), 1303);
    EXPECT_EQ(StrictResId(" 1303 "), 1303);
    EXPECT_EQ(StrictResId("1302.5"), 1302);   // halves to even
    EXPECT_EQ(StrictResId("1303.5"), 1304);
    EXPECT_FALSE(StrictResId("1203a"));
    EXPECT_FALSE(StrictResId(""));
    EXPECT_FALSE(StrictResId("40000"));
    // The lenient reading takes the leading digits and stops at the first character that does not
    // fit, so "1203a" gives 1203. Zero, negative numbers and text without leading digits give no
    // id.
    EXPECT_EQ(LenientResId("1203a"), 1203);
    EXPECT_FALSE(LenientResId("0"));
    EXPECT_FALSE(LenientResId(""));
    EXPECT_FALSE(LenientResId("-5"));
    EXPECT_FALSE(LenientResId("Start"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // With the German comma this is 1302.5, which again goes to the even 1302. The lenient reading
    // below stops at the comma: it gives 1203, where rounding 1203.7 would give 1204.
    EXPECT_EQ(StrictResId("1302,5"), 1302);
    EXPECT_EQ(LenientResId("1203,7"), 1203);   // the lenient reading always takes a point
    // Later tests in the same process must not inherit the German separator.
    QLocale::setDefault(QLocale::c());
}

TEST(LoadFormResources, ControlsByType)
{
    QMainWindow form;
    form.setWindowTitle("design");
    form.setProperty("tag", "1271");
    auto* central = new QWidget(&form);
    form.setCentralWidget(central);

    auto* lblTagged = new QLabel("designed", central);
    lblTagged->setProperty("tag", "1120");
    auto* lblEmpty = new QLabel("keep", central);
    lblEmpty->setProperty("tag", "");
    // The same tag, "1208x", sits on a label and on a push button. The label reads it strictly and
    // keeps its text; the button reads it leniently as 1208 and becomes "&Start".
    auto* lblLetter = new QLabel("strict", central);
    lblLetter->setProperty("tag", "1208x");
    // Setting a text on a QLabel discards its pixmap, so a label that shows a picture must be
    // passed over even though its tag is a valid id.
    auto* imgLogo = new QLabel(central);
    QPixmap pm(4, 4);
    pm.fill(Qt::red);
    imgLogo->setPixmap(pm);
    imgLogo->setProperty("tag", "1120");

    auto* cmdStart = new QPushButton("Sta&rt", central);
    cmdStart->setProperty("tag", "1208x");
    auto* cmdZero = new QPushButton("zero", central);
    cmdZero->setProperty("tag", "0");
    cmdZero->setToolTip("1405");
    auto* cmdPlainTip = new QPushButton("tip", central);
    cmdPlainTip->setToolTip("Press to start");
    auto* fraUser = new QGroupBox("frame", central);
    fraUser->setProperty("tag", "1400");
    // An edit field holds what the user typed, so its tag must not replace the text; the group box
    // above, with the same tag, does get its title.
    auto* txtBox = new QLineEdit("typed", central);
    txtBox->setProperty("tag", "1400");
    // Radio buttons carry the id in the caption itself, not in the tag; a caption that is no
    // number stays.
    auto* opt = new QRadioButton("3022", central);
    auto* optText = new QRadioButton("Option1", central);

    auto* cmbEmpty = new QComboBox(central);
    auto* cmb = new QComboBox(central);
    cmb->addItems({"2011", "2012", "other"});

    auto* tabs = new QTabWidget(central);
    tabs->addTab(new QWidget, "t0");
    tabs->addTab(new QWidget, "t1");
    // A tab's id may come from the tab bar's data or from the tag of its page; each tab here uses
    // one of the two.
    tabs->tabBar()->setTabData(0, "2111");
    tabs->widget(1)->setProperty("tag", "2113");
    tabs->setTabToolTip(0, "1137");

    auto* tree = new QTreeWidget(central);
    tree->setColumnCount(2);
    tree->headerItem()->setData(0, Qt::UserRole, "2315");
    tree->headerItem()->setText(0, "h0");
    tree->headerItem()->setText(1, "h1");
    // Only column 0 gets a header item. For column 1 horizontalHeaderItem returns null, which the
    // pass has to cope with.
    auto* grid = new QTableWidget(2, 2, central);
    grid->setHorizontalHeaderItem(0, new QTableWidgetItem("c0"));
    grid->horizontalHeaderItem(0)->setData(Qt::UserRole, "2316");

    QMenu* mnuFile = form.menuBar()->addMenu("1000");
    QAction* mnuNew = mnuFile->addAction("1001");
    QAction* sep = mnuFile->addSeparator();
    QAction* mnuText = mnuFile->addAction("Recent");
    QMenu* mnuHelp = form.menuBar()->addMenu("1090");

    QToolBar* tb = form.addToolBar("tools");
    QAction* tbRun = tb->addAction("run");
    tbRun->setToolTip("1051");

    // A status-bar panel is a QLabel too, but here its own text is the id, whereas the labels on
    // the form are looked up by tag.
    auto* panel = new QLabel("1135");
    panel->setToolTip("1137");
    form.statusBar()->addWidget(panel);

    LoadFormResources(&form);

    EXPECT_EQ(form.windowTitle(), "Calibration Report");
    EXPECT_EQ(lblTagged->text(), "Output ON");
    EXPECT_EQ(lblEmpty->text(), "keep");
    EXPECT_EQ(lblLetter->text(), "strict");
    EXPECT_TRUE(imgLogo->text().isEmpty());
    EXPECT_FALSE(imgLogo->pixmap().isNull());
    EXPECT_EQ(cmdStart->text(), "&Start");
    EXPECT_EQ(cmdZero->text(), "zero");
    EXPECT_EQ(cmdZero->toolTip(), "Print Report");
    EXPECT_EQ(cmdPlainTip->toolTip(), "Press to start");
    EXPECT_EQ(fraUser->title(), "User Data:");
    EXPECT_EQ(txtBox->text(), "typed");
    EXPECT_EQ(opt->text(), "ZT540-3Ze");
    EXPECT_EQ(optText->text(), "Option1");
    EXPECT_EQ(cmbEmpty->count(), 0);
    EXPECT_EQ(cmb->itemText(0), "PASS");
    EXPECT_EQ(cmb->itemText(1), "FAIL");
    EXPECT_EQ(cmb->itemText(2), "other");
    EXPECT_EQ(tabs->tabText(0), "Voltage Fluctuations test");
    EXPECT_EQ(tabs->tabText(1), "Frequency Variations test");
    EXPECT_EQ(tabs->tabToolTip(0), "Test Status");
    EXPECT_EQ(tree->headerItem()->text(0), "Freq.");
    EXPECT_EQ(tree->headerItem()->text(1), "h1");
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Current");
    EXPECT_EQ(mnuFile->title(), "&File");
    EXPECT_EQ(mnuNew->text(), "&New");
    EXPECT_TRUE(sep->isSeparator());
    EXPECT_EQ(mnuText->text(), "Recent");
    EXPECT_EQ(mnuHelp->title(), "&Help");
    EXPECT_EQ(tbRun->toolTip(), "&Run");
    EXPECT_EQ(panel->toolTip(), "Test Status");
    EXPECT_EQ(panel->text(), "Ready...");

    // A second pass changes nothing more: the texts are no longer numbers.
    LoadFormResources(&form);
    EXPECT_EQ(mnuFile->title(), "&File");
    EXPECT_EQ(cmdStart->text(), "&Start");
    // A null root must be accepted; coming back without a crash is the whole check.
    LoadFormResources(nullptr);
}

TEST(LoadFormResources, WindowKeepsDesignedFontAndCaptionWithoutTag)
{
    QWidget form;
    form.setWindowTitle("designed");
    // QFont::family gives the family asked for, not the one matched, so the check holds where
    // Arial is not installed.
    QFont f("Arial");
    f.setPointSize(11);
    form.setFont(f);
    LoadFormResources(&form);
    EXPECT_EQ(form.windowTitle(), "designed");
    EXPECT_EQ(form.font().family(), "Arial");
    EXPECT_EQ(form.font().pointSize(), 11);
}
