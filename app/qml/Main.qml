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

        DialogList {
            id: list
            anchors.fill: parent
            visible: Game.screen !== Game.Settings && Game.screen !== Game.Achievements && conversation.x > 0
        }
        Conversation {
            id: conversation
            width: parent.width
            height: parent.height
            shown: Game.screen === Game.Conversation
        }
        // The other screens are made the first time they are shown: the start-up makes only what
        // its first frame draws.
        Loader {
            anchors.fill: parent
            visible: Game.screen === Game.Settings
            active: false
            onVisibleChanged: if (visible) active = true
            sourceComponent: SettingsScreen { }
        }
        Loader {
            anchors.fill: parent
            visible: Game.screen === Game.Achievements
            active: false
            onVisibleChanged: if (visible) active = true
            sourceComponent: AchievementsScreen { }
        }
        Loader {
            anchors.fill: parent
            visible: Game.viewer.open
            active: false
            onVisibleChanged: if (visible) active = true
            sourceComponent: PictureViewer { }
        }
        StoryOverlay {
            anchors.fill: parent
        }
        AlertDialog { }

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
                Game.stepBack(); event.accepted = true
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
