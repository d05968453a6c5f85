#include "platform/folderview.h"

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
