import QtQuick

// The picture viewer on top of everything: the picture at full width under a top strip, zoomed by a
// double click or tap, panned by a drag within the model's bounds; a click shows or hides the panel
// with its close control. Several can be stacked; only the top one is drawn.
Rectangle {
    id: viewer
    property QtObject ui
    readonly property var v: game.viewer
    readonly property real dpr: ui.devicePixelRatio
    visible: game.viewerOpen
    color: "black"

    Rectangle {
        id: strip
        z: 2
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: (v.strip || 0) / dpr
        color: ui.headerColour
    }
    Image {
        id: picture
        source: v.picture || ""
        width: (v.elementWidth || 0) / dpr
        height: (v.elementHeight || 0) / dpr
        x: (v.x || 0) / dpr - width / 2
        y: (v.y || 0) / dpr - height / 2
        scale: v.scale || 1
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
    Text {
        anchors.centerIn: parent
        visible: viewer.visible && picture.source == ""
        text: "Фотография недоступна"
        color: "#C8C8C8"
        font.pixelSize: ui.fontText
    }
    MouseArea {
        anchors.fill: parent
        enabled: viewer.visible
        property bool doubled: false
        onPressed: function(mouse) { game.viewerTouchBegan(mouse.x * dpr, mouse.y * dpr, doubled ? 2 : 1); doubled = false }
        onPositionChanged: function(mouse) { game.viewerTouchMoved(mouse.x * dpr, mouse.y * dpr) }
        onReleased: function(mouse) { game.viewerTouchEnded(mouse.x * dpr, mouse.y * dpr) }
        onDoubleClicked: function(mouse) { doubled = true; game.viewerTouchBegan(mouse.x * dpr, mouse.y * dpr, 2); doubled = false }
    }
    Rectangle {
        id: panel
        z: 3
        visible: v.panel === true
        anchors { left: parent.left; right: parent.right; top: strip.bottom }
        height: ui.headerHeight
        color: Qt.rgba(0, 0, 0, 0.55)
        Item {
            id: closeButton
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: ui.headerHeight * 1.6
            Accessible.role: Accessible.Button
            Accessible.name: "Закрыть"
            Accessible.onPressAction: game.closeViewer()
            Image {
                id: arrow
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: ui.headerHeight * 0.45
                height: width
                source: game.resourceUrl("icons/backArrowWhite")
                fillMode: Image.PreserveAspectFit
            }
            Text {
                anchors { left: arrow.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
                text: "Назад"
                color: "#E0E0E0"
                font.pixelSize: ui.fontText
            }
            TapHandler { onTapped: game.closeViewer() }
        }
    }
}
