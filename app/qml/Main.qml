import QtQuick
import QtQuick.Controls
import Parlevo

ApplicationWindow {
    id: win
    width: 432
    height: 768
    // The smallest phone-shaped window every screen is laid out and checked for.
    minimumWidth: 360
    minimumHeight: 640
    visible: true
    title: "Parlevo"
    color: Theme.contentColour

    onWidthChanged: Game.setScreenSize(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
    onHeightChanged: Game.setScreenSize(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)

    Item {
        id: screens
        anchors.fill: parent
        focus: true
        // Keys go to the screens whatever was clicked last.
        Component.onCompleted: forceActiveFocus()
        onActiveFocusChanged: if (!activeFocus && !Game.viewer.open) Qt.callLater(screens.forceActiveFocus)

        // Narrow, one screen at a time; wide, the list stays on the left and the rest opens beside it.
        DialogList {
            id: list
            objectName: "dialogList"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: Theme.wide ? Theme.listPaneWidth : parent.width
            visible: Theme.wide || (Game.screen !== Game.Settings && Game.screen !== Game.Achievements
                                    && (!conversation.item || (conversation.item as Item).x > 0) && !ending.shown)
        }
        Rectangle {
            id: paneDivider
            visible: Theme.wide
            x: Theme.paneX - 1
            width: 1
            height: parent.height
            color: Theme.headerLineColour
            z: 1
        }
        // The right-hand pane before any dialog is open.
        Rectangle {
            visible: Theme.wide && Game.screen === Game.List
            x: Theme.paneX
            width: Theme.paneWidth
            height: parent.height
            color: Theme.contentColour
            Text {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, implicitWidth)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: "Выберите диалог"
                color: Theme.statusColour
                font.pixelSize: Theme.fontText
            }
        }
        // Once the story has ended, over the list (beside it in a wide window) until put away.
        Loader {
            id: ending
            readonly property bool shown: Game.ending.open && Game.screen === Game.List
            x: Theme.wide ? Theme.paneX : 0
            width: Theme.wide ? Theme.paneWidth : parent.width
            height: parent.height
            z: 2
            visible: shown
            active: shown
            source: "EndingScreen.qml"
        }
        // Made while the renderer draws the list's first frame (or at once for a dialog opened
        // before that), so that it stands ready, at rest beside the window, for the first open.
        Loader {
            id: conversation
            width: Theme.wide ? Theme.paneWidth : parent.width
            height: parent.height
            active: Game.windowDrawn || Game.screen === Game.Conversation
            source: "Conversation.qml"
            function key(event: KeyEvent) {
                if (item) (item as Conversation).key(event)
            }
        }
        // The other screens are made the first time they are shown: the start-up makes only what
        // its first frame draws. By address, so that even their files and imports wait till then.
        Loader {
            x: Theme.wide ? Theme.paneX : 0
            width: Theme.wide ? Theme.paneWidth : parent.width
            height: parent.height
            visible: Game.screen === Game.Settings
            active: false
            onVisibleChanged: if (visible) active = true
            source: "SettingsScreen.qml"
        }
        Loader {
            x: Theme.wide ? Theme.paneX : 0
            width: Theme.wide ? Theme.paneWidth : parent.width
            height: parent.height
            visible: Game.screen === Game.Achievements
            active: false
            onVisibleChanged: if (visible) active = true
            source: "AchievementsScreen.qml"
        }
        // The picture viewer and the story's picture cover the whole window, the pane divider and
        // the closing screen included.
        Loader {
            anchors.fill: parent
            z: 3
            visible: Game.viewer.open
            active: false
            onVisibleChanged: if (visible) active = true
            source: "PictureViewer.qml"
        }
        StoryOverlay {
            anchors.fill: parent
            z: 3
        }
        // The alert is made when the game first raises one.
        Loader {
            readonly property bool raised: Game.alerts !== null && Game.alerts.open
            property bool made: false
            onRaisedChanged: if (raised) made = true
            active: made || raised
            source: "AlertDialog.qml"
        }

        // A drag to the right goes back, as on a phone. The handler sits on top and only watches,
        // so the views beneath still get every press and drag.
        Item {
          anchors.fill: parent
          z: 100
          PointHandler {
            id: swipe
            property point last
            enabled: !Game.viewer.open
            acceptedButtons: Qt.LeftButton
            onPointChanged: if (active) last = point.scenePosition
            onActiveChanged: {
                var dpr = Screen.devicePixelRatio
                if (active) {
                    last = point.scenePosition
                    Game.touchBegan(last.x * dpr, last.y * dpr)
                } else {
                    Game.touchEnded(last.x * dpr, last.y * dpr)
                }
            }
          }
        }

        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                if (ending.shown) Game.ending.dismiss(); else Game.stepBack()
                event.accepted = true
            } else if (Game.screen === Game.List) {
                list.key(event)
            } else if (Game.screen === Game.Conversation) {
                conversation.key(event)
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Game.requestQuit()
    }
}
