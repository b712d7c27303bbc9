/*
 * Translates change notices from a screen model into Qt's list model protocol. The source has to
 * call aboutToChange before it alters its rows and changed afterwards with the same range, since
 * Qt needs each begin call paired with its end call around the change.
 */
#include "models/ListAdapter.h"

namespace parlevo::app {

using Kind = chat::ListChange::Kind;

ListAdapter::ListAdapter(chat::ListChanges& changes, QObject* parent) : QAbstractListModel(parent), changes_(changes) {
    changes_.add(this);
}

ListAdapter::~ListAdapter() { changes_.remove(this); }

int ListAdapter::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

void ListAdapter::aboutToChange(const chat::ListChange& c) {
    const int first = static_cast<int>(c.first);
    // Qt takes an inclusive last row: first 3 and count 2 give rows 3 to 4.
    const int last = static_cast<int>(c.first + c.count) - 1;
    switch (c.kind) {
        case Kind::Inserted: beginInsertRows(QModelIndex(), first, last); break;
        case Kind::Removed: beginRemoveRows(QModelIndex(), first, last); break;
        case Kind::Reset: beginResetModel(); break;
        case Kind::Changed: break;
    }
}

void ListAdapter::changed(const chat::ListChange& c) {
    switch (c.kind) {
        case Kind::Inserted:
            endInsertRows();
            emit countChanged();
            // size() already includes the new rows: two rows added behind five give 5 + 2 = 7, the
            // new size, while an insertion further up gives less.
            if (c.first + c.count == size()) emit appended();
            break;
        case Kind::Removed:
            endRemoveRows();
            emit countChanged();
            break;
        case Kind::Reset:
            endResetModel();
            emit countChanged();
            break;
        case Kind::Changed:
            // Without a role list, dataChanged tells views that any role of these rows may have
            // changed.
            emit dataChanged(index(static_cast<int>(c.first)), index(static_cast<int>(c.first + c.count) - 1));
            break;
    }
}

}  // namespace parlevo::app
