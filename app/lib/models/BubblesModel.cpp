/*
 * Turns each chat bubble into the values a QML delegate draws: a word for its kind, rich text,
 * picture addresses, sizes and a sentence for screen readers. data() picks the bubble by row and
 * hands the harder roles to the helpers above it, which work on that bubble alone. Nothing is
 * cached, so a role asked for again shows the bubble as it is now.
 */
#include "models/BubblesModel.h"

#include <QRegularExpression>

#include "models/Presentation.h"

namespace parlevo::app {

using chat::BubbleKind;

namespace {

// These words are what QML compares against, so a change here needs the same change there. A value
// without a case comes out as an empty string.
QString kindName(BubbleKind k) {
    switch (k) {
        case BubbleKind::DateLabel: return QStringLiteral("date");
        case BubbleKind::ReceivedText: return QStringLiteral("received");
        case BubbleKind::Sent: return QStringLiteral("sent");
        case BubbleKind::ReceivedLink: return QStringLiteral("link");
        case BubbleKind::News: return QStringLiteral("news");
        case BubbleKind::Voice: return QStringLiteral("voice");
        case BubbleKind::Image: return QStringLiteral("image");
        case BubbleKind::GroupText: return QStringLiteral("groupText");
        case BubbleKind::GroupLink: return QStringLiteral("groupLink");
        case BubbleKind::GroupVoice: return QStringLiteral("groupVoice");
        case BubbleKind::GroupImage: return QStringLiteral("groupImage");
    }
    return {};
}

// What a screen reader says for an entry.
QString spoken(const chat::Bubble& b) {
    // richText gives markup, which must not be read aloud: each stretch from a < to the next > is
    // cut out, so <b>Да</b> becomes Да.
    const QString plain = QString(richText(b.text)).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    switch (b.kind) {
        case BubbleKind::DateLabel: return plain;
        case BubbleKind::Sent: return QStringLiteral("Вы: ") + plain + QStringLiteral(", ") + qstr(b.time);
        case BubbleKind::Voice:
        case BubbleKind::GroupVoice:
            // The bubble's text is not used here. With the sender Анна and the duration 0:12 this
            // gives "Анна: Голосовое сообщение, 0:12"; without a sender it starts at "Голосовое".
            return (b.sender.empty() ? QString() : qstr(b.sender) + QStringLiteral(": ")) +
                   QStringLiteral("Голосовое сообщение, ") + qstr(b.duration);
        case BubbleKind::Image:
        case BubbleKind::GroupImage:
            return (b.sender.empty() ? QString() : qstr(b.sender) + QStringLiteral(": ")) + QStringLiteral("Фотография");
        // Received texts, links, news and the group's texts and links end here; the comma is added
        // only when there is a time to follow it.
        default: return plain + (b.time.empty() ? QString() : QStringLiteral(", ") + qstr(b.time));
    }
}

// A group link's text: the sender's coloured name as in any group line, and only the address after
// it underlined.
QString groupLinkText(const chat::Bubble& b, std::optional<settings::Rgba> background) {
    const std::string_view text = b.text;
    const std::string_view address = b.address;
    // The address has to be the very end of the text, otherwise the whole text is shown without
    // underlining. The length is tested before the subtraction, which would wrap around for an
    // address longer than the text.
    if (address.empty() || address.size() > text.size() || text.substr(text.size() - address.size()) != address)
        return richText(text, background);
    // For a text of 20 bytes ending in an address of 8, the first 12 are formatted against the
    // background and the last 8 go between the underline tags.
    return richText(text.substr(0, text.size() - address.size()), background) + QStringLiteral("<u>") +
           richText(address) + QStringLiteral("</u>");
}

}  // namespace

BubblesModel::BubblesModel(chat::InitDialogue& bubbles, QObject* parent)
    : ListAdapter(bubbles.contentChanges, parent), bubbles_(bubbles) {}

QVariant BubblesModel::data(const QModelIndex& index, int role) const {
    // Stops an invalid index, or one with a parent, before its row is used as a subscript.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const chat::Bubble& b = bubbles_.content[static_cast<size_t>(index.row())];
    switch (role) {
        case Kind: return kindName(b.kind);
        case TemplateName: return qstr(b.templateName);
        case Stem: return templateStem(b.templateName);
        case Qt::DisplayRole:
        case Text:
            if (b.kind == BubbleKind::GroupLink) return groupLinkText(b, settings::lookFor(b.templateName).background);
            return richText(b.text, settings::lookFor(b.templateName).background);
        case Time: return qstr(b.time);
        case Width: return static_cast<double>(b.width);
        // A bubble without a pictureName asks for an empty resource name, even if its picture
        // field holds something.
        case Picture: return resourceUrl(b.pictureName.empty() ? std::string_view() : std::string_view(b.picture));
        case PictureWidth: return static_cast<double>(b.pictureWidth);
        case PictureHeight: return static_cast<double>(b.pictureHeight);
        case OpensViewer: return b.opensViewer;
        case Address: return qstr(b.address);
        case ReadMore: return richText(b.readMore);
        case Clip: return qstr(b.clip);
        case Duration: return qstr(b.duration);
        case ClipSeconds: return b.clipSeconds;
        case Sender: return qstr(b.sender);
        case Avatar: return resourceUrl(b.avatar);
        case SenderLine: return richText(b.senderLine, settings::lookFor(b.templateName).background);
        case Accessible: return spoken(b);
        default: return {};
    }
}

QHash<int, QByteArray> BubblesModel::roleNames() const {
    // The width goes out as bubbleWidth because a delegate's own width property would hide a role
    // of that name. Qt::DisplayRole has no name here; QML reads the same value as text.
    return {{Kind, "kind"},         {TemplateName, "templateName"}, {Stem, "stem"},
            {Text, "text"},         {Time, "time"},                 {Width, "bubbleWidth"},
            {Picture, "picture"},   {PictureWidth, "pictureWidth"}, {PictureHeight, "pictureHeight"},
            {OpensViewer, "opensViewer"}, {Address, "address"},     {ReadMore, "readMore"},
            {Clip, "clip"},         {Duration, "duration"},         {ClipSeconds, "clipSeconds"},
            {Sender, "sender"},     {Avatar, "avatar"},             {SenderLine, "senderLine"},
            {Accessible, "accessibleName"}};
}

}  // namespace parlevo::app
