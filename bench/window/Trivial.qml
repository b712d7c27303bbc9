import QtQuick
import QtQuick.Controls

// The floor of a Qt Quick Controls window: one label, nothing else.
ApplicationWindow {
    width: 432
    height: 768
    visible: true
    title: "Trivial"
    Label {
        anchors.centerIn: parent
        text: "Привет"
    }
}
