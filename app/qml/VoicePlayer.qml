import QtQuick

// A voice message: the play control with its progress fill, the time left, the sender in the group.
Rectangle {
    id: player
    property QtObject ui
    property var look
    property real room: 300
    readonly property var state: game.voiceState(model.clip, model.clipSeconds, game.voiceTick)
    width: Math.min(room, ui.fontText * 12)
    height: column.height + 14
    radius: 14
    color: look.background
    Accessible.role: Accessible.Button
    Accessible.name: model.accessibleName
    Accessible.onPressAction: game.tapVoice(model.clip, model.clipSeconds)

    Column {
        id: column
        x: 12
        y: 7
        width: parent.width - 24
        spacing: 4
        Text {
            visible: model.senderLine !== ""
            text: model.senderLine
            textFormat: Text.StyledText
            font.pixelSize: ui.fontText * 0.9
        }
        Row {
            spacing: 10
            Item {
                width: ui.headerHeight * 0.6
                height: width
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: look.accent
                    opacity: 0.25
                }
                Rectangle {
                    anchors { left: parent.left; bottom: parent.bottom; right: parent.right }
                    height: parent.height * player.state.fill
                    radius: width / 2
                    color: look.accent
                    opacity: 0.35
                }
                Image {
                    anchors.centerIn: parent
                    width: parent.width * 0.7
                    height: width
                    source: game.resourceUrl(player.state.icon)
                    fillMode: Image.PreserveAspectFit
                }
                TapHandler { onTapped: game.tapVoice(model.clip, model.clipSeconds) }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: player.state.remaining !== "" ? player.state.remaining : model.duration
                color: look.text
                font.pixelSize: ui.fontText - 5 / ui.devicePixelRatio
            }
        }
        Text {
            anchors.right: parent.right
            text: model.time
            color: look.secondaryText
            font.pixelSize: ui.fontTime
        }
    }
}
