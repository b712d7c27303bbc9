import QtQuick
import Parlevo

// The back control of a screen's header: the arrow with the unread badge and, where the header
// leaves it room beside the centred title, the word "Назад".
Item {
    id: back
    // Whether the word fits; the header decides, from its title's room.
    property bool labelled: true
    // The word's width when shown, for the header to weigh its title against.
    readonly property real labelledWidth: label.x + label.implicitWidth + 8
    readonly property real arrowWidth: arrow.x + arrow.width + (badge.visible ? Math.max(0, badge.x + badge.width - arrow.x - arrow.width) : 0) + 8
    signal tapped()
    anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
    width: labelled ? labelledWidth : arrowWidth
    Accessible.role: Accessible.Button
    Accessible.name: "Назад"
    Accessible.onPressAction: back.tapped()
    Image {
        id: arrow
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        width: Theme.backArrow
        height: width
        source: Game.tinted(Theme.backArrowIcon, Theme.backArrowTint)
        fillMode: Image.PreserveAspectFit
        opacity: tap.pressed ? 0.5 : 1
    }
    Badge {
        id: badge
        anchors { left: arrow.horizontalCenter; bottom: arrow.verticalCenter }
    }
    Text {
        id: label
        objectName: "backLabel"
        // Clear of the badge that stands over the arrow's right half.
        anchors { left: arrow.right; leftMargin: Theme.backSpacing + (badge.visible ? Math.max(0, badge.x + badge.width - arrow.x - arrow.width) : 0)
                  verticalCenter: parent.verticalCenter }
        visible: back.labelled
        text: "Назад"
        color: Theme.backLabelColour
        font.pixelSize: Theme.fontLabel
        opacity: tap.pressed ? 0.5 : 1
    }
    TapHandler { id: tap; onTapped: back.tapped() }
}
