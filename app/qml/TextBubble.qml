import QtQuick
import Parlevo

// A text or link bubble with its time.
Rectangle {
    id: bubble
    required property Bubble entry
    objectName: "bubble-" + entry.kind
    readonly property bool link: entry.kind === "link" || entry.kind === "groupLink"
    // The model's preferred width, narrowed to the text when the text needs less.
    width: Math.min(entry.room, Math.max(entry.bubbleWidth / Theme.devicePixelRatio, timeText.implicitWidth + 24),
                    Math.max(natural.implicitWidth, timeText.implicitWidth) + 24)
    height: message.height + timeText.height + 14
    radius: 14
    color: entry.look.background
    // The text on one line, unwrapped: how wide the bubble would have to be for it.
    Text {
        id: natural
        visible: false
        text: bubble.entry.text
        textFormat: Text.StyledText
        font: message.font
    }
    Text {
        id: message
        x: 12
        y: 7
        width: bubble.width - 24
        text: bubble.entry.text
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        color: bubble.link ? bubble.entry.look.link : bubble.entry.look.text
        // A group link underlines its address in the text itself, not the sender's name before it.
        font.underline: bubble.entry.kind === "link"
        font.pixelSize: Theme.fontText
        linkColor: bubble.entry.look.link
    }
    Text {
        id: timeText
        anchors { right: bubble.right; rightMargin: 10; top: message.bottom }
        text: bubble.entry.time
        color: bubble.entry.look.secondaryText
        font.pixelSize: Theme.fontTime
    }
    TapHandler { enabled: bubble.link; onTapped: Game.conversation.tapBubble(bubble.entry.index) }
}
