import QtQuick
import QtQuick.Controls
import Parlevo

// One action of the front alert: pressing it closes the alert, then runs the action. An action that
// throws something away for good is a filled red button; the others are flat, in the accent colour.
Button {
    id: button
    required property int index
    required property string modelData
    readonly property bool destructive: Game.alerts.destructive[index] === true
    objectName: "alertButton" + index
    text: modelData
    flat: !destructive
    leftPadding: 14
    rightPadding: 14
    Accessible.name: modelData
    contentItem: Label {
        objectName: "alertButtonLabel"
        text: button.text
        color: button.destructive ? Theme.destructiveTextColour : Theme.alertAccentColour
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        objectName: "alertButtonBackground"
        implicitWidth: 64
        implicitHeight: 36
        radius: 6
        visible: button.destructive || button.down
        color: button.destructive ? (button.down ? Qt.darker(Theme.destructiveColour, 1.15) : Theme.destructiveColour)
                                  : Qt.rgba(0.5, 0.5, 0.5, 0.2)
    }
    onClicked: Game.alerts.press(button.index)
}
