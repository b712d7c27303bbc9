import QtQuick
import Parlevo

// A label and a two-state switch, in the look of the template it was made from.
Rectangle {
    id: switchItem
    objectName: "settingsRow-switch"
    required property SettingsRow row
    readonly property var look: Theme.look(row ? row.templateName : "")
    color: switchItem.look.background
    Accessible.role: Accessible.CheckBox
    Accessible.name: switchItem.row ? switchItem.row.caption : ""
    Accessible.checkable: true
    Accessible.checked: switchItem.row ? switchItem.row.isOn : false
    Accessible.onToggleAction: Game.settings.setSwitch(switchItem.row.action, !switchItem.row.isOn)
    Accessible.onPressAction: Game.settings.setSwitch(switchItem.row.action, !switchItem.row.isOn)
    Text {
        anchors { left: parent.left; leftMargin: 20; right: control.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
        text: switchItem.row ? switchItem.row.caption : ""
        color: switchItem.look.text
        font.pixelSize: Theme.fontText
        wrapMode: Text.Wrap
    }
    Rectangle {
        id: control
        objectName: "settingsSwitch"
        anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
        width: Theme.switchWidth
        height: Theme.switchHeight
        radius: height / 2
        color: switchItem.row ? switchItem.row.switchColour : "transparent"
        border.color: switchItem.look.border
        border.width: switchItem.look.border.a > 0 ? 1.5 : 0
        Rectangle {
            objectName: "settingsKnob"
            width: Math.min(Theme.switchKnob, control.height - 4)
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: switchItem.row && switchItem.row.isOn ? control.width - width - 2 : 2
            color: switchItem.look.onAccent
            border.color: Qt.darker(switchItem.look.onAccent, 1.25)
            border.width: 0.5
        }
    }
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: switchItem.look.separator }
    TapHandler { onTapped: Game.settings.setSwitch(switchItem.row.action, !switchItem.row.isOn) }
}
