import QtQuick

// Stand-in for the theme object until it comes from C++.
QtObject {
    property real windowHeight: 768
    readonly property real scale: windowHeight <= 1000 ? 0.7 : windowHeight <= 1800 ? 1.0 : windowHeight <= 2500 ? 1.3 : windowHeight <= 2800 ? 1.7 : 1.8
    readonly property real dpr: Screen.devicePixelRatio
    readonly property real headerHeight: Math.floor(scale * 125) / dpr
    readonly property real fontText: Math.floor(scale * 32) / dpr
    readonly property real fontTitle: Math.floor(scale * 38) / dpr
    readonly property real fontTime: Math.floor(scale * 22) / dpr
    readonly property real rowHeight: (Math.floor(fontText * dpr * 4.25) + 40) / dpr
    readonly property real avatar: Math.floor(fontText * dpr * 4.25) / dpr
    property int mode: 0
    readonly property color header: ["#2EBFA5", "#0A0A0A", "#202E31"][mode]
    readonly property color line: ["#696969", "#06090E", "#06090E"][mode]
    readonly property color content: ["#FFFFFF", "#1C1C1C", "#1A2225"][mode]
    readonly property color title: ["#323232", "#C8C8C8", "#D2D2D2"][mode]
    readonly property color text: ["#202020", "#D0D0D0", "#D8DEE0"][mode]
    readonly property color secondary: ["#808080", "#707070", "#7C8A90"][mode]
    readonly property color received: ["#F0F2F2", "#2C2C2C", "#26343A"][mode]
    readonly property color sent: ["#CFF3EC", "#3A3A3A", "#2F4A4F"][mode]
    readonly property color unreadRow: ["#E6F7F4", "#262626", "#22302F"][mode]
    readonly property color accent: ["#2EBFA5", "#8A8A8A", "#5FA8A0"][mode]
    readonly property color status: "#696969"
    readonly property color badgeText: ["#FFFFFF", "#0A0A0A", "#202E31"][mode]
    readonly property color headerIcon: "transparent"
    readonly property string backArrowIcon: mode === 0 ? "icons/backArrow" : "icons/backArrowWhite"
    readonly property real messageMargin: (headerHeight * dpr > 139 ? 20 : 10) / dpr
    readonly property real messageSpacing: messageMargin
    readonly property real groupAvatar: (headerHeight * dpr > 140 ? 100 : 65) / dpr
    function resource(name) { return game.resourceUrl(name) }
    function look(templateName) {
        var stem = templateName.replace(/(Classic|Night|Special)$/, "")
        var unread = stem.indexOf("Unread") === 0
        return {
            background: stem === "Sent" ? sent : stem === "Date" ? line : stem.indexOf("answer") === 0 ? content
                        : stem.indexOf("Dialogue") >= 0 ? (unread ? unreadRow : content) : received,
            text: stem === "Date" ? content : text,
            secondary: secondary, accent: accent, link: link, line: line,
            separator: stem === "UnreadDialogueWithLine" || stem === "DialogueInList" || stem === "UnreadDialogueInList",
            selection: Qt.darker(unread ? unreadRow : content, 1.08), pressed: Qt.darker(content, 1.1)
        }
    }
    readonly property color link: ["#1A7F6E", "#9DB8FF", "#8FD3CA"][mode]
}
