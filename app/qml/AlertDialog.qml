// The front alert of the game's alert queue: title, message and one button per action. Modal; it
// closes through its buttons or the back key, and the queue decides when it shows. Drawn in the colours of the
// mode: the content and title colours, the switch's accent for the buttons.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlevo

Dialog {
    id: dialog

    readonly property AlertQueue alerts: Game.alerts

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width * 0.85 : 360, 420)
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: alerts !== null && alerts.open
    padding: 20

    // The alert holds the keys while it is open: the back key closes it, and only it, as if declined.
    Shortcut {
        sequences: ["Esc", "Back"]
        enabled: dialog.visible
        onActivated: dialog.alerts.dismiss()
    }

    Overlay.modal: Rectangle {
        color: Theme.dimColour
    }

    background: Rectangle {
        color: Theme.alertColour
        radius: 8
    }

    header: Label {
        objectName: "alertTitle"
        text: dialog.alerts ? dialog.alerts.title : ""
        visible: text.length > 0
        color: Theme.alertTextColour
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
            color: Theme.alertTextColour
            wrapMode: Text.Wrap
        }

        Row {
            Layout.alignment: Qt.AlignRight
            Layout.maximumWidth: parent.width
            spacing: 8

            Repeater {
                model: dialog.alerts ? dialog.alerts.labels : []

                AlertButton { }
            }
        }
    }
}
