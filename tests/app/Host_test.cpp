// The window's host as the player meets it: what was answered survives a pause and a new start,
// the pause plans the notifications, and the keyboard drives the list and the answers.
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "GameHost.h"
#include "models/AchievementsScreen.h"
#include "models/ConversationScreen.h"
#include "models/DialogRowsModel.h"
#include "models/PanelBadge.h"
#include "models/PictureViewer.h"
#include "models/SettingsScreen.h"
#include "GameWindow.h"
#include "chat/Controller_Dialog.h"
#include "driver/CsGlobals.h"
#include "platform/DateTime.h"
#include "platform/Simulated.h"
#include "support/TestPlatform.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;
using testwindow::firstOffered;

// A host made on a folder used before picks up what the last one saved there, so calling this
// twice stands for closing the game and starting it again.
std::unique_ptr<GameHost> hostAt(const std::filesystem::path& data, platform::DateTime start) {
    HostOptions o;
    o.assets = testing::sourceDir() / "assets";
    o.data = data;
    o.simulatedStartTicks = start.ticks();
    auto host = std::make_unique<GameHost>(o);
    host->start();
    return host;
}

int32_t untilChoice(GameHost& host) {
    // At most 400 steps of 5 s, about 33 minutes of story time; the result is -1 when nobody has
    // asked by then.
    for (int i = 0; i < 400 && firstOffered() < 0; ++i) host.advance(5);
    return firstOffered();
}

// The whole stored text must match, so callers put "$p$" in front of a line the player sent.
bool stored(int32_t dialog, const std::string& text) {
    const auto it = CsGlobals::allMessage.find(dialog);
    if (it == CsGlobals::allMessage.end()) return false;
    for (const auto& m : it->second)
        if (m == text) return true;
    return false;
}

TEST(Host, APauseSavesAndPlansAndTheNextStartHasEverything) {
    testing::TempDir data;
    const auto start = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 0);
    std::string sent;
    int32_t dialog = -1;
    {
        // The first host lives only in this block and is destroyed before the shared state below
        // is reset.
        auto host = hostAt(data.path(), start);
        dialog = untilChoice(*host);
        ASSERT_GE(dialog, 0);
        host->list()->openRow(dialog);
        auto* answers = qobject_cast<QAbstractItemModel*>(host->conversation()->answers());
        ASSERT_GT(answers->rowCount(), 0);
        // Read before answering, because the offered answers go away once one is sent.
        sent = answers->index(0, 0).data(Qt::DisplayRole).toString().toStdString();
        host->conversation()->answer(0);
        host->advance(1);
        host->pause();
        EXPECT_TRUE(std::filesystem::exists(data.path() / "Progress.json"));
        EXPECT_FALSE(host->recordedNotifications().sent.empty()) << "the pause plans what comes next";
    }
    // The messages live in process-wide CsGlobals, so without this reset the answer would still be
    // in memory and the check would pass even if nothing had been saved.
    CsGlobals::resetCsGlobals();
    auto again = hostAt(data.path(), start.addSeconds(120));
    EXPECT_TRUE(stored(dialog, "$p$" + sent)) << "the answer was kept";
}

TEST(Host, KeysOpenTheSelectedDialogAnswerAndGoBack) {
    testing::TempDir data;
    auto host = hostAt(data.path(), platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 0));
    QQmlApplicationEngine engine;
    host->exposeTo(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Parlevo/Main.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    ASSERT_NE(window, nullptr);
    host->setWindow(window);
    // Key events are sent to the window, so it must be active and on screen before the first one.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const int32_t dialog = untilChoice(*host);
    ASSERT_GE(dialog, 0);
    auto* rows = qobject_cast<QAbstractItemModel*>(host->list());
    // Counts how far down the dialog sits, which is also the number of Down presses needed: row 2
    // takes two. Role UserRole + 1 is read as the row's dialog.
    int row = 0;
    while (row < rows->rowCount() && rows->index(row, 0).data(Qt::UserRole + 1).toInt() != dialog) ++row;
    ASSERT_LT(row, rows->rowCount());

    // The first row is selected; Down moves the selection to the dialog that asks, Return opens it.
    for (int i = 0; i < row; ++i) QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(host->currentDialog(), dialog);

    auto* answers = qobject_cast<QAbstractItemModel*>(host->conversation()->answers());
    ASSERT_GT(answers->rowCount(), 0);
    const std::string top = answers->index(0, 0).data(Qt::DisplayRole).toString().toStdString();
    QTest::keyClick(window, Qt::Key_1);
    EXPECT_TRUE(stored(dialog, "$p$" + top)) << "1 sends the answer shown at the top";
    // One answer uses up the whole offer, so none of the others can be sent after it.
    EXPECT_EQ(answers->rowCount(), 0);

    QTest::keyClick(window, Qt::Key_Escape);
    host->advance(0.5);
    EXPECT_EQ(host->currentDialog(), -1);
}

}  // namespace
}  // namespace parlevo::app
