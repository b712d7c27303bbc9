/*
 * Serves the dialogue's answer buttons to QML through the list adapter, reading each value from
 * the dialogue at the moment it is asked for, so the dialogue must outlive the model.
 */
#include "models/AnswersModel.h"

#include "models/Presentation.h"

namespace parlevo::app {

AnswersModel::AnswersModel(chat::Controller_Dialog& dialogue, QObject* parent)
    : ListAdapter(dialogue.answerChanges, parent), dialogue_(dialogue) {}

QVariant AnswersModel::data(const QModelIndex& index, int role) const {
    // An index that passes lies below rowCount, which is the size of answers, so the element
    // access stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const chat::AnswerButton& b = dialogue_.answers[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Text: return qstr(b.text);
        case TemplateName: return qstr(b.templateName);
        case Support: return b.support;
        case Width: return static_cast<double>(b.width);
        case PaddingTop: return b.paddingTop;
        case PaddingBottom: return b.paddingBottom;
        default: return {};
    }
}

QHash<int, QByteArray> AnswersModel::roleNames() const {
    return {{Text, "text"}, {TemplateName, "templateName"}, {Support, "support"},
            {Width, "buttonWidth"}, {PaddingTop, "paddingTop"}, {PaddingBottom, "paddingBottom"}};
}

}  // namespace parlevo::app
