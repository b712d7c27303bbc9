import QtQuick
import QtQuick.Controls
import Parlevo

// The typing speed: slower to the left, faster to the right.
Rectangle {
    id: rowItem
    objectName: "settingsRow-slider"
    required property SettingsRow row
    readonly property var look: Theme.look(row ? row.templateName : "")
    color: rowItem.look.background
    Accessible.role: Accessible.Slider
    Accessible.name: "Скорость набора"
    Slider {
        id: slider
        objectName: "settingsSlider"
        anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter
                  verticalCenterOffset: -slowLabel.height / 2 }
        width: Math.min(Theme.sliderWidth, parent.width - 40)
        // Tall enough for the handle, so the labels under it stay clear of it.
        height: Math.max(implicitHeight, Theme.sliderHandle + 4)
        from: Game.settings.speedMin
        to: Game.settings.speedMax
        value: Game.settings.speed
        onMoved: Game.settings.setSpeed(value)
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: Math.max(4, Theme.sliderHandle / 5)
            radius: height / 2
            color: rowItem.look.track
            Rectangle {
                objectName: "settingsSliderFill"
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: height / 2
                color: rowItem.look.accent
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: Theme.sliderHandle
            height: width
            radius: width / 2
            color: slider.pressed ? Qt.darker(rowItem.look.onAccent, 1.1) : rowItem.look.onAccent
            border.color: rowItem.look.accent
            border.width: 2
        }
    }
    // What the two ends mean, under them.
    Text {
        id: slowLabel
        objectName: "settingsSliderSlow"
        anchors { left: slider.left; leftMargin: slider.leftPadding; top: slider.bottom }
        text: "Медленнее"
        color: Theme.hintTextColour
        font.pixelSize: Theme.fontTime
    }
    Text {
        objectName: "settingsSliderFast"
        anchors { right: slider.right; rightMargin: slider.rightPadding; top: slider.bottom }
        text: "Быстрее"
        color: Theme.hintTextColour
        font.pixelSize: Theme.fontTime
    }
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: rowItem.look.separator }
}
