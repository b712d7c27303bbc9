import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: win
    width: 432
    height: 768
    visible: true
    title: "Parlevo"
    color: ui.contentColour

    // Colours and sizes of the current mode and window; one object for every view.
    property QtObject ui: theme

    onWidthChanged: game.setScreenSize(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
    onHeightChanged: game.setScreenSize(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)

    Item {
        id: screens
        anchors.fill: parent
        focus: true
        // Keys go to the screens whatever was clicked last.
        Component.onCompleted: forceActiveFocus()
        onActiveFocusChanged: if (!activeFocus && !game.viewerOpen) Qt.callLater(forceActiveFocus)

        DialogList {
            id: list
            anchors.fill: parent
            ui: win.ui
            visible: game.currentDialog > -2 && conversation.x > 0
        }
        Conversation {
            id: conversation
            width: parent.width
            height: parent.height
            ui: win.ui
            shown: game.currentDialog >= 0
        }
        SettingsScreen {
            anchors.fill: parent
            ui: win.ui
            visible: game.currentDialog === -2
        }
        AchievementsScreen {
            anchors.fill: parent
            ui: win.ui
            visible: game.currentDialog === -3
        }
        PictureViewer {
            anchors.fill: parent
            ui: win.ui
        }
        StoryOverlay {
            anchors.fill: parent
        }
        AlertDialog {
            alerts: alertQueue
            // The dialog in the colours of the mode: the content and title colours, the switch's accent.
            backgroundColor: win.ui.contentColour
            textColor: win.ui.titleColour
            accentColor: win.ui.look("switcher" + win.ui.modeName).accent
        }

        // A drag to the right goes back, as on a phone. The handler sits on top and only watches,
        // so the views beneath still get every press and drag.
        Item {
          anchors.fill: parent
          z: 100
          PointHandler {
            id: swipe
            property point last
            enabled: !game.viewerOpen
            acceptedButtons: Qt.LeftButton
            onPointChanged: if (active) last = point.scenePosition
            onActiveChanged: {
                var dpr = Screen.devicePixelRatio
                if (active) {
                    last = point.scenePosition
                    game.touchBegan(last.x * dpr, last.y * dpr)
                } else {
                    game.touchEnded(last.x * dpr, last.y * dpr)
                }
            }
          }
        }

        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                game.stepBack(); event.accepted = true
            } else if (game.currentDialog === -1) {
                list.key(event)
            } else if (game.currentDialog >= 0) {
                conversation.key(event)
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: lifecycle ? lifecycle.quit() : Qt.quit()
    }
}
