import QtQuick
import Parlevo

Rectangle {
    id: rowItem
    objectName: "settingsRow-filler"
    required property SettingsRow row
    color: Theme.fillerColour
}
