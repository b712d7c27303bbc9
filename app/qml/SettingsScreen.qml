import QtQuick
import QtQuick.Controls

// The settings: the header with the back button and the information button, then the rows the
// screen model lists, each drawn in its kind's colours of the current mode.
Rectangle {
    id: screen
    objectName: "settingsScreen"
    property QtObject ui
    color: ui.contentColour
    // Each visit starts at the top.
    onVisibleChanged: if (visible) view.contentY = 0

    // Row heights by kind; the filler takes what the others leave of the view.
    function rowHeight(kind, caption) {
        if (kind === "hint" || kind === "slider") return ui.hintRowHeight
        if (kind === "filler") return 0
        // An empty spacer (where the developer jump stands when the game is started with it) is a
        // thin gap between the two selectors, not a blank row.
        if (kind === "plain" && caption === "") return ui.settingsRowHeight / 4
        return ui.settingsRowHeight
    }
    readonly property real fixedRowsHeight: {
        var sum = 0
        var rows = settingsScreen.rows
        for (var i = 0; i < rows.length; ++i) sum += rowHeight(rows[i].kind, rows[i].caption)
        return sum
    }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: ui.headerHeight
        color: ui.headerColour

        Item {
            id: backButton
            objectName: "settingsBack"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: ui.backButtonWidth
            Accessible.role: Accessible.Button
            Accessible.name: "Назад"
            Accessible.onPressAction: game.stepBack()
            Image {
                id: arrow
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: ui.backArrow
                height: width
                source: game.tinted(ui.backArrowIcon, ui.backArrowTint)
                fillMode: Image.PreserveAspectFit
                opacity: backTap.pressed ? 0.5 : 1
            }
            Badge {
                anchors { left: arrow.horizontalCenter; bottom: arrow.verticalCenter }
                ui: screen.ui
            }
            TapHandler { id: backTap; onTapped: game.stepBack() }
        }
        Text {
            anchors.centerIn: parent
            text: settingsScreen.title
            color: ui.titleColour
            font.pixelSize: ui.fontTitle
            font.bold: true
        }
        IconButton {
            objectName: "settingsInfo"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            size: ui.infoButton
            source: game.tinted(ui.infoIcon, ui.infoTint)
            Accessible.name: "Информация"
            onClicked: settingsScreen.openInfo()
        }
    }
    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: ui.headerLineColour
    }

    Flickable {
        id: view
        objectName: "settingsScroll"
        anchors { left: parent.left; right: parent.right; top: line.bottom; bottom: parent.bottom }
        clip: true
        contentWidth: width
        contentHeight: rows.height
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: rows
            width: view.width
            Repeater {
                model: settingsScreen.rows
                delegate: Loader {
                    id: holder
                    required property var modelData
                    width: rows.width
                    height: modelData.kind === "filler" ? Math.max(0, view.height - screen.fixedRowsHeight)
                                                        : screen.rowHeight(modelData.kind, modelData.caption)
                    sourceComponent: {
                        switch (modelData.kind) {
                        case "switch": return switchRow
                        case "hint": return hintRow
                        case "caption": return captionRow
                        case "slider": return sliderRow
                        case "mode": return selectorRow
                        case "font": return selectorRow
                        case "filler": return fillerRow
                        case "button": return buttonRow
                        default: return plainRow
                        }
                    }
                    onLoaded: item.row = modelData
                }
            }
        }
    }

    // A row in the content colour: a heading, a link, or an empty spacer.
    Component {
        id: plainRow
        Rectangle {
            objectName: "settingsRow-plain"
            property var row
            color: tap.pressed && row.action !== 0 ? Qt.darker(ui.plainRowColour, 1.08) : ui.plainRowColour
            Accessible.role: row && row.action !== 0 ? Accessible.Button : Accessible.StaticText
            Accessible.name: row ? row.caption : ""
            Accessible.onPressAction: settingsScreen.tap(row.action)
            Text {
                anchors { left: parent.left; leftMargin: 20; right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                text: row ? row.caption + (row.action !== 0 ? "  ›" : "") : ""
                color: ui.selectorTextColour
                font.pixelSize: ui.fontText
                font.bold: row && row.action === 0
                elide: Text.ElideRight
            }
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: ui.plainRowLineColour }
            TapHandler { id: tap; enabled: row && row.action !== 0; onTapped: settingsScreen.tap(row.action) }
        }
    }

    // A label and a two-state switch, in the look of the template it was made from.
    Component {
        id: switchRow
        Rectangle {
            id: switchItem
            objectName: "settingsRow-switch"
            property var row
            readonly property var look: ui.look(row ? row.template : "")
            color: look.background
            Accessible.role: Accessible.CheckBox
            Accessible.name: row ? row.caption : ""
            Accessible.checkable: true
            Accessible.checked: row ? row.on : false
            Accessible.onToggleAction: settingsScreen.setSwitch(row.action, !row.on)
            Accessible.onPressAction: settingsScreen.setSwitch(row.action, !row.on)
            Text {
                anchors { left: parent.left; leftMargin: 20; right: control.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                text: row ? row.caption : ""
                color: look.text
                font.pixelSize: ui.fontText
                elide: Text.ElideRight
            }
            Rectangle {
                id: control
                objectName: "settingsSwitch"
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                width: ui.switchWidth
                height: ui.switchHeight
                radius: height / 2
                color: row ? row.switchColour : "transparent"
                border.color: look.border
                border.width: look.border.a > 0 ? 1.5 : 0
                Rectangle {
                    objectName: "settingsKnob"
                    width: Math.min(ui.switchKnob, control.height - 4)
                    height: width
                    radius: width / 2
                    anchors.verticalCenter: parent.verticalCenter
                    x: row && row.on ? control.width - width - 2 : 2
                    color: look.onAccent
                    border.color: Qt.darker(look.onAccent, 1.25)
                    border.width: 0.5
                }
            }
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: look.separator }
            TapHandler { onTapped: settingsScreen.setSwitch(row.action, !row.on) }
        }
    }

    // Dimmed text with an icon.
    Component {
        id: hintRow
        Rectangle {
            objectName: "settingsRow-hint"
            property var row
            color: ui.plainRowColour
            Text {
                anchors { left: parent.left; leftMargin: 20; right: hintIcon.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                text: row ? row.caption : ""
                color: ui.hintTextColour
                font.pixelSize: ui.fontHint
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Image {
                id: hintIcon
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                width: ui.hintIcon * 0.6
                height: width
                source: game.tinted(ui.infoIcon, ui.infoTint)
                fillMode: Image.PreserveAspectFit
            }
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: ui.plainRowLineColour }
        }
    }

    Component {
        id: captionRow
        Rectangle {
            objectName: "settingsRow-caption"
            property var row
            color: ui.captionColour
            Text {
                anchors { left: parent.left; leftMargin: 20; right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                text: row ? row.caption : ""
                color: ui.captionTextColour
                font.pixelSize: ui.fontText
                elide: Text.ElideRight
            }
        }
    }

    // The typing speed: slower to the left, faster to the right.
    Component {
        id: sliderRow
        Rectangle {
            objectName: "settingsRow-slider"
            property var row
            readonly property var look: ui.look(row ? row.template : "")
            color: look.background
            Accessible.role: Accessible.Slider
            Accessible.name: "Скорость набора"
            Slider {
                id: slider
                objectName: "settingsSlider"
                anchors.centerIn: parent
                width: Math.min(ui.sliderWidth, parent.width - 40)
                from: settingsScreen.speedMin
                to: settingsScreen.speedMax
                value: settingsScreen.speed
                onMoved: settingsScreen.setSpeed(value)
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: Math.max(4, ui.sliderHandle / 5)
                    radius: height / 2
                    color: look.track
                    Rectangle {
                        objectName: "settingsSliderFill"
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: height / 2
                        color: look.accent
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: ui.sliderHandle
                    height: width
                    radius: width / 2
                    color: slider.pressed ? Qt.darker(look.onAccent, 1.1) : look.onAccent
                    border.color: look.accent
                    border.width: 2
                }
            }
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: look.separator }
        }
    }

    // Caption, left arrow, value, right arrow: the colour mode or the font size.
    Component {
        id: selectorRow
        Rectangle {
            id: selector
            property var row
            readonly property bool isMode: row ? row.kind === "mode" : true
            objectName: isMode ? "settingsRow-mode" : "settingsRow-font"
            color: ui.selectorColour
            Text {
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                width: selector.isMode ? left.x - 28 : Math.min(ui.fontCaptionWidth, left.x - 28)
                text: row ? row.caption : ""
                color: ui.selectorTextColour
                font.pixelSize: ui.fontText
                elide: Text.ElideRight
            }
            IconButton {
                id: left
                objectName: selector.isMode ? "modeLeft" : "fontLeft"
                x: selector.isMode ? ui.modeLeftArrowX : ui.fontLeftArrowX
                anchors.verticalCenter: parent.verticalCenter
                size: Math.min(ui.selectorArrow, selector.height - 8)
                source: game.resourceUrl(ui.selectorLeftArrow)
                enabled: row ? row.leftEnabled : false
                opacity: enabled ? 1 : 0.25
                Accessible.name: selector.isMode ? "Предыдущее оформление" : "Меньше"
                onClicked: selector.isMode ? settingsScreen.modeLeft() : settingsScreen.fontLeft()
            }
            Text {
                objectName: selector.isMode ? "modeValue" : "fontValue"
                x: selector.isMode ? ui.modeValueX : ui.fontValueX
                width: selector.isMode ? ui.modeValueWidth : ui.fontValueWidth
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                text: row ? row.value : ""
                color: ui.selectorTextColour
                font.pixelSize: ui.fontText
                elide: Text.ElideRight
            }
            IconButton {
                objectName: selector.isMode ? "modeRight" : "fontRight"
                x: selector.isMode ? ui.modeRightArrowX : ui.fontRightArrowX
                anchors.verticalCenter: parent.verticalCenter
                size: Math.min(ui.selectorArrow, selector.height - 8)
                source: game.resourceUrl(ui.selectorRightArrow)
                enabled: row ? row.rightEnabled : false
                opacity: enabled ? 1 : 0.25
                Accessible.name: selector.isMode ? "Следующее оформление" : "Больше"
                onClicked: selector.isMode ? settingsScreen.modeRight() : settingsScreen.fontRight()
            }
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: ui.selectorLineColour }
        }
    }

    Component {
        id: fillerRow
        Rectangle {
            objectName: "settingsRow-filler"
            property var row
            color: ui.fillerColour
        }
    }

    // The row in the accent colour: the restart of the story.
    Component {
        id: buttonRow
        Rectangle {
            objectName: "settingsRow-button"
            property var row
            color: tap.pressed ? Qt.darker(ui.buttonRowColour, 1.1) : ui.buttonRowColour
            Accessible.role: Accessible.Button
            Accessible.name: row ? row.caption : ""
            Accessible.onPressAction: settingsScreen.tap(row.action)
            Text {
                anchors.centerIn: parent
                text: row ? row.caption : ""
                color: ui.buttonRowTextColour
                font.pixelSize: ui.fontText
                font.bold: true
            }
            TapHandler { id: tap; onTapped: settingsScreen.tap(row.action) }
        }
    }
}
