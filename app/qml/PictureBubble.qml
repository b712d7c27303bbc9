import QtQuick
import Parlevo

// A picture in the history; a tap opens it in the viewer where the model says so.
Rectangle {
    id: frame
    required property Bubble entry
    width: Math.min(entry.room, entry.pictureWidth / Theme.devicePixelRatio)
    height: entry.pictureWidth > 0 ? width * entry.pictureHeight / entry.pictureWidth : 60
    radius: 10
    color: entry.look.background
    Image {
        anchors.fill: parent
        anchors.margins: 3
        source: frame.entry.picture
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    TapHandler { enabled: frame.entry.opensViewer; onTapped: Game.conversation.tapBubble(frame.entry.index) }
}
