import QtQuick
import QtQuick.Controls
import Parlevo

// One dialog: the header with the partner, the history as bubbles, the answer buttons.
Rectangle {
    id: screen
    objectName: "conversation"
    property bool shown: Game.screen === Game.Conversation
    // Beside the list in a wide window: it opens in place, with no slide and nowhere to go back to.
    property bool wide: Theme.wide
    color: Theme.contentColour
    // Where it comes to rest; it slides there in the narrow form.
    readonly property real restX: wide ? Theme.paneX : shown ? 0 : width
    x: restX
    // Drawn only while shown or still sliding out: at rest beside the window nothing of it reaches
    // the renderer, and the list's first frame has only the list to draw.
    visible: wide ? shown : shown || x < width
    Behavior on x { enabled: !screen.wide; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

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

        // What the header keeps on its right: the partner's picture.
        readonly property real rightRoom: header.width - avatar.x
        BackButton {
            id: backButton
            objectName: "conversationBack"
            // The word beside the arrow only where the name, centred, keeps its full size.
            labelled: (header.width - nameMetrics.advanceWidth) / 2 >= Math.max(labelledWidth, header.rightRoom) + 16
            onTapped: Game.conversation.back()
        }
        TextMetrics {
            id: nameMetrics
            font.pixelSize: Theme.fontTitle
            font.bold: true
            text: Game.conversation.partnerName
        }
        Column {
            id: titles
            objectName: "conversationTitles"
            // Centred on the header, clear of the back control and the picture.
            anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter }
            width: header.width - 2 * Math.max(backButton.width, header.rightRoom) - 8
            Text {
                width: parent.width
                text: Game.conversation.partnerName
                color: Theme.titleColour
                font.pixelSize: Theme.fontTitle
                font.bold: true
                // A long name is set smaller rather than cut.
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(Theme.fontTitle * 0.6)
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                width: parent.width
                text: Game.conversation.status
                // A typing line or a last-seen time: one line, whatever its length.
                readonly property bool elidesByDesign: true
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
        // The bubbles keep to the reading column, the one their widths are computed for.
        anchors { horizontalCenter: parent.horizontalCenter; top: line.bottom; bottom: answerArea.top }
        width: Math.min(parent.width, Theme.readingWidth)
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
        property bool loadingOlder: false
        // Bubbles settle their heights after they are placed: the view stays at the newest one.
        onContentHeightChanged: if (following && !moving) history.follow()
        // And when the answers below take their room, or give it back.
        onHeightChanged: if (following && !moving) followSoon.start()
        property bool following: true
        // Messages that came while the player read further up: the button to the newest counts them.
        property int unseen: 0
        // The player's own scrolling decides: a drag or flick that starts at the newest message and
        // pulls up leaves it, one that ends there follows again.
        onMovementStarted: following = false
        onMovementEnded: { following = atYEnd; if (following) unseen = 0 }
        // positionViewAtEnd() stops at the newest bubble's edge: the bottom margin is scrolled in too.
        function follow() {
            if (!following) return
            positionViewAtEnd()
            var end = originY + contentHeight + bottomMargin - height
            if (end > contentY) contentY = end
        }
        function toNewest() {
            cancelFlick()
            following = true
            unseen = 0
            follow()
        }
        // Once the view has taken in what just changed.
        Timer { id: followSoon; interval: 0; onTriggered: history.follow() }
        // The row at the top of the view when older messages were asked for, and how far its top was
        // from the view's: after the page comes in, the same row goes back to the same place.
        property int anchorIndex: -1
        property real anchorOffset: 0
        function keepAnchor() {
            var row = history.anchorIndex
            if (row < 0 || row >= history.count) return
            history.positionViewAtIndex(row, ListView.Beginning)
            var item = history.itemAtIndex(row)
            if (item) history.contentY = item.y - history.anchorOffset
        }
        Timer { id: keepPlace; interval: 0; onTriggered: history.keepAnchor() }
        Connections {
            target: Game.conversation
            // Another dialog, or this one drawn again: it opens at its newest message.
            function onHistoryOpened() {
                history.cancelFlick()
                history.following = true
                history.unseen = 0
                followSoon.start()
            }
            function onHistoryAppended() {
                if (!history.following && !history.atYEnd) ++history.unseen
                history.following = history.following || history.atYEnd
                followSoon.start()
            }
            function onHistoryAboutToReset() {
                history.loadingOlder = true
                history.countBeforeReset = history.count
                var top = history.contentY + 1
                var row = history.indexAt(history.width / 2, top)
                for (var dy = 0; row < 0 && dy < history.height; dy += 4) row = history.indexAt(history.width / 2, top + dy)
                var item = row >= 0 ? history.itemAtIndex(row) : null
                history.anchorIndex = row
                history.anchorOffset = item ? item.y - history.contentY : 0
            }
            function onHistoryReset(olderPage: bool) {
                history.loadingOlder = false
                var added = history.count - history.countBeforeReset
                if (olderPage && history.countBeforeReset > 0 && added > 0 && history.anchorIndex >= 0) {
                    history.cancelFlick()
                    history.following = false
                    history.anchorIndex += added
                    history.keepAnchor()
                    // Again once the new rows have their heights.
                    keepPlace.start()
                } else if (olderPage) {
                    followSoon.start()
                } else {
                    // Another dialog, or this one drawn again: it opens at its newest message.
                    history.following = true
                    history.unseen = 0
                    followSoon.start()
                }
            }
        }
    }

    // The way back to the newest message while the player reads further up.
    Rectangle {
        id: toNewestButton
        objectName: "toNewest"
        visible: !history.following && !history.atYEnd && history.count > 0
        anchors { right: parent.right; rightMargin: 12; bottom: answerArea.top; bottomMargin: 12 }
        width: 44
        height: 44
        radius: 22
        color: Theme.headerColour
        border.color: Theme.headerLineColour
        border.width: 1
        Accessible.role: Accessible.Button
        Accessible.name: history.unseen > 0 ? "К новым сообщениям: " + history.unseen : "К последнему сообщению"
        Accessible.onPressAction: history.toNewest()
        Text {
            anchors.centerIn: parent
            text: "\u2193"
            color: Theme.titleColour
            font.pixelSize: 22
            font.bold: true
        }
        Rectangle {
            objectName: "unseenCount"
            visible: history.unseen > 0
            anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.top }
            width: Math.max(height, unseenText.implicitWidth + 8)
            height: unseenText.implicitHeight + 2
            radius: height / 2
            color: Theme.badgeColour
            Text {
                id: unseenText
                anchors.centerIn: parent
                text: history.unseen
                color: Theme.badgeCountColour
                font.pixelSize: 12
                font.bold: true
            }
        }
        TapHandler { onTapped: history.toNewest() }
    }

    // The answers never take more than about half the screen: more of them scroll, and the
    // conversation above keeps room for its latest messages.
    Flickable {
        id: answerArea
        objectName: "answerArea"
        // In the reading column with the bubbles they answer.
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        width: Math.min(parent.width, Theme.readingWidth)
        height: Math.min(answerColumn.implicitHeight, Math.round(screen.height * 0.42))
        contentHeight: answerColumn.implicitHeight
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: answerArea.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        Column {
            id: answerColumn
            width: answerArea.width
            Repeater {
                model: Game.conversation.answers
                delegate: AnswerButton {
                    width: parent ? parent.width : 0
                }
            }
        }
    }
}
