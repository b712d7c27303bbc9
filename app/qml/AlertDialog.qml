// The front alert of the game's alert queue: title, message and one button per action. Modal; it
// closes only through its buttons, and the queue decides when it shows.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Dialog {
    id: dialog

    // The AlertQueue to draw.
    property QtObject alerts: null
    // The colour table of the current mode (with background, text and accent colours), or none.
    property QtObject theme: null
    property color backgroundColor: theme && theme.background !== undefined ? theme.background : "#ffffff"
    property color textColor: theme && theme.text !== undefined ? theme.text : "#1b1b1b"
    property color accentColor: theme && theme.accent !== undefined ? theme.accent : "#2f7fd8"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width * 0.85 : 360, 420)
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: alerts !== null && alerts.open
    padding: 20

    Overlay.modal: Rectangle {
        color: "#66000000"
    }

    background: Rectangle {
        color: dialog.backgroundColor
        radius: 8
    }

    header: Label {
        objectName: "alertTitle"
        text: dialog.alerts ? dialog.alerts.title : ""
        visible: text.length > 0
        color: dialog.textColor
        font.bold: true
        font.pixelSize: 18
        wrapMode: Text.Wrap
        padding: 20
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: 16

        Label {
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: dialog.alerts ? dialog.alerts.message : ""
            visible: text.length > 0
            color: dialog.textColor
            wrapMode: Text.Wrap
        }

        Row {
            Layout.alignment: Qt.AlignRight
            Layout.maximumWidth: parent.width
            spacing: 8

            Repeater {
                model: dialog.alerts ? dialog.alerts.labels : []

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
                        color: dialog.accentColor
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                    }
                    onClicked: dialog.alerts.press(index)
                }
            }
        }
    }
}
