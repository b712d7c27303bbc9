#pragma once
// The dialog list's rows for QML.
#include "chat/InitListOfDialog.h"
#include "models/ListAdapter.h"

namespace parlevo::app {

class DialogRowsModel final : public ListAdapter {
    Q_OBJECT
public:
    enum Role { Origin = Qt::UserRole + 1, TemplateName, Stem, Avatar, Name, Preview, Time, Unread, NameWidth, PreviewWidth, Accessible };
    DialogRowsModel(chat::InitListOfDialog& list, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;
    // The dialog of the row at that position; -1 outside the rows.
    Q_INVOKABLE int originAt(int row) const;
    QHash<int, QByteArray> roleNames() const override;

protected:
    size_t size() const override { return list_.rows.size(); }

private:
    chat::InitListOfDialog& list_;
};

}  // namespace parlevo::app
