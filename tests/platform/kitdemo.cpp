#include "kitdemo.h"

#include "platform/documents/docx.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/documents/printerreport.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
constexpr int kSteps = 8;
const int kLevels[kSteps] = {100, 70, 40, 0, 80, 100, 40, 70};
const double kCycles[kSteps] = {10, 25, 10, 0.5, 50, 10, 5, 25};
} // namespace

KitDemo::KitDemo(QWidget* parent) : QMainWindow(parent), mGrid(new Grid), mGraph(new Graph)
{
    setWindowTitle(QStringLiteral("Platform kit demo"));
    mGrid->setMaxCols(5);
    mGrid->setMaxRows(12);
    const QStringList heads = {"Dip to % Unom", "Ts (Cycles)", "Phase", "Event", "Select"};
    for (int c = 1; c <= 5; ++c) mGrid->setText(0, c, heads[c - 1]);
    mGrid->setIntegerCell(Grid::All, 1, 0, 100, true);
    mGrid->setNumberCell(Grid::All, 2, 0.5, 2000, 1);
    mGrid->setComboCell(Grid::All, 3, {"A", "B", "C", "All"});
    mGrid->setTextCell(Grid::All, 4);
    mGrid->setCheckCell(Grid::All, 5, QStringLiteral("Include"));
    mGrid->setAlignment(Grid::All, 1, Qt::AlignRight | Qt::AlignVCenter);
    mGrid->setAlignment(Grid::All, 2, Qt::AlignRight | Qt::AlignVCenter);
    for (int r = 1; r <= kSteps; ++r) {
        mGrid->setValue(r, 1, kLevels[r - 1]);
        mGrid->setValue(r, 2, kCycles[r - 1]);
        mGrid->setValue(r, 3, (r - 1) % 4);
        mGrid->setText(r, 4, kLevels[r - 1] == 0 ? QStringLiteral("Interruption") : QStringLiteral("Dip"));
        mGrid->setChecked(r, 5, r != 4);
    }
    mGrid->setBackColor(Grid::All, 5, QColor(192, 192, 192));
    mGrid->setBackColor(4, 4, QColor(255, 192, 192));
    mGrid->setColWidth(1, 12);
    mGrid->setColWidth(2, 10);
    mGrid->setColWidth(4, 12);
    mGrid->setColWidth(5, 10);

    auto* print = new QPushButton(QStringLiteral("&Print Report"));
    auto* graphButton = new QPushButton(QStringLiteral("&Graph"));
    connect(graphButton, &QPushButton::clicked, this, &KitDemo::UpdateGraph);
    connect(print, &QPushButton::clicked, this, &KitDemo::PrintReport);
    connect(mGrid, &Grid::cellEdited, this, &KitDemo::UpdateGraph);
    connect(mGraph, &Graph::zoomed, this, [this] { statusBar()->showMessage(QStringLiteral("Use 'Z' key or left double click to unzoom...")); });
    connect(mGraph, &Graph::unzoomed, this, [this] { statusBar()->showMessage(QStringLiteral("Use left mouse button to zoom graph...")); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(graphButton);
    buttons->addWidget(print);
    buttons->addStretch();
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    auto* label = new QLabel(QStringLiteral("Test &Levels:"));
    label->setBuddy(mGrid);
    leftLayout->addWidget(label);
    leftLayout->addWidget(mGrid);
    leftLayout->addLayout(buttons);
    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(mGraph);
    split->setSizes({520, 480});
    setCentralWidget(split);
    statusBar()->showMessage(QStringLiteral("Use left mouse button to zoom graph..."));
    resize(1040, 480);
    UpdateGraph();
}

void KitDemo::UpdateGraph()
{
    const int rows = mGrid->dataRowMax();
    mGraph->reset();
    mGraph->setKind(GraphKind::Bar);
    mGraph->setFontFamily(QStringLiteral("Arial"));
    mGraph->setTitle(QStringLiteral("Test levels"));
    mGraph->setSubTitle(QStringLiteral("%1 steps").arg(rows));
    mGraph->setSubsets(2);
    mGraph->setPoints(rows);
    mGraph->setSubsetLabel(0, QStringLiteral("Level (% Unom)"));
    mGraph->setSubsetLabel(1, QStringLiteral("Duration (cycles)"));
    mGraph->setSubsetPaletteColor(0, 9);
    mGraph->setSubsetPaletteColor(1, 12);
    mGraph->setSubsetOnRightAxis(1, true);
    mGraph->setXAxisTitle(QStringLiteral("Step"));
    mGraph->setYAxisTitle(QStringLiteral("% Unom"));
    mGraph->setRightYAxisTitle(QStringLiteral("Cycles"));
    mGraph->setYScale(0, 100);
    mGraph->setGridMode(1);
    for (int r = 1; r <= rows; ++r) {
        mGraph->setPointLabel(r - 1, QStringLiteral("#%1").arg(r));
        mGraph->setValue(0, r - 1, mGrid->value(r, 1));
        mGraph->setValue(1, r - 1, mGrid->value(r, 2));
    }
    mGraph->redraw();
}

void KitDemo::PrintReport()
{
    PrinterReport report(QStringLiteral("Platform kit demo report"));
    report.setFontName(QStringLiteral("Arial"));
    report.setFontSize(10);
    report.setFontBold(true);
    report.printAtColumns({{10, QStringLiteral("Platform kit demo report")}});
    report.setFontBold(false);
    report.printAtColumns({{10, QString(85, QLatin1Char('='))}});
    for (int r = 0; r <= mGrid->dataRowMax(); ++r)
        report.printAtColumns({{10, mGrid->text(r, 1)}, {30, mGrid->text(r, 2)}, {50, mGrid->text(r, 4)}});
    report.print();
    const double top = report.currentY();
    report.paintWith(1440, top, 1440 * 5, 1440 * 3, [this](QPainter& p, const QRectF& target) {
        mGraph->renderTo(p, target, QSize(800, 480));
    });
    report.endDoc();
}

void KitDemo::WriteDocument(const QString& templatePath, const QString& savePath)
{
    DocxDocument doc;
    doc.open(templatePath);
    doc.seekHeader();
    doc.typeText(QStringLiteral("Platform kit demo\r\nTest laboratory"));
    doc.seekFooter();
    doc.typeText(QStringLiteral("Printed:\t12-01-2026 10:11:12\t"));
    doc.insertField(DocxDocument::Field::Page);
    doc.typeText(QStringLiteral(" of "));
    doc.insertField(DocxDocument::Field::NumPages);
    if (doc.goToBookmark(QStringLiteral("Bk102"))) doc.typeText(QStringLiteral("Platform kit demo report"));
    if (doc.goToBookmark(QStringLiteral("Bk107"))) doc.typeText(QStringLiteral("PASS"));
    for (int c = 1; c <= 4; ++c)
        if (doc.goToBookmark(QStringLiteral("Bkh%1").arg(c))) doc.typeText(mGrid->text(0, c));
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c)
            if (doc.goToBookmark(QStringLiteral("bkc%1%2").arg(r).arg(c)))
                doc.typeText(mGrid->text(r, c).isEmpty() ? QStringLiteral(" ") : mGrid->text(r, c));
    if (doc.goToBookmark(QStringLiteral("BkGraph"))) doc.insertPicture(mGraph->toImage(QSize(640, 360)));
    doc.saveAs(savePath);
    doc.close();
}
