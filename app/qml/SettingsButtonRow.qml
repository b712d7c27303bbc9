import QtQuick
import Parlevo

// The row in the accent colour: the restart of the story.
Rectangle {
    id: rowItem
    objectName: "settingsRow-button"
    required property SettingsRow row
    color: tap.pressed ? Qt.darker(Theme.buttonRowColour, 1.1) : Theme.buttonRowColour
    Accessible.role: Accessible.Button
    Accessible.name: rowItem.row ? rowItem.row.caption : ""
    Accessible.onPressAction: Game.settings.tap(rowItem.row.action)
    Text {
        anchors.centerIn: parent
        text: rowItem.row ? rowItem.row.caption : ""
        color: Theme.buttonRowTextColour
        font.pixelSize: Theme.fontText
        font.bold: true
    }
    TapHandler { id: tap; onTapped: Game.settings.tap(rowItem.row.action) }
}
