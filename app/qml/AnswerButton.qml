import QtQuick

// One answer the story offers; the keys 1 to 9 press them from the top.
Rectangle {
    id: button
    objectName: "answerButton"
    property QtObject ui
    property int number: 1
    readonly property var look: ui.look(model.templateName)
    height: label.implicitHeight + (model.paddingTop + model.paddingBottom) / ui.devicePixelRatio + 12
    color: tap.pressed ? Qt.darker(look.background, 1.1) : look.background
    Accessible.role: Accessible.Button
    Accessible.name: (number <= 9 ? number + ": " : "") + model.text
    Accessible.onPressAction: game.answer(index)

    Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: look.border }
    Text {
        id: label
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 16 }
        text: model.text
        color: look.text
        font.pixelSize: ui.fontText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    TapHandler { id: tap; onTapped: game.answer(index) }
}
