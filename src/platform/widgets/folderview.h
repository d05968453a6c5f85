#pragma once
// A folder tree (a tree view over a file-system model) opened at one folder: its parents expanded, the
// folder selected and scrolled into view, also once the model has read the folders it reads in the
// background.
#include <QDir>
#include <QString>

class QFileSystemModel;
class QObject;
class QTreeView;

// The file-system model of a folder tree, listing what `filter` passes.
QFileSystemModel* NewFolderTreeModel(QObject* parent, QDir::Filters filter);

void ShowFolderInTree(QTreeView* view, QFileSystemModel* model, const QString& folder);
