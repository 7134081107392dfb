#pragma once
// The rows a list view shows, walked depth first without nesting: how many there are, and the one showing a
// standard (its ID in Qt::UserRole).
#include <QAbstractItemModel>
#include <QList>
#include <QModelIndex>
#include <QString>

namespace ShownRows {

template <typename F> void forEach(const QAbstractItemModel* model, F f)
{
    QList<QModelIndex> pending;
    for (int r = model->rowCount() - 1; r >= 0; --r)
        pending.append(model->index(r, 0));
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.takeLast();
        if (!f(index))
            return;
        for (int r = model->rowCount(index) - 1; r >= 0; --r)
            pending.append(model->index(r, 0, index));
    }
}

inline int count(const QAbstractItemModel* model)
{
    int n = 0;
    forEach(model, [&n](const QModelIndex&) { return ++n > 0; });
    return n;
}

inline QModelIndex find(const QAbstractItemModel* model, const QString& id)
{
    QModelIndex found;
    forEach(model, [&](const QModelIndex& index) {
        if (index.data(Qt::UserRole).toString() == id)
            found = index;
        return !found.isValid();
    });
    return found;
}

} // namespace ShownRows
