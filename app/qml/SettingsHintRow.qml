import QtQuick
import Parlevo

// Dimmed text with an icon.
Rectangle {
    id: rowItem
    objectName: "settingsRow-hint"
    required property SettingsRow row
    color: Theme.plainRowColour
    Text {
        anchors { left: parent.left; leftMargin: 20; right: hintIcon.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
        text: rowItem.row ? rowItem.row.caption : ""
        color: Theme.hintTextColour
        font.pixelSize: Theme.fontHint
        wrapMode: Text.Wrap
    }
    Image {
        id: hintIcon
        anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
        width: Theme.hintIcon * 0.6
        height: width
        source: Game.tinted(Theme.infoIcon, Theme.infoTint)
        fillMode: Image.PreserveAspectFit
    }
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.plainRowLineColour }
}
