#pragma once
// The base of the Qt list models over the game's screen models: it forwards the row ranges a screen
// model announces to the matching begin/end calls and dataChanged, and holds no rows of its own.
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "chat/ListChanges.h"

namespace parlevo::app {

class ListAdapter : public QAbstractListModel, public chat::ListListener {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    ListAdapter(chat::ListChanges& changes, QObject* parent);
    ~ListAdapter() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const final;
    int count() const { return static_cast<int>(size()); }

    // chat::ListListener
    void aboutToChange(const chat::ListChange& change) final;
    void changed(const chat::ListChange& change) final;

signals:
    void countChanged();
    // Rows were added at the end (a new message); the view follows the newest one.
    void appended();

protected:
    virtual size_t size() const = 0;

private:
    chat::ListChanges& changes_;
};

}  // namespace parlevo::app
