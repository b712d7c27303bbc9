import QtQuick
import QtQuick.Controls

// One dialog: the header with the partner, the history as bubbles, the answer buttons.
Rectangle {
    id: screen
    property QtObject ui
    property bool shown: false
    color: ui.contentColour
    x: shown ? 0 : width
    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    function key(event) {
        if (event.key >= Qt.Key_1 && event.key <= Qt.Key_9) {
            game.answer(event.key - Qt.Key_1); event.accepted = true
        } else if (event.key === Qt.Key_PageUp) {
            game.loadOlder(); event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            history.flick(0, 800); event.accepted = true
        } else if (event.key === Qt.Key_Down) {
            history.flick(0, -800); event.accepted = true
        }
    }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: ui.headerHeight
        color: ui.headerColour

        Item {
            id: backButton
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: ui.headerHeight * 0.9
            Accessible.role: Accessible.Button
            Accessible.name: "Назад"
            Accessible.onPressAction: game.back()
            Image {
                id: arrow
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: ui.headerHeight * 0.45
                height: width
                source: game.tinted(ui.backArrowIcon, ui.backArrowTint)
                fillMode: Image.PreserveAspectFit
                opacity: backTap.pressed ? 0.5 : 1
            }
            Badge {
                anchors { left: arrow.horizontalCenter; bottom: arrow.verticalCenter }
                ui: screen.ui
            }
            TapHandler { id: backTap; onTapped: game.back() }
        }
        Column {
            anchors { left: backButton.right; right: avatar.left; leftMargin: 4; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text {
                width: parent.width
                text: game.partnerName
                color: ui.titleColour
                font.pixelSize: ui.fontTitle
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                width: parent.width
                text: game.status
                color: ui.statusColour
                font.pixelSize: ui.fontText - 3 / ui.devicePixelRatio
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: "Статус: " + text
            }
        }
        RoundPicture {
            id: avatar
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            size: ui.headerHeight * 0.7
            source: game.partnerAvatar
            Accessible.role: Accessible.Button
            Accessible.name: "Фото: " + game.partnerName
            TapHandler { onTapped: game.openPartnerPhoto() }
        }
    }
    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: ui.headerLineColour
    }

    ListView {
        id: history
        objectName: "history"
        anchors { left: parent.left; right: parent.right; top: line.bottom; bottom: answerColumn.top }
        clip: true
        model: game.bubbles
        spacing: ui.messageSpacing
        topMargin: ui.messageMargin + 5 / ui.devicePixelRatio
        bottomMargin: ui.messageMargin + 5 / ui.devicePixelRatio
        boundsBehavior: Flickable.DragAndOvershootBounds
        cacheBuffer: 800
        ScrollBar.vertical: ScrollBar { }
        property int countBeforeReset: 0
        delegate: Bubble {
            width: history.width
            ui: screen.ui
            margin: screen.ui.messageMargin
        }
        // The normalised position of the history: 1 at the top, 0 at the bottom, beyond while pulled.
        function position() {
            var range = contentHeight + topMargin + bottomMargin - height
            if (range <= 0) return atYBeginning ? 1 : 0
            return 1 - (contentY - originY + topMargin) / range
        }
        onContentYChanged: if (moving) game.historyScrolled(position(), contentHeight)
        onDraggingChanged: if (!dragging) game.historyReleased()
        onCountChanged: Qt.callLater(follow)
        // Bubbles settle their heights after they are placed: the view stays at the newest one.
        onContentHeightChanged: if (following && !moving) follow()
        // And when the answers below take their room, or give it back.
        onHeightChanged: if (following && !moving) Qt.callLater(follow)
        property bool following: true
        onMovementEnded: following = atYEnd
        // positionViewAtEnd() stops at the newest bubble's edge: the bottom margin is scrolled in too.
        function follow() {
            if (!following) return
            positionViewAtEnd()
            var end = originY + contentHeight + bottomMargin - height
            if (end > contentY) contentY = end
        }
        Connections {
            target: game.bubbles
            function onAppended() { history.following = history.following || history.atYEnd; Qt.callLater(history.follow) }
            function onModelAboutToBeReset() { history.countBeforeReset = history.count }
            function onModelReset() {
                var added = history.count - history.countBeforeReset
                if (history.countBeforeReset > 0 && added > 0 && !history.following) {
                    Qt.callLater(function() { history.positionViewAtIndex(added, ListView.Beginning) })
                } else {
                    history.following = true
                    Qt.callLater(history.follow)
                }
            }
        }
    }

    Column {
        id: answerColumn
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        Repeater {
            model: game.answers
            delegate: AnswerButton {
                width: answerColumn.width
                ui: screen.ui
                number: index + 1
            }
        }
    }
}
