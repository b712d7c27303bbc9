import QtQuick

// A square icon from the resource store that reacts to a click.
Item {
    id: button
    property string source
    property real size: 32
    signal clicked()
    width: size
    height: size
    Accessible.role: Accessible.Button
    Accessible.onPressAction: button.clicked()

    Image {
        anchors.fill: parent
        source: button.source
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        opacity: tap.pressed ? 0.5 : 1
    }
    TapHandler { id: tap; onTapped: button.clicked() }
}
