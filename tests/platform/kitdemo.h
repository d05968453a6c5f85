#pragma once
// A small window that uses the four platform controls together: a step grid, a graph of the steps,
// a printed report and a document report. It shows that they work side by side (screenshots) and is
// driven by the tests.
#include <QMainWindow>

class Grid;
class Graph;

class KitDemo : public QMainWindow {
    Q_OBJECT
public:
    explicit KitDemo(QWidget* parent = nullptr);

    Grid* grid() const { return mGrid; }
    Graph* graph() const { return mGraph; }

    // Draws the grid's voltage steps as a bar graph and a line of their durations.
    void UpdateGraph();
    // The printed report: a header, the grid's rows as text, the graph as a picture.
    void PrintReport();
    // The document report from a template: texts at the bookmarks, the grid, the graph picture.
    void WriteDocument(const QString& templatePath, const QString& savePath);

private:
    Grid* mGrid;
    Graph* mGraph;
};
