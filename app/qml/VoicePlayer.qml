import QtQuick
import Parlevo

// A voice message: the play control with its progress fill, the time left, the sender in the group.
Rectangle {
    id: player
    required property Bubble entry
    readonly property var look: entry.look
    readonly property string clip: entry.clip
    readonly property real clipSeconds: entry.clipSeconds
    readonly property var control: Game.conversation.voiceState(clip, clipSeconds, Game.conversation.voiceTick)
    width: Math.min(entry.room, Theme.fontText * 12)
    height: column.height + 14
    radius: 14
    color: look.background
    Accessible.role: Accessible.Button
    Accessible.name: entry.accessibleName
    Accessible.onPressAction: Game.conversation.tapVoice(player.clip, player.clipSeconds)

    Column {
        id: column
        x: 12
        y: 7
        width: parent.width - 24
        spacing: 4
        Text {
            visible: player.entry.senderLine !== ""
            text: player.entry.senderLine
            textFormat: Text.StyledText
            font.pixelSize: Theme.fontText * 0.9
        }
        Row {
            spacing: 10
            Item {
                width: Theme.headerHeight * 0.6
                height: width
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: player.look.accent
                    opacity: 0.25
                }
                Rectangle {
                    anchors { left: parent.left; bottom: parent.bottom; right: parent.right }
                    height: parent.height * player.control.fill
                    radius: width / 2
                    color: player.look.accent
                    opacity: 0.35
                }
                Image {
                    anchors.centerIn: parent
                    width: parent.width * 0.7
                    height: width
                    source: Game.resourceUrl(player.control.icon)
                    fillMode: Image.PreserveAspectFit
                }
                TapHandler { onTapped: Game.conversation.tapVoice(player.clip, player.clipSeconds) }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: player.control.remaining !== "" ? player.control.remaining : player.entry.duration
                color: player.look.text
                font.pixelSize: Theme.fontText - 5 / Theme.devicePixelRatio
            }
        }
        Text {
            anchors.right: parent.right
            text: player.entry.time
            color: player.look.secondaryText
            font.pixelSize: Theme.fontTime
        }
    }
}
