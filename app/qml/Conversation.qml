import QtQuick
import QtQuick.Controls
import Parlevo

// One dialog: the header with the partner, the history as bubbles, the answer buttons.
Rectangle {
    id: screen
    objectName: "conversation"
    property bool shown: false
    color: Theme.contentColour
    x: shown ? 0 : width
    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    function key(event: KeyEvent) {
        if (event.key >= Qt.Key_1 && event.key <= Qt.Key_9) {
            Game.conversation.answer(event.key - Qt.Key_1); event.accepted = true
        } else if (event.key === Qt.Key_PageUp) {
            Game.conversation.loadOlder(); event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            history.flick(0, 800); event.accepted = true
        } else if (event.key === Qt.Key_Down) {
            history.flick(0, -800); event.accepted = true
        }
    }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.headerHeight
        color: Theme.headerColour

        Item {
            id: backButton
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: Theme.headerHeight * 0.9
            Accessible.role: Accessible.Button
            Accessible.name: "Назад"
            Accessible.onPressAction: Game.conversation.back()
            Image {
                id: arrow
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: Theme.headerHeight * 0.45
                height: width
                source: Game.tinted(Theme.backArrowIcon, Theme.backArrowTint)
                fillMode: Image.PreserveAspectFit
                opacity: backTap.pressed ? 0.5 : 1
            }
            Badge {
                anchors { left: arrow.horizontalCenter; bottom: arrow.verticalCenter }
            }
            TapHandler { id: backTap; onTapped: Game.conversation.back() }
        }
        Column {
            anchors { left: backButton.right; right: avatar.left; leftMargin: 4; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text {
                width: parent.width
                text: Game.conversation.partnerName
                color: Theme.titleColour
                font.pixelSize: Theme.fontTitle
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                width: parent.width
                text: Game.conversation.status
                color: Theme.statusColour
                font.pixelSize: Theme.fontText - 3 / Theme.devicePixelRatio
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: "Статус: " + text
            }
        }
        RoundPicture {
            id: avatar
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            size: Theme.headerHeight * 0.7
            source: Game.conversation.partnerAvatar
            Accessible.role: Accessible.Button
            Accessible.name: "Фото: " + Game.conversation.partnerName
            TapHandler { onTapped: Game.conversation.openPartnerPhoto() }
        }
    }
    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: Theme.headerLineColour
    }

    ListView {
        id: history
        objectName: "history"
        anchors { left: parent.left; right: parent.right; top: line.bottom; bottom: answerColumn.top }
        clip: true
        model: Game.conversation.bubbles
        spacing: Theme.messageSpacing
        topMargin: Theme.messageMargin + 5 / Theme.devicePixelRatio
        bottomMargin: Theme.messageMargin + 5 / Theme.devicePixelRatio
        boundsBehavior: Flickable.DragAndOvershootBounds
        cacheBuffer: 800
        ScrollBar.vertical: ScrollBar { }
        property int countBeforeReset: 0
        delegate: Bubble {
            width: ListView.view.width
            margin: Theme.messageMargin
        }
        // The normalised position of the history: 1 at the top, 0 at the bottom, beyond while pulled.
        function position() {
            var range = contentHeight + topMargin + bottomMargin - height
            if (range <= 0) return atYBeginning ? 1 : 0
            return 1 - (contentY - originY + topMargin) / range
        }
        onContentYChanged: if (moving) Game.conversation.historyScrolled(history.position(), history.contentHeight)
        onDraggingChanged: if (!dragging) Game.conversation.historyReleased()
        onCountChanged: followSoon.start()
        // Bubbles settle their heights after they are placed: the view stays at the newest one.
        onContentHeightChanged: if (following && !moving) history.follow()
        // And when the answers below take their room, or give it back.
        onHeightChanged: if (following && !moving) followSoon.start()
        property bool following: true
        onMovementEnded: following = atYEnd
        // positionViewAtEnd() stops at the newest bubble's edge: the bottom margin is scrolled in too.
        function follow() {
            if (!following) return
            positionViewAtEnd()
            var end = originY + contentHeight + bottomMargin - height
            if (end > contentY) contentY = end
        }
        // Once the view has taken in what just changed.
        Timer { id: followSoon; interval: 0; onTriggered: history.follow() }
        Timer {
            id: keepPlace
            property int index: 0
            interval: 0
            onTriggered: history.positionViewAtIndex(keepPlace.index, ListView.Beginning)
        }
        Connections {
            target: Game.conversation
            function onHistoryAppended() { history.following = history.following || history.atYEnd; followSoon.start() }
            function onHistoryAboutToReset() { history.countBeforeReset = history.count }
            function onHistoryReset() {
                var added = history.count - history.countBeforeReset
                if (history.countBeforeReset > 0 && added > 0 && !history.following) {
                    keepPlace.index = added
                    keepPlace.start()
                } else {
                    history.following = true
                    followSoon.start()
                }
            }
        }
    }

    Column {
        id: answerColumn
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        Repeater {
            model: Game.conversation.answers
            delegate: AnswerButton {
                width: parent ? parent.width : 0
            }
        }
    }
}
