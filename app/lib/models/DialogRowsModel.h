#pragma once
// The dialog list for QML: its rows, and the taps on a row and on the header's two buttons.
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "chat/ButtonOnPanelListOfDialogs.h"
#include "chat/InitListOfDialog.h"
#include "models/ListAdapter.h"
#include "settings/WorkWithSettings.h"

namespace parlevo::app {

class DialogRowsModel : public ListAdapter {
    Q_OBJECT
    QML_NAMED_ELEMENT(DialogRows)
    QML_UNCREATABLE("the game's dialog list")
public:
    enum Role { Origin = Qt::UserRole + 1, TemplateName, Stem, Avatar, Name, Preview, Time, Unread, NameWidth, PreviewWidth, Accessible };
    // `afterInput` runs after every tap.
    DialogRowsModel(chat::InitListOfDialog& list, chat::ButtonOnPanelListOfDialogs& panel, settings::WorkWithSettings& settings,
                    std::function<void()> afterInput, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;
    // The dialog of the row at that position; -1 outside the rows.
    Q_INVOKABLE int originAt(int row) const;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void openRow(int origin);
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openAchievements();

protected:
    size_t size() const override { return list_.rows.size(); }

private:
    chat::InitListOfDialog& list_;
    chat::ButtonOnPanelListOfDialogs& panel_;
    settings::WorkWithSettings& settings_;
    std::function<void()> afterInput_;
};

}  // namespace parlevo::app
