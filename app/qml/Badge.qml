import QtQuick

// The unread marker on a back button: the sum of unread messages, or "!" for a new achievement.
Item {
    property QtObject ui
    visible: game.badgeShown
    width: ui.fontText * 1.3
    height: width
    Image {
        anchors.fill: parent
        source: game.badgeIcon
        fillMode: Image.PreserveAspectFit
    }
    Text {
        anchors.centerIn: parent
        text: game.badgeText
        color: ui.badgeCountColour
        font.pixelSize: ui.fontText * 0.7
        font.bold: true
    }
}
