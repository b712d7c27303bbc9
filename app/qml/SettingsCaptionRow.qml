import QtQuick
import Parlevo

Rectangle {
    id: rowItem
    objectName: "settingsRow-caption"
    required property SettingsRow row
    color: Theme.captionColour
    Text {
        anchors { left: parent.left; leftMargin: 20; right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
        text: rowItem.row ? rowItem.row.caption : ""
        color: Theme.captionTextColour
        font.pixelSize: Theme.fontText
        wrapMode: Text.Wrap
    }
}
