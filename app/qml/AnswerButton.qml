import QtQuick
import Parlevo

// One answer the story offers; the keys 1 to 9 press them from the top.
Rectangle {
    id: button
    objectName: "answerButton"
    required property int index
    required property string text
    required property string templateName
    required property int paddingTop
    required property int paddingBottom
    readonly property int number: index + 1
    readonly property var look: Theme.look(templateName)
    height: label.implicitHeight + (paddingTop + paddingBottom) / Theme.devicePixelRatio + 12
    color: tap.pressed ? Qt.darker(look.background, 1.1) : look.background
    Accessible.role: Accessible.Button
    Accessible.name: (number <= 9 ? number + ": " : "") + text
    Accessible.onPressAction: Game.conversation.answer(button.index)

    Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: button.look.border }
    Text {
        id: label
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 16 }
        text: button.text
        color: button.look.text
        font.pixelSize: Theme.fontText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    TapHandler { id: tap; onTapped: Game.conversation.answer(button.index) }
}
