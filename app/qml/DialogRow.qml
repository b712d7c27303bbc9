import QtQuick

// One row of the dialog list, in the look its template names.
Rectangle {
    id: row
    objectName: "dialogRow"
    property QtObject ui
    property bool selected: false
    readonly property int origin: model.origin
    readonly property var look: ui.look(model.templateName)
    height: ui.rowHeight
    color: selected ? Qt.darker(look.background, 1.08) : look.background
    Accessible.role: Accessible.Button
    Accessible.name: model.accessibleName
    Accessible.onPressAction: game.openRow(model.origin)

    Item {
        id: avatarHolder
        width: ui.avatar + 15 / ui.devicePixelRatio
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        RoundPicture {
            anchors.centerIn: parent
            size: ui.avatar * 0.8
            source: model.avatar
        }
    }
    Column {
        anchors { left: avatarHolder.right; right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        spacing: 4
        Item {
            width: parent.width
            height: nameText.height
            Text {
                id: nameText
                anchors.left: parent.left
                width: parent.width - timeText.width - 8
                text: model.name
                color: look.text
                font.pixelSize: ui.fontText + 2 / ui.devicePixelRatio
                font.bold: model.unread
                elide: Text.ElideRight
            }
            Text {
                id: timeText
                anchors { right: parent.right; baseline: nameText.baseline }
                text: model.time
                color: model.unread ? look.accent : look.secondaryText
                font.pixelSize: ui.fontTime
            }
        }
        Item {
            width: parent.width
            height: previewText.height
            Text {
                id: previewText
                width: parent.width - (model.unread ? dot.width + 8 : 0)
                text: model.preview
                textFormat: Text.StyledText
                color: look.secondaryText
                font.pixelSize: ui.fontText * 0.9
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
            }
            Rectangle {
                id: dot
                visible: model.unread
                anchors { right: parent.right; verticalCenter: previewText.verticalCenter }
                width: ui.fontText * 0.6
                height: width
                radius: width / 2
                color: look.accent
            }
        }
    }
    Rectangle {
        visible: look.separator.a > 0
        anchors { left: avatarHolder.right; right: parent.right; bottom: parent.bottom }
        height: 1
        color: look.separator
    }
    TapHandler { onTapped: game.openRow(model.origin) }
}
