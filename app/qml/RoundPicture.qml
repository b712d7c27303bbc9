import QtQuick
import Parlevo

// A round avatar: the resource is already cut to a circle; an empty one shows a neutral disc.
Item {
    id: pic
    property alias source: image.source
    property real size: 48
    // A thin light ring, so that a dark avatar stays visible on a dark background.
    property bool ringed: false
    width: size
    height: size
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.placeholderColour
        opacity: 0.25
        visible: image.status !== Image.Ready
    }
    Image {
        id: image
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        sourceSize.width: pic.size * 2
        smooth: true
        mipmap: true
    }
    Rectangle {
        visible: pic.ringed
        anchors.fill: parent
        anchors.margins: -1.5
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: Qt.rgba(1, 1, 1, 0.45)
    }
}
