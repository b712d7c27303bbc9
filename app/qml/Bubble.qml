import QtQuick
import Parlevo

// One entry of the history, drawn by its kind: a date label, a text, link or news bubble, a
// picture or a voice message, ordinary or in the group chat (with the sender's avatar).
Item {
    id: entry
    required property int index
    required property string kind
    required property string templateName
    required property string text
    required property string time
    required property real bubbleWidth
    required property string picture
    required property real pictureWidth
    required property real pictureHeight
    required property bool opensViewer
    required property string readMore
    required property string clip
    required property string duration
    required property real clipSeconds
    required property string sender
    required property string avatar
    required property string senderLine
    required property string accessibleName
    property real margin: 10
    // How wide the entry's body may be.
    readonly property real room: width - 2 * margin - (group ? groupAvatar.width + 8 : 0)
    readonly property var look: Theme.look(templateName)
    readonly property bool group: kind.indexOf("group") === 0
    readonly property bool mine: kind === "sent"
    height: body.height
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

    RoundPicture {
        id: groupAvatar
        visible: entry.group
        anchors { left: parent.left; leftMargin: entry.margin; bottom: body.bottom }
        size: entry.group ? Theme.groupAvatar : 0
        source: entry.avatar
        ringed: Theme.modeName !== "Classic"
        Accessible.role: Accessible.Button
        Accessible.name: "Фото: " + entry.sender
        TapHandler { onTapped: Game.conversation.tapAvatar(entry.index) }
    }

    // The body of the entry's kind, made from its own file with this entry to draw.
    Loader {
        id: body
        objectName: "body-" + entry.kind
        x: entry.kind === "date" ? (entry.width - width) / 2
           : entry.mine ? entry.width - width - entry.margin
           : entry.group ? groupAvatar.x + groupAvatar.width + 8 : entry.margin
        readonly property string file: {
            switch (entry.kind) {
            case "date": return "DateLabel.qml"
            case "image": case "groupImage": return "PictureBubble.qml"
            case "voice": case "groupVoice": return "VoicePlayer.qml"
            case "news": return "NewsBubble.qml"
            default: return "TextBubble.qml"
            }
        }
        onFileChanged: setSource(file, { entry: entry })
        Component.onCompleted: setSource(file, { entry: entry })
    }
}
