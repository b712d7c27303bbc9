import QtQuick
import QtQuick.Controls
import Parlevo

// The closing screen once the story has ended: where it ended, the achievements unlocked, and the
// ways on. Calm: the content colours of the mode, no header, the text in the reading column.
Rectangle {
    id: screen
    objectName: "endingScreen"
    color: Theme.contentColour
    // It takes every tap while it is up.
    MouseArea { anchors.fill: parent }

    Flickable {
        id: view
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: footer.top; bottomMargin: 12 }
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * column.y)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: column
            x: (view.width - width) / 2
            y: Math.max(24, (view.height - implicitHeight) / 2)
            width: Math.min(view.width - 48, Theme.readingWidth - 48)
            spacing: Theme.fontText * 0.9

            Text {
                objectName: "endingTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "История завершена"
                color: Theme.titleColour
                font.pixelSize: Theme.fontTitle * 1.15
                font.bold: true
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Спасибо, что были с Parlevo до конца."
                color: Theme.statusColour
                font.pixelSize: Theme.fontText
            }
            // Where it ended: the last line of the dialog that closed the story.
            Rectangle {
                visible: Game.ending.lastLine.length > 0
                width: parent.width
                height: ending.implicitHeight + 28
                radius: 12
                color: Qt.rgba(Theme.titleColour.r, Theme.titleColour.g, Theme.titleColour.b, 0.07)
                Column {
                    id: ending
                    x: 16
                    y: 14
                    width: parent.width - 32
                    spacing: 4
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: Game.ending.partner
                        color: Theme.titleColour
                        font.pixelSize: Theme.fontText
                        font.bold: true
                    }
                    Text {
                        objectName: "endingLastLine"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        text: "«" + Game.ending.lastLine + "»"
                        color: Theme.titleColour
                        font.pixelSize: Theme.fontText
                        font.italic: true
                    }
                }
            }
            Text {
                objectName: "endingAchievements"
                width: parent.width
                wrapMode: Text.Wrap
                text: Game.ending.achievementTotal > 0
                      ? "Открыто достижений: " + Game.ending.achievements.length + " из " + Game.ending.achievementTotal
                      : "Достижений пока нет"
                color: Theme.titleColour
                font.pixelSize: Theme.fontText
                font.bold: true
            }
            Text {
                objectName: "endingAchievementList"
                visible: Game.ending.achievements.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                lineHeight: 1.2
                text: Game.ending.achievementLines
                color: Theme.statusColour
                font.pixelSize: Theme.fontText
            }
        }
    }

    // Where the text scrolls on under the buttons.
    Rectangle {
        visible: view.contentHeight > view.height
        anchors { left: parent.left; right: parent.right; bottom: view.bottom }
        height: 1
        color: Theme.headerLineColour
    }

    // The ways on, always in view: a new play-through stands apart, in the colour of what cannot
    // be undone.
    Column {
        id: footer
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 16 }
        width: column.width
        spacing: 8
        Button {
            id: toAchievements
            objectName: "endingAchievementsButton"
            width: footer.width
            text: "Достижения"
            onClicked: { Game.ending.dismiss(); Game.list.openAchievements() }
            contentItem: Text {
                text: toAchievements.text
                color: Theme.alertAccentColour
                font.pixelSize: Theme.fontText
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: Theme.fontText * 2.6
                radius: 10
                color: "transparent"
                border.color: Theme.alertAccentColour
                border.width: 1
            }
        }
        Button {
            id: close
            objectName: "endingClose"
            width: footer.width
            text: "К диалогам"
            flat: true
            onClicked: Game.ending.dismiss()
            contentItem: Text {
                text: close.text
                color: Theme.statusColour
                font.pixelSize: Theme.fontText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Item { implicitHeight: Theme.fontText * 2.4 }
        }
        Item { width: 1; height: 8 }
        Button {
            id: restart
            objectName: "endingRestart"
            width: footer.width
            text: "Заново"
            onClicked: Game.ending.restart()
            contentItem: Text {
                text: restart.text
                color: Theme.destructiveTextColour
                font.pixelSize: Theme.fontText
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: Theme.fontText * 2.6
                radius: 10
                color: restart.down ? Qt.darker(Theme.destructiveColour, 1.15) : Theme.destructiveColour
            }
        }
    }
}
