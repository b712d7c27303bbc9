import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 432
    height: 768
    visible: true
    title: "Parlevo"
}
