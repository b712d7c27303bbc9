import QtQuick
import Parlevo

// The story's full-screen picture: it covers the whole window, fading and growing as the model says.
Rectangle {
    id: overlay
    visible: Game.overlay.shown
    color: Theme.viewerColour
    opacity: Game.overlay.opacity
    clip: true
    Image {
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        source: Game.overlay.picture
        fillMode: Image.PreserveAspectCrop
        scale: 1 + (Game.overlay.scale - 1) * 0.2
    }
    // It takes every tap while it is up.
    MouseArea { anchors.fill: parent; enabled: overlay.visible }
}
