#include "platform/widgets/folderview.h"

#include <QDir>
#include <QFileSystemModel>
#include <QTreeView>
#include <memory>

namespace {
bool Reveal(QTreeView* view, QFileSystemModel* model, const QString& folder)
{
    const QModelIndex index = model->index(folder);
    if (!index.isValid()) return false;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) view->expand(p);
    view->setCurrentIndex(index);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}
} // namespace

QFileSystemModel* NewFolderTreeModel(QObject* parent, QDir::Filters filter)
{
    auto* model = new QFileSystemModel(parent);
    // Not watched: the model's own handling of a watched folder's change can free an item that a view still
    // points at (seen beside a busy temporary folder: a crash in the model's sort and row removal). Each folder
    // is read when the tree first opens it.
    model->setOption(QFileSystemModel::DontWatchForChanges);
    model->setFilter(filter);
    return model;
}

void ShowFolderInTree(QTreeView* view, QFileSystemModel* model, const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!Reveal(view, model, path)) return;
    // The model reads folders in the background: each folder on the way that arrives moves the view
    // on, until the folder itself is there or the operator has chosen another one.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(model, &QFileSystemModel::directoryLoaded, view,
                                   [view, model, path, connection](const QString& loaded) {
        const QString dir = QDir::cleanPath(loaded);
        if (dir != path && !path.startsWith(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'))) return;
        const bool chosenElsewhere = model->filePath(view->currentIndex()) != path;
        if (!chosenElsewhere) Reveal(view, model, path);
        if (chosenElsewhere || dir == path) QObject::disconnect(*connection);
    });
}
