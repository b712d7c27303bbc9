/*
 * Offers the chat controller's answers as list rows, read in place through a reference, so the
 * controller has to outlive this model.
 */
#pragma once
// The answer buttons under the conversation for QML, top to bottom.
#include "chat/Controller_Dialog.h"
#include "models/ListAdapter.h"

#include <QtQml/qqmlregistration.h>

namespace parlevo::app {

class AnswersModel : public ListAdapter {
    Q_OBJECT
    QML_NAMED_ELEMENT(AnswerRows)
    QML_UNCREATABLE("the conversation's answers")
public:
    // Numbered from just above Qt::UserRole, clear of Qt's own roles; data() and roleNames() both
    // work from these values.
    enum Role { Text = Qt::UserRole + 1, TemplateName, Support, Width, PaddingTop, PaddingBottom };
    AnswersModel(chat::Controller_Dialog& dialogue, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    size_t size() const override { return dialogue_.answers.size(); }

private:
    chat::Controller_Dialog& dialogue_;
};

}  // namespace parlevo::app
