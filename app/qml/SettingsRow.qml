import QtQuick
import Parlevo

// One row of the settings as the model gives it; the look of its kind comes from its own file,
// which reads the row's values from here.
Loader {
    id: holder
    required property string kind
    required property int action
    required property string templateName
    required property string caption
    required property string value
    required property bool isOn
    required property color switchColour
    required property bool leftEnabled
    required property bool rightEnabled
    readonly property SettingsColumn rows: parent as SettingsColumn
    readonly property real fixedHeight: kind === "filler" || !rows ? 0 : rows.rowHeight(kind, caption)
    width: rows ? rows.width : 0
    height: kind === "filler" ? (rows ? Math.max(0, rows.viewHeight - rows.fixedRowsHeight) : 0) : fixedHeight
    // A row without room draws nothing, not even its bottom line.
    visible: kind === "filler" || fixedHeight > 0
    readonly property string file: {
        switch (kind) {
        case "switch": return "SettingsSwitchRow.qml"
        case "hint": return "SettingsHintRow.qml"
        case "caption": return "SettingsCaptionRow.qml"
        case "slider": return "SettingsSliderRow.qml"
        case "mode": return "SettingsSelectorRow.qml"
        case "font": return "SettingsSelectorRow.qml"
        case "filler": return "SettingsFillerRow.qml"
        case "button": return "SettingsButtonRow.qml"
        default: return "SettingsPlainRow.qml"
        }
    }
    onFileChanged: setSource(file, { row: holder })
    Component.onCompleted: setSource(file, { row: holder })
}
