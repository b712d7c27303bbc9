/*
 * Presents the dialog list to QML and carries out its taps: opening a dialog, the settings or the
 * achievements. Rows are read directly from the list object, and its rowChanges go to the base
 * class to keep views in step. Each tap calls the class responsible and then runs afterInput_, if
 * one was given.
 */
#include "models/DialogRowsModel.h"

#include "models/Presentation.h"

namespace parlevo::app {

DialogRowsModel::DialogRowsModel(chat::InitListOfDialog& list, chat::ButtonOnPanelListOfDialogs& panel,
                                 settings::WorkWithSettings& settings, std::function<void()> afterInput, QObject* parent)
    : ListAdapter(list.rowChanges, parent), list_(list), panel_(panel), settings_(settings), afterInput_(std::move(afterInput)) {}

// Takes the dialog's origin, not the row's position, so a tap still means the same dialog after
// the rows change order. originAt() turns a position into an origin.
void DialogRowsModel::openRow(int origin) {
    list_.tapRow(origin);
    if (afterInput_) afterInput_();
}

void DialogRowsModel::openSettings() {
    settings_.openSettings();
    if (afterInput_) afterInput_();
}

void DialogRowsModel::openAchievements() {
    panel_.openAchievements();
    if (afterInput_) afterInput_();
}

QVariant DialogRowsModel::data(const QModelIndex& index, int role) const {
    // Only a valid top-level index may go on to subscript the rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const chat::DialogRow& r = list_.rows[static_cast<size_t>(index.row())];
    switch (role) {
        case Origin: return r.origin;
        case TemplateName: return qstr(r.templateName);
        case Stem: return templateStem(r.templateName);
        case Avatar: return resourceUrl(r.avatar);
        case Qt::DisplayRole:
        case Name: return qstr(r.name);
        case Preview: return richText(r.preview);
        case Time: return qstr(r.time);
        case Unread: return r.unread;
        case NameWidth: return static_cast<double>(r.nameWidth);
        case PreviewWidth: return static_cast<double>(r.previewWidth);
        case Accessible: {
            // Read aloud as, for example, "Анна, 12:30, непрочитанные сообщения"; the last part is
            // left out once the dialog is read.
            QString s = qstr(r.name) + QStringLiteral(", ") + qstr(r.time);
            if (r.unread) s += QStringLiteral(", непрочитанные сообщения");
            return s;
        }
        default: return {};
    }
}

int DialogRowsModel::originAt(int row) const {
    // The sign is tested before the cast, which would make a negative row huge. With three rows, 2
    // gives the last one's origin, while 3 and -1 both give -1.
    if (row < 0 || static_cast<size_t>(row) >= list_.rows.size()) return -1;
    return list_.rows[static_cast<size_t>(row)].origin;
}

QHash<int, QByteArray> DialogRowsModel::roleNames() const {
    return {{Origin, "origin"},   {TemplateName, "templateName"}, {Stem, "stem"},
            {Avatar, "avatar"},   {Name, "name"},                 {Preview, "preview"},
            {Time, "time"},       {Unread, "unread"},             {NameWidth, "nameWidth"},
            {PreviewWidth, "previewWidth"}, {Accessible, "accessibleName"}};
}

}  // namespace parlevo::app
