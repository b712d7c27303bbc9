import QtQuick
import Parlevo

// A date between the history's entries.
Rectangle {
    id: label
    required property Bubble entry
    width: dateText.implicitWidth + 24
    height: dateText.implicitHeight + 8
    radius: height / 2
    color: label.entry.look.background
    Text {
        id: dateText
        anchors.centerIn: parent
        text: label.entry.text
        color: label.entry.look.text
        font.pixelSize: Theme.fontText * 0.8
    }
}
