#pragma once
// The window as the tests see it: the game on the simulated clock from 19:00 with the bundled story,
// the QML loaded as the program loads it, grabs saved under artefacts/, and ways to find drawn items
// and read their pixels.
#include <QColor>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameHost.h"
#include "models/AchievementsScreen.h"
#include "models/ConversationScreen.h"
#include "models/DialogRowsModel.h"
#include "models/PanelBadge.h"
#include "models/PictureViewer.h"
#include "models/SettingsScreen.h"
#include "settings/ColourModes.h"
#include "support/TestPlatform.h"

namespace parlevo::app::testwindow {

// Where grabs go: PARLEVO_ARTEFACTS, else a folder in the temporary directory.
QString artefacts();

QColor rgb(settings::Rgba c);
QColor pixelAt(const QImage& shot, const QQuickItem* item, QPointF local);
// A little inside the left edge of an item, halfway down.
QColor insideLeft(const QImage& shot, const QQuickItem* item);

// The first visible item of that name in the visual tree below `root` (or the window), depth first.
QQuickItem* firstNamed(QQuickItem* root, const QString& name);
QQuickItem* firstNamed(QQuickWindow* w, const QString& name);
// Visible items of that name wholly inside `inside` (the window when empty), in the tree's order.
std::vector<QQuickItem*> shown(QQuickWindow* w, const QString& name, QRectF inside = {});

// The share the test statistics server gives the achievement of that key.
int shareOf(int key);
// The statistics server answers the share download with shareOf for every achievement of the
// bundled table.
void answerShares(HostOptions& o);

// What is wrong with the texts the window shows: a text cut (truncated, or taller than its item)
// that is not marked as meant to elide (a QML property elidesByDesign), two texts over each other,
// a text spilling out of the coloured box it sits in. Empty when nothing is.
std::vector<std::string> layoutProblems(QQuickWindow* window);

// The first dialog that offers answers; -1 when none does.
int32_t firstOffered();

class GameWindow {
public:
    // The store's colour mode is `mode`; `adjust` may change the host's options before it starts.
    explicit GameWindow(int mode, const std::function<void(HostOptions&)>& adjust = {});
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Plays on, answering the first dialog that asks with a seeded draw, until `done` holds (checked
    // before every step); false when it did not within 20 000 steps of 5 s.
    bool playUntil(const std::function<bool()>& done, unsigned seed);
    // Waits until the QML's own animations and loads are done, grabs and saves the window.
    QImage grab(const QString& name);

    testing::TempDir data;
    std::unique_ptr<GameHost> host;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    int answersGiven = 0;
    // Every warning the QML gave from its loading on (binding errors, type errors, missing files).
    QStringList qmlWarnings;
};

}  // namespace parlevo::app::testwindow
