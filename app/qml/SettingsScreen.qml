import QtQuick
import QtQuick.Controls
import Parlevo

// The settings: the header with the back button and the information button, then the rows the
// screen model lists, each drawn in its kind's colours of the current mode.
Rectangle {
    id: screen
    objectName: "settingsScreen"
    color: Theme.contentColour
    // Each visit starts at the top.
    onVisibleChanged: if (visible) view.contentY = 0
    // Made when first shown: the rows stand in place at once, so the view knows its height.
    Component.onCompleted: rows.forceLayout()


    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.headerHeight
        color: Theme.headerColour

        Item {
            id: backButton
            objectName: "settingsBack"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: Theme.backButtonWidth
            Accessible.role: Accessible.Button
            Accessible.name: "Назад"
            Accessible.onPressAction: Game.stepBack()
            Image {
                id: arrow
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: Theme.backArrow
                height: width
                source: Game.tinted(Theme.backArrowIcon, Theme.backArrowTint)
                fillMode: Image.PreserveAspectFit
                opacity: backTap.pressed ? 0.5 : 1
            }
            Badge {
                anchors { left: arrow.horizontalCenter; bottom: arrow.verticalCenter }
            }
            TapHandler { id: backTap; onTapped: Game.stepBack() }
        }
        Text {
            anchors.centerIn: parent
            text: Game.settings.title
            color: Theme.titleColour
            font.pixelSize: Theme.fontTitle
            font.bold: true
        }
        IconButton {
            objectName: "settingsInfo"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            size: Theme.infoButton
            source: Game.tinted(Theme.infoIcon, Theme.infoTint)
            Accessible.name: "Информация"
            onClicked: Game.settings.openInfo()
        }
    }
    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: Theme.headerLineColour
    }

    Flickable {
        id: view
        objectName: "settingsScroll"
        anchors { left: parent.left; right: parent.right; top: line.bottom; bottom: parent.bottom }
        clip: true
        contentWidth: width
        contentHeight: rows.height
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar { }

        SettingsRows {
            id: rows
            width: view.width
            viewHeight: view.height
        }
    }
}
