import QtQuick
import QtQuick.Controls
import Parlevo

// The messenger's home screen: the header with its buttons and the rows of the dialogs.
Rectangle {
    id: screen
    color: Theme.contentColour

    function key(event: KeyEvent) {
        if (event.key === Qt.Key_Down) { rows.incrementCurrentIndex(); event.accepted = true }
        else if (event.key === Qt.Key_Up) { rows.decrementCurrentIndex(); event.accepted = true }
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (rows.currentIndex >= 0) Game.list.openRow(Game.list.originAt(rows.currentIndex))
            event.accepted = true
        }
    }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.headerHeight
        color: Theme.headerColour

        IconButton {
            id: achievementsButton
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            size: Theme.listHeaderButton
            source: Game.tinted(Theme.achievementsIcon, Theme.achievementsTint)
            Accessible.name: "Достижения"
            onClicked: Game.list.openAchievements()
            // The new-achievement indicator pulses behind the icon.
            Image {
                objectName: "achievementGlow"
                z: -1
                anchors.fill: parent
                source: Game.resourceUrl("icons/goldCircle")
                // Held while the list is out of sight: a change there would still draw the window.
                opacity: screen.visible ? Game.badge.starOpacity : 1
                visible: Game.badge.starOpacity > 0
                fillMode: Image.PreserveAspectFit
            }
        }
        Text {
            anchors.centerIn: parent
            text: "Parlevo"
            color: Theme.listTitleColour
            font.pixelSize: Theme.fontTitle
            font.bold: true
        }
        IconButton {
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            size: Theme.listSettingsButton
            source: Game.tinted(Theme.settingsIcon, Theme.settingsTint)
            Accessible.name: "Настройки"
            onClicked: Game.list.openSettings()
        }
    }
    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: Theme.headerLineColour
    }

    ListView {
        id: rows
        anchors { left: parent.left; right: parent.right; top: line.bottom; bottom: parent.bottom }
        clip: true
        model: Game.list
        currentIndex: 0
        // The first row is selected when the list first shows rows.
        onCountChanged: if (currentIndex < 0 && count > 0) currentIndex = 0
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar { }
        delegate: DialogRow {
            width: ListView.view.width
            selected: ListView.isCurrentItem
        }
    }
}
