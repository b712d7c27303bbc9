import QtQuick
import Parlevo

// A news item: text, picture and the "read more" link.
Rectangle {
    id: news
    required property Bubble entry
    width: Math.min(entry.room, Math.max(entry.pictureWidth / Theme.devicePixelRatio, 200) + 24)
    height: newsColumn.height + 14
    radius: 14
    color: entry.look.background
    Column {
        id: newsColumn
        x: 12
        y: 7
        width: news.width - 24
        spacing: 6
        Text {
            width: newsColumn.width
            text: news.entry.text
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: news.entry.look.text
            font.pixelSize: Theme.fontText
        }
        Image {
            width: newsColumn.width
            height: news.entry.pictureWidth > 0 ? width * news.entry.pictureHeight / news.entry.pictureWidth : 0
            source: news.entry.picture
            fillMode: Image.PreserveAspectFit
            visible: source != ""
        }
        Text {
            width: newsColumn.width
            text: news.entry.readMore
            textFormat: Text.StyledText
            color: news.entry.look.link
            font.pixelSize: Theme.fontText
            font.underline: true
            Accessible.role: Accessible.Link
            Accessible.name: "Читать далее"
            TapHandler { onTapped: Game.conversation.tapReadMore(news.entry.index) }
        }
        Text {
            anchors.right: newsColumn.right
            text: news.entry.time
            color: news.entry.look.secondaryText
            font.pixelSize: Theme.fontTime
        }
    }
}
