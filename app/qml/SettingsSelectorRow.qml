import QtQuick
import Parlevo

// Caption, left arrow, value, right arrow: the colour mode or the font size.
Rectangle {
    id: selector
    required property SettingsRow row
    readonly property bool isMode: selector.row ? selector.row.kind === "mode" : true
    objectName: isMode ? "settingsRow-mode" : "settingsRow-font"
    color: Theme.selectorColour
    Text {
        anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
        width: selector.isMode ? left.x - 28 : Math.min(Theme.fontCaptionWidth, left.x - 28)
        text: selector.row ? selector.row.caption : ""
        color: Theme.selectorTextColour
        font.pixelSize: Theme.fontText
        elide: Text.ElideRight
    }
    IconButton {
        id: left
        objectName: selector.isMode ? "modeLeft" : "fontLeft"
        x: selector.isMode ? Theme.modeLeftArrowX : Theme.fontLeftArrowX
        anchors.verticalCenter: parent.verticalCenter
        size: Math.min(Theme.selectorArrow, selector.height - 8)
        source: Game.resourceUrl(Theme.selectorLeftArrow)
        enabled: selector.row ? selector.row.leftEnabled : false
        opacity: enabled ? 1 : 0.25
        Accessible.name: selector.isMode ? "Предыдущее оформление" : "Меньше"
        onClicked: selector.isMode ? Game.settings.modeLeft() : Game.settings.fontLeft()
    }
    Text {
        objectName: selector.isMode ? "modeValue" : "fontValue"
        x: selector.isMode ? Theme.modeValueX : Theme.fontValueX
        width: selector.isMode ? Theme.modeValueWidth : Theme.fontValueWidth
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: selector.row ? selector.row.value : ""
        color: Theme.selectorTextColour
        font.pixelSize: Theme.fontText
        elide: Text.ElideRight
    }
    IconButton {
        objectName: selector.isMode ? "modeRight" : "fontRight"
        x: selector.isMode ? Theme.modeRightArrowX : Theme.fontRightArrowX
        anchors.verticalCenter: parent.verticalCenter
        size: Math.min(Theme.selectorArrow, selector.height - 8)
        source: Game.resourceUrl(Theme.selectorRightArrow)
        enabled: selector.row ? selector.row.rightEnabled : false
        opacity: enabled ? 1 : 0.25
        Accessible.name: selector.isMode ? "Следующее оформление" : "Больше"
        onClicked: selector.isMode ? Game.settings.modeRight() : Game.settings.fontRight()
    }
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.selectorLineColour }
}
