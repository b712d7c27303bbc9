import QtQuick
import Parlevo

// The rows of the settings screen, top to bottom, as the screen model lists them. The filler takes
// what the other rows leave of the view.
SettingsColumn {
    id: rows
    fixedRowsHeight: {
        var sum = 0
        for (var i = 0; i < rowRepeater.count; ++i) {
            var row = rowRepeater.itemAt(i) as SettingsRow
            if (row) sum += row.fixedHeight
        }
        return sum
    }

    Repeater {
        id: rowRepeater
        model: Game.settings
        delegate: SettingsRow { }
    }
}
