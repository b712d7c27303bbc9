import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Parlevo

// The achievements: the header with its back button and unread badge, then the unlocked
// achievements newest first, each with a gauge of the share of players who reached it; or a panel
// when there is none yet or the shares could not be loaded.
Rectangle {
    id: screen
    objectName: "achievementsScreen"
    readonly property var noConnectionLook: Theme.look("ErrorNotConnect" + Theme.modeName)
    readonly property var noAchievementsLook: Theme.look("ErrorNotAchive" + Theme.modeName)
    color: Theme.contentColour

    Rectangle {
        id: header
        objectName: "achievementsHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.headerHeight
        color: Theme.headerColour

        BackButton {
            id: backButton
            objectName: "achievementsBack"
            // The word beside the arrow only where the centred title keeps its room.
            labelled: (header.width - titleMetrics.advanceWidth) / 2 >= labelledWidth + 16
            onTapped: Game.stepBack()
        }
        TextMetrics {
            id: titleMetrics
            font.pixelSize: Theme.fontTitle
            font.bold: true
            text: "Достижения"
        }
        Text {
            id: title
            objectName: "achievementsTitle"
            anchors.centerIn: parent
            width: Math.min(titleMetrics.advanceWidth + 2, header.width - 2 * backButton.width - 8)
            horizontalAlignment: Text.AlignHCenter
            text: "Достижения"
            color: Theme.titleColour
            font.pixelSize: Theme.fontTitle
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(Theme.fontTitle * 0.6)
        }
    }
    Rectangle {
        id: line
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: Theme.headerLineColour
    }

    Item {
        id: content
        anchors { left: parent.left; right: parent.right; top: line.bottom; bottom: parent.bottom }
        clip: true

        ListView {
            id: rows
            objectName: "achievementRows"
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; bottom: parent.bottom }
            width: Math.min(parent.width, Theme.readingWidth)
            visible: Game.achievements.content === "rows"
            model: Game.achievements
            boundsBehavior: Flickable.DragOverBounds
            ScrollBar.vertical: ScrollBar { }
            delegate: Rectangle {
                id: row
                objectName: "achievementRow"
                required property int index
                required property string title
                required property string description
                required property string agreement
                required property string gaugeText
                required property real fill
                required property bool shareKnown
                readonly property var look: Theme.look("achive" + Theme.modeName)
                readonly property real padding: 10
                width: ListView.view.width
                // At least the usual height, and as tall as the texts need when they wrap.
                height: body.height + separator.height
                color: row.look.background
                Accessible.role: Accessible.ListItem
                Accessible.name: title + ". " + description + " " + agreement

                Item {
                    id: body
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    height: Math.max(Theme.achievementBodyHeight, texts.implicitHeight + 2 * row.padding)

                    Item {
                        id: gauge
                        objectName: "gauge"
                        anchors { left: parent.left; leftMargin: (Theme.achievementBodyHeight - Theme.gauge) / 2; verticalCenter: parent.verticalCenter }
                        width: Theme.gauge
                        height: width
                        readonly property real ring: Math.max(3, width * 0.12)
                        Accessible.role: Accessible.Button
                        Accessible.name: "Показать ещё раз: " + row.gaugeText
                        Accessible.onPressAction: Game.achievements.tapGauge(row.index)

                        Shape {
                            anchors.fill: parent
                            layer.enabled: true
                            layer.samples: 4
                            ShapePath {
                                strokeColor: row.look.track
                                strokeWidth: gauge.ring
                                fillColor: "transparent"
                                PathAngleArc {
                                    centerX: gauge.width / 2; centerY: gauge.height / 2
                                    radiusX: (gauge.width - gauge.ring) / 2; radiusY: radiusX
                                    startAngle: -90; sweepAngle: 360
                                }
                            }
                            ShapePath {
                                strokeColor: row.fill > 0 ? row.look.accent : "transparent"
                                strokeWidth: gauge.ring
                                fillColor: "transparent"
                                capStyle: ShapePath.FlatCap
                                PathAngleArc {
                                    centerX: gauge.width / 2; centerY: gauge.height / 2
                                    radiusX: (gauge.width - gauge.ring) / 2; radiusY: radiusX
                                    startAngle: -90; sweepAngle: 360 * Math.max(0, Math.min(1, row.fill))
                                }
                            }
                        }
                        Text {
                            objectName: "gaugeText"
                            anchors.centerIn: parent
                            width: gauge.width - 2 * gauge.ring
                            horizontalAlignment: Text.AlignHCenter
                            text: row.gaugeText
                            color: row.look.text
                            font.pixelSize: Theme.fontGauge
                            font.bold: true
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 6
                        }
                        TapHandler { onTapped: Game.achievements.tapGauge(row.index) }
                    }
                    Column {
                        id: texts
                        anchors { left: gauge.right; leftMargin: 14; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        spacing: 2
                        Text {
                            objectName: "achievementTitle"
                            width: parent.width
                            text: row.title
                            color: row.look.text
                            font.pixelSize: Theme.fontAchievementTitle
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "description"
                            width: parent.width
                            text: row.description
                            color: row.look.secondaryText
                            font.pixelSize: Theme.fontDescription
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "agreement"
                            width: parent.width
                            text: row.agreement
                            color: row.look.secondaryText
                            font.pixelSize: Theme.fontDescription
                            font.italic: !row.shareKnown
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Rectangle {
                    id: separator
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: Math.max(1, Theme.achievementRowHeight - Theme.achievementBodyHeight)
                    color: row.look.separator
                }
            }
        }

        // A panel's parts are placed by their centres, measured from the panel's top.
        Rectangle {
            id: panel
            readonly property string kind: Game.achievements.content
            readonly property var layout: { Theme.windowHeight; Theme.devicePixelRatio; kind; return Game.achievements.panelLayout(Theme.devicePixelRatio) }
            readonly property var look: kind === "noConnection" ? screen.noConnectionLook : screen.noAchievementsLook
            function centre(i) { return layout.centres && layout.centres.length > i ? layout.centres[i] : 0 }
            objectName: kind === "noConnection" ? "noConnectionPanel" : "noAchievementsPanel"
            visible: kind === "noConnection" || kind === "noAchievements"
            anchors { left: parent.left; top: parent.top }
            width: parent.width
            height: Math.max(Math.min(parent.height, layout.height || parent.height),
                             kind === "noConnection" ? updateButton.y + updateButton.height + 16 : 0)
            color: look.background

            Item {
                id: picture
                width: Theme.headerHeight * 1.3
                height: width
                x: (panel.width - width) / 2
                y: panel.centre(0) - height / 2
                Image {
                    anchors.fill: parent
                    source: Game.tinted("icons/achiveWhite", panel.look.secondaryText)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                    opacity: panel.kind === "noConnection" ? 0.6 : 1
                }
                // No connection: the picture is struck through.
                Rectangle {
                    visible: panel.kind === "noConnection"
                    anchors.centerIn: parent
                    width: parent.width * 1.15
                    height: Math.max(2, parent.width * 0.06)
                    radius: height / 2
                    rotation: -45
                    color: panel.look.secondaryText
                }
            }
            Text {
                id: panelText
                objectName: "panelText"
                width: panel.width - 40
                x: 20
                y: panel.centre(1) - height / 2
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: panel.kind === "noConnection" ? "Нет связи с сервером" : "Пока нет ни одного достижения"
                color: panel.look.text
                font.pixelSize: Theme.fontText
                font.bold: true
            }
            Text {
                id: noConnectionHint
                objectName: "panelText"
                visible: panel.kind === "noConnection"
                width: panel.width - 60
                x: 30
                // Below the first text however many lines that takes.
                y: Math.max(panel.centre(2) - height / 2, panelText.y + panelText.height + 6)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Не удалось узнать, сколько игроков получили те же достижения. Проверьте подключение к интернету и нажмите «Обновить»."
                color: panel.look.secondaryText
                font.pixelSize: Theme.fontTime
            }
            Text {
                visible: panel.kind === "noAchievements"
                width: panel.width - 60
                x: 30
                y: panelText.y + panelText.height + 6
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Они появятся здесь, когда вы их получите."
                color: panel.look.secondaryText
                font.pixelSize: Theme.fontTime
            }
            Rectangle {
                id: updateButton
                objectName: "updateButton"
                visible: panel.kind === "noConnection"
                width: Theme.errorButtonWidth
                height: Theme.errorButtonHeight
                x: (panel.width - width) / 2
                // Below the hint however many lines that takes.
                y: Math.max(panel.centre(3) - height / 2, noConnectionHint.y + noConnectionHint.height + 12)
                radius: height / 2
                color: panel.look.accent
                opacity: updateTap.pressed ? 0.7 : 1
                Accessible.role: Accessible.Button
                Accessible.name: "Обновить"
                Accessible.onPressAction: Game.achievements.update()
                Text {
                    anchors.centerIn: parent
                    text: "Обновить"
                    color: panel.look.onAccent
                    font.pixelSize: Theme.fontText
                }
                TapHandler { id: updateTap; onTapped: Game.achievements.update() }
            }
        }
    }
    // Taps on the screen stay on it.
    TapHandler { }
}
