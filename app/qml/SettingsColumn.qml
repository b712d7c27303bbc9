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
        // The empty place of the developer jump (when the game is not started with it) takes no
        // room: the two selectors stand together.
        if (kind === "plain" && caption === "") return 0
        return Theme.settingsRowHeight
    }
}
