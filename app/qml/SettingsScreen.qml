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

        BackButton {
            id: backButton
            objectName: "settingsBack"
            // The word beside the arrow only where the centred title keeps its room.
            labelled: (header.width - titleMetrics.advanceWidth) / 2 >= Math.max(labelledWidth, header.width - info.x) + 16
            onTapped: Game.stepBack()
        }
        TextMetrics {
            id: titleMetrics
            font.pixelSize: Theme.fontTitle
            font.bold: true
            text: Game.settings.title
        }
        Text {
            id: title
            objectName: "settingsTitle"
            anchors.centerIn: parent
            width: Math.min(titleMetrics.advanceWidth + 2, header.width - 2 * Math.max(backButton.width, header.width - info.x) - 8)
            horizontalAlignment: Text.AlignHCenter
            text: Game.settings.title
            color: Theme.titleColour
            font.pixelSize: Theme.fontTitle
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(Theme.fontTitle * 0.6)
        }
        IconButton {
            id: info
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

        // The rows keep to the reading column their metrics are computed for.
        SettingsRows {
            id: rows
            objectName: "settingsRows"
            x: (view.width - width) / 2
            width: Math.min(view.width, Theme.readingWidth)
            viewHeight: view.height
        }
    }
}
