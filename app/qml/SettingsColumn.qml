import QtQuick
import Parlevo

// What a settings row needs to know of the column it stands in: the row heights by kind, and the
// room the other rows leave the filler in the view.
Column {
    // The height of the view the rows are in.
    property real viewHeight: 0
    // The height of every row but the filler.
    property real fixedRowsHeight: 0

    function rowHeight(kind: string, caption: string): real {
        if (kind === "hint" || kind === "slider") return Theme.hintRowHeight
        if (kind === "filler") return 0
        // An empty spacer (where the developer jump stands when the game is started with it) is a
        // thin gap between the two selectors, not a blank row.
        if (kind === "plain" && caption === "") return Theme.settingsRowHeight / 4
        return Theme.settingsRowHeight
    }
}
