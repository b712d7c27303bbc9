import QtQuick
import QtQuick.Controls
import Parlevo

// One action of the front alert: pressing it closes the alert, then runs the action.
Button {
    id: button
    required property int index
    required property string modelData
    objectName: "alertButton" + index
    text: modelData
    flat: true
    Accessible.name: modelData
    contentItem: Label {
        text: button.text
        color: Theme.alertAccentColour
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
    }
    onClicked: Game.alerts.press(button.index)
}
