import QtQuick
import Parlevo

// A row in the content colour: a heading, a link, or an empty spacer.
Rectangle {
    id: rowItem
    objectName: "settingsRow-plain"
    required property SettingsRow row
    color: tap.pressed && rowItem.row.action !== 0 ? Qt.darker(Theme.plainRowColour, 1.08) : Theme.plainRowColour
    Accessible.role: rowItem.row && rowItem.row.action !== 0 ? Accessible.Button : Accessible.StaticText
    Accessible.name: rowItem.row ? rowItem.row.caption : ""
    Accessible.onPressAction: Game.settings.tap(rowItem.row.action)
    Text {
        anchors { left: parent.left; leftMargin: 20; right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
        text: rowItem.row ? rowItem.row.caption + (rowItem.row.action !== 0 ? "  ›" : "") : ""
        color: Theme.selectorTextColour
        font.pixelSize: Theme.fontText
        font.bold: rowItem.row && rowItem.row.action === 0
        wrapMode: Text.Wrap
    }
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.plainRowLineColour }
    TapHandler { id: tap; enabled: rowItem.row && rowItem.row.action !== 0; onTapped: Game.settings.tap(rowItem.row.action) }
}
