import QtQuick
import QtQuick.Controls

// The messenger's home screen: the header with its buttons and the rows of the dialogs.
Rectangle {
    id: screen
    property QtObject ui
    color: ui.contentColour

    function key(event) {
        if (event.key === Qt.Key_Down) { rows.incrementCurrentIndex(); event.accepted = true }
        else if (event.key === Qt.Key_Up) { rows.decrementCurrentIndex(); event.accepted = true }
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (rows.currentIndex >= 0) game.openRow(game.rows.originAt(rows.currentIndex))
            event.accepted = true
        }
    }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: ui.headerHeight
        color: ui.headerColour

        IconButton {
            id: achievementsButton
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            size: ui.listHeaderButton
            source: game.tinted(ui.achievementsIcon, ui.achievementsTint)
            Accessible.name: "Достижения"
            onClicked: game.openAchievements()
            // The new-achievement indicator pulses behind the icon.
            Image {
                z: -1
                anchors.fill: parent
                source: game.resourceUrl("icons/goldCircle")
                opacity: game.starOpacity
                visible: opacity > 0
                fillMode: Image.PreserveAspectFit
            }
        }
        Text {
            anchors.centerIn: parent
            text: "Parlevo"
            color: ui.listTitleColour
            font.pixelSize: ui.fontTitle
            font.bold: true
        }
        IconButton {
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            size: ui.listSettingsButton
            source: game.tinted(ui.settingsIcon, ui.settingsTint)
            Accessible.name: "Настройки"
            onClicked: game.openSettings()
        }
    }
    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: ui.headerLineColour
    }

    ListView {
        id: rows
        anchors { left: parent.left; right: parent.right; top: line.bottom; bottom: parent.bottom }
        clip: true
        model: game.rows
        currentIndex: 0
        // The first row is selected when the list first shows rows.
        onCountChanged: if (currentIndex < 0 && count > 0) currentIndex = 0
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
