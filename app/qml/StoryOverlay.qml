import QtQuick

// The story's full-screen picture: it covers the whole window, fading and growing as the model says.
Rectangle {
    visible: game.overlayShown
    color: "black"
    opacity: game.overlayOpacity
    clip: true
    Image {
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        source: game.overlayPicture
        fillMode: Image.PreserveAspectCrop
        scale: 1 + (game.overlayScale - 1) * 0.2
    }
    // It takes every tap while it is up.
    MouseArea { anchors.fill: parent; enabled: parent.visible }
}
