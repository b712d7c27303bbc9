/*
 * Shows the chat's bubbles as list rows, with one role for each value a delegate may need. The
 * bubbles stay in the referenced InitDialogue, which has to outlive this model.
 */
#pragma once
// The conversation's bubbles and date labels for QML, top to bottom.
#include "chat/InitDialogue.h"
#include "models/ListAdapter.h"

#include <QtQml/qqmlregistration.h>

namespace parlevo::app {

class BubblesModel : public ListAdapter {
    Q_OBJECT
    QML_NAMED_ELEMENT(BubbleRows)
    QML_UNCREATABLE("the conversation's bubbles")
public:
    // A new role needs a case in data() and a name in roleNames() as well.
    enum Role {
        Kind = Qt::UserRole + 1, TemplateName, Stem, Text, Time, Width, Picture, PictureWidth, PictureHeight,
        OpensViewer, Address, ReadMore, Clip, Duration, ClipSeconds, Sender, Avatar, SenderLine, Accessible
    };
    BubblesModel(chat::InitDialogue& bubbles, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    size_t size() const override { return bubbles_.content.size(); }

private:
    chat::InitDialogue& bubbles_;
};

}  // namespace parlevo::app
