#pragma once
// A folder tree (a tree view over a file-system model) opened at one folder: its parents expanded, the
// folder selected and scrolled into view, also once the model has read the folders it reads in the
// background.
#include <QString>

class QFileSystemModel;
class QTreeView;

void ShowFolderInTree(QTreeView* view, QFileSystemModel* model, const QString& folder);
