import QtQuick
import Parlevo

// One row of the dialog list, in the look its template names.
Rectangle {
    id: row
    objectName: "dialogRow"
    required property int origin
    required property string templateName
    required property string avatar
    required property string name
    required property string preview
    required property string time
    required property bool unread
    required property string accessibleName
    property bool selected: false
    readonly property var look: Theme.look(templateName)
    // A long name wraps: the row grows rather than cut it.
    height: Math.max(Theme.rowHeight, texts.implicitHeight + 16)
    color: selected ? Qt.darker(look.background, 1.08) : look.background
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: Game.list.openRow(row.origin)

    Item {
        id: avatarHolder
        width: Theme.avatar + 15 / Theme.devicePixelRatio
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        RoundPicture {
            anchors.centerIn: parent
            size: Theme.avatar * 0.8
            source: row.avatar
        }
    }
    Column {
        id: texts
        anchors { left: avatarHolder.right; right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        spacing: 4
        Item {
            width: parent.width
            height: nameText.height
            Text {
                id: nameText
                anchors.left: parent.left
                width: parent.width - timeText.width - 8
                text: row.name
                color: row.look.text
                font.pixelSize: Theme.fontText + 2 / Theme.devicePixelRatio
                font.bold: row.unread
                wrapMode: Text.Wrap
            }
            Text {
                id: timeText
                anchors { right: parent.right; baseline: nameText.baseline }
                text: row.time
                color: row.unread ? row.look.accent : row.look.secondaryText
                font.pixelSize: Theme.fontTime
            }
        }
        Item {
            width: parent.width
            height: previewText.height
            Text {
                id: previewText
                // A preview: the one text of the list that may end in an ellipsis.
                readonly property bool elidesByDesign: true
                width: parent.width - (row.unread ? dot.width + 8 : 0)
                text: row.preview
                textFormat: Text.StyledText
                color: row.look.secondaryText
                font.pixelSize: Theme.fontText * 0.9
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
            }
            Rectangle {
                id: dot
                visible: row.unread
                anchors { right: parent.right; verticalCenter: previewText.verticalCenter }
                width: Theme.fontText * 0.6
                height: width
                radius: width / 2
                color: row.look.accent
            }
        }
    }
    Rectangle {
        visible: row.look.separator.a > 0
        anchors { left: avatarHolder.right; right: parent.right; bottom: parent.bottom }
        height: 1
        color: row.look.separator
    }
    TapHandler { onTapped: Game.list.openRow(row.origin) }
}
