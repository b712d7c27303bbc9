import QtQuick

// A screen that comes with a later step: the header with its back button and an empty page.
Rectangle {
    id: screen
    property QtObject ui
    property string title
    color: ui.contentColour
    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: ui.headerHeight
        color: ui.headerColour
        Item {
            id: backButton
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: ui.headerHeight
            Accessible.role: Accessible.Button
            Accessible.name: "Назад"
            Image {
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: ui.headerHeight * 0.45
                height: width
                source: game.tinted(ui.backArrowIcon, ui.backArrowTint)
                fillMode: Image.PreserveAspectFit
            }
            TapHandler { onTapped: game.stepBack() }
        }
        Text {
            anchors.centerIn: parent
            text: screen.title
            color: ui.titleColour
            font.pixelSize: ui.fontTitle
            font.bold: true
        }
    }
    TapHandler { }
}
