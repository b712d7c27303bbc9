import QtQuick
import Parlevo

// The picture viewer on top of everything: the picture at full width under a top strip, zoomed by a
// double click or tap, panned by a drag within the model's bounds; a click shows or hides the panel
// with its close control. Several can be stacked; only the top one is drawn.
Rectangle {
    id: viewer
    readonly property var v: Game.viewer.shown
    readonly property real dpr: Theme.devicePixelRatio
    visible: Game.viewer.open
    color: Theme.viewerColour

    Rectangle {
        id: strip
        z: 2
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: (viewer.v.strip || 0) / viewer.dpr
        color: Theme.headerColour
    }
    Image {
        id: picture
        source: viewer.v.picture || ""
        width: (viewer.v.elementWidth || 0) / viewer.dpr
        height: (viewer.v.elementHeight || 0) / viewer.dpr
        x: (viewer.v.x || 0) / viewer.dpr - width / 2
        y: (viewer.v.y || 0) / viewer.dpr - height / 2
        scale: viewer.v.scale || 1
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
    Text {
        anchors.centerIn: parent
        visible: viewer.visible && picture.source == ""
        text: "Фотография недоступна"
        color: Theme.viewerHintColour
        font.pixelSize: Theme.fontText
    }
    MouseArea {
        id: touches
        anchors.fill: parent
        enabled: viewer.visible
        property bool doubled: false
        onPressed: function(mouse) {
            Game.viewer.touchBegan(mouse.x * viewer.dpr, mouse.y * viewer.dpr, touches.doubled ? 2 : 1)
            touches.doubled = false
        }
        onPositionChanged: function(mouse) { Game.viewer.touchMoved(mouse.x * viewer.dpr, mouse.y * viewer.dpr) }
        onReleased: function(mouse) { Game.viewer.touchEnded(mouse.x * viewer.dpr, mouse.y * viewer.dpr) }
        onDoubleClicked: function(mouse) {
            touches.doubled = true
            Game.viewer.touchBegan(mouse.x * viewer.dpr, mouse.y * viewer.dpr, 2)
            touches.doubled = false
        }
    }
    Rectangle {
        id: panel
        z: 3
        visible: viewer.v.panel === true
        anchors { left: parent.left; right: parent.right; top: strip.bottom }
        height: Theme.headerHeight
        color: Theme.viewerPanelColour
        Item {
            id: closeButton
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: Theme.headerHeight * 1.6
            Accessible.role: Accessible.Button
            Accessible.name: "Закрыть"
            Accessible.onPressAction: Game.viewer.close()
            Image {
                id: arrow
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: Theme.headerHeight * 0.45
                height: width
                source: Game.resourceUrl("icons/backArrowWhite")
                fillMode: Image.PreserveAspectFit
            }
            Text {
                anchors { left: arrow.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
                text: "Назад"
                color: Theme.viewerLabelColour
                font.pixelSize: Theme.fontText
            }
            TapHandler { onTapped: Game.viewer.close() }
        }
    }
}
