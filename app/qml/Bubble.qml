import QtQuick

// One entry of the history, drawn by its kind: a date label, a text, link or news bubble, a
// picture or a voice message, ordinary or in the group chat (with the sender's avatar).
Item {
    id: entry
    property QtObject ui
    property real margin: 10
    readonly property var look: ui.look(model.templateName)
    readonly property bool group: model.kind.indexOf("group") === 0
    readonly property bool mine: model.kind === "sent"
    height: body.height
    Accessible.role: Accessible.StaticText
    Accessible.name: model.accessibleName

    RoundPicture {
        id: groupAvatar
        visible: entry.group
        anchors { left: parent.left; leftMargin: entry.margin; bottom: body.bottom }
        size: entry.group ? ui.groupAvatar : 0
        source: model.avatar
        Accessible.role: Accessible.Button
        Accessible.name: "Фото: " + model.sender
        TapHandler { onTapped: game.tapAvatar(index) }
    }

    Loader {
        id: body
        objectName: "body-" + model.kind
        x: model.kind === "date" ? (entry.width - width) / 2
           : entry.mine ? entry.width - width - entry.margin
           : entry.group ? groupAvatar.x + groupAvatar.width + 8 : entry.margin
        readonly property real room: entry.width - 2 * entry.margin - (entry.group ? groupAvatar.width + 8 : 0)
        sourceComponent: {
            switch (model.kind) {
            case "date": return dateLabel
            case "image": case "groupImage": return picture
            case "voice": case "groupVoice": return voice
            case "news": return news
            default: return textBubble
            }
        }
    }

    Component {
        id: dateLabel
        Rectangle {
            width: dateText.implicitWidth + 24
            height: dateText.implicitHeight + 8
            radius: height / 2
            color: look.background
            Text {
                id: dateText
                anchors.centerIn: parent
                text: model.text
                color: look.text
                font.pixelSize: ui.fontText * 0.8
            }
        }
    }

    Component {
        id: textBubble
        Rectangle {
            objectName: "bubble-" + model.kind
            readonly property bool link: model.kind === "link" || model.kind === "groupLink"
            // The model's preferred width, narrowed to the text when the text needs less.
            width: Math.min(body.room, Math.max(model.bubbleWidth / ui.devicePixelRatio, timeText.implicitWidth + 24),
                            Math.max(natural.implicitWidth, timeText.implicitWidth) + 24)
            height: message.height + timeText.height + 14
            radius: 14
            color: look.background
            // The text on one line, unwrapped: how wide the bubble would have to be for it.
            Text {
                id: natural
                visible: false
                text: model.text
                textFormat: Text.StyledText
                font: message.font
            }
            Text {
                id: message
                x: 12
                y: 7
                width: parent.width - 24
                text: model.text
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                color: parent.link ? look.link : look.text
                font.underline: parent.link
                font.pixelSize: ui.fontText
                linkColor: look.link
            }
            Text {
                id: timeText
                anchors { right: parent.right; rightMargin: 10; top: message.bottom }
                text: model.time
                color: look.secondaryText
                font.pixelSize: ui.fontTime
            }
            TapHandler { enabled: parent.link; onTapped: game.tapBubble(index) }
        }
    }

    Component {
        id: news
        Rectangle {
            width: Math.min(body.room, Math.max(model.pictureWidth / ui.devicePixelRatio, 200) + 24)
            height: newsColumn.height + 14
            radius: 14
            color: look.background
            Column {
                id: newsColumn
                x: 12
                y: 7
                width: parent.width - 24
                spacing: 6
                Text {
                    width: parent.width
                    text: model.text
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    color: look.text
                    font.pixelSize: ui.fontText
                }
                Image {
                    width: parent.width
                    height: model.pictureWidth > 0 ? width * model.pictureHeight / model.pictureWidth : 0
                    source: model.picture
                    fillMode: Image.PreserveAspectFit
                    visible: source != ""
                }
                Text {
                    width: parent.width
                    text: model.readMore
                    textFormat: Text.StyledText
                    color: look.link
                    font.pixelSize: ui.fontText
                    font.underline: true
                    Accessible.role: Accessible.Link
                    Accessible.name: "Читать далее"
                    TapHandler { onTapped: game.tapReadMore(index) }
                }
                Text {
                    anchors.right: parent.right
                    text: model.time
                    color: look.secondaryText
                    font.pixelSize: ui.fontTime
                }
            }
        }
    }

    Component {
        id: picture
        Rectangle {
            width: Math.min(body.room, model.pictureWidth / ui.devicePixelRatio)
            height: model.pictureWidth > 0 ? width * model.pictureHeight / model.pictureWidth : 60
            radius: 10
            color: look.background
            Image {
                anchors.fill: parent
                anchors.margins: 3
                source: model.picture
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            TapHandler { enabled: model.opensViewer; onTapped: game.tapBubble(index) }
        }
    }

    Component {
        id: voice
        VoicePlayer { ui: entry.ui; look: entry.look; room: body.room }
    }
}
