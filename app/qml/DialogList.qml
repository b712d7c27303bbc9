import QtQuick
import QtQuick.Controls

// The messenger's home screen: the header with its buttons and the rows of the dialogs.
Rectangle {
    id: screen
    property QtObject ui
    color: ui.content

    function key(event) {
        if (event.key === Qt.Key_Down) { rows.incrementCurrentIndex(); event.accepted = true }
        else if (event.key === Qt.Key_Up) { rows.decrementCurrentIndex(); event.accepted = true }
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (rows.currentItem) game.openRow(rows.currentItem.origin)
            event.accepted = true
        }
    }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: ui.headerHeight
        color: ui.header

        IconButton {
            id: achievementsButton
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            size: ui.headerHeight * 0.55
            icon: ui.mode === 0 ? "achive" : "achiveWhite"
            tint: ui.headerIcon
            Accessible.name: "Достижения"
            onClicked: game.openAchievements()
            Image {
                anchors.fill: parent
                source: ui.resource("icons/goldCircle")
                opacity: game.starOpacity
                visible: opacity > 0
                fillMode: Image.PreserveAspectFit
            }
        }
        Text {
            anchors.centerIn: parent
            text: "Parlevo"
            color: ui.title
            font.pixelSize: ui.fontTitle
            font.bold: true
        }
        IconButton {
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            size: ui.headerHeight * 0.5
            icon: ui.mode === 0 ? "settingsIcon" : "settingsIconWhite"
            tint: ui.headerIcon
            Accessible.name: "Настройки"
            onClicked: game.openSettings()
        }
    }
    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: ui.line
    }

    ListView {
        id: rows
        anchors { left: parent.left; right: parent.right; top: line.bottom; bottom: parent.bottom }
        clip: true
        model: game.rows
        currentIndex: 0
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar { }
        delegate: DialogRow {
            width: rows.width
            ui: screen.ui
            selected: ListView.isCurrentItem
        }
    }
}
