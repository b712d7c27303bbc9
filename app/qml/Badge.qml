import QtQuick
import Parlevo

// The unread marker on a back button: the sum of unread messages, or "!" for a new achievement.
Item {
    visible: Game.badge.shown
    width: Theme.fontText * 1.3
    height: width
    Image {
        anchors.fill: parent
        source: Game.badge.icon
        fillMode: Image.PreserveAspectFit
    }
    Text {
        anchors.centerIn: parent
        text: Game.badge.text
        color: Theme.badgeCountColour
        font.pixelSize: Theme.fontText * 0.7
        font.bold: true
    }
}
