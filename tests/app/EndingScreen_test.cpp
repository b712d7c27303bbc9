// The closing screen once the story has ended: it comes up over the dialog list with where the
// story ended and the achievements, in every mode; its "Заново" asks before it restarts, and it goes
// away by its own button or the back key, until the story ends again.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "GameHost.h"
#include "GameWindow.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "models/EndingScreen.h"
#include "theme/Theme.h"
#include "platform/DateTime.h"
#include "platform/Platform.h"
#include "services/AlertQueue.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;
using namespace testwindow;

void click(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The story ends in its closing dialog with this line.
void endTheStory(GameWindow& w) {
    CsGlobals::StoreMessage(driver::mainComposition::EndGameDialog, "Калитка открыта.",
                            platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 30));
    CsGlobals::endGame = true;
    w.host->applyMode();  // the list is built again, as after every delivered line
    w.host->advance(0.5);
}

TEST(EndingScreen, ComesUpOverTheListWithWhereTheStoryEndedAndTheAchievements) {
    struct Size {
        int width, height;
    };
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        GameWindow w(mode);
        ASSERT_NE(w.window, nullptr);
        // Far enough for an achievement.
        ASSERT_TRUE(w.playUntil([&] { return w.host->theme().newAchievements(); }, 11));
        w.grab(QStringLiteral("ending-before-mode") + QString::number(mode));
        EXPECT_EQ(firstNamed(w.window, QStringLiteral("endingScreen")), nullptr) << "not before the end";
        endTheStory(w);
        for (const Size size : {Size{360, 640}, Size{432, 768}, Size{1280, 800}}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
            w.window->resize(size.width, size.height);
            w.host->advance(0.5);
            w.grab(QStringLiteral("ending-mode%1-%2x%3").arg(mode).arg(size.width).arg(size.height));
            QQuickItem* screen = firstNamed(w.window, QStringLiteral("endingScreen"));
            ASSERT_NE(screen, nullptr);
            QQuickItem* line = firstNamed(w.window, QStringLiteral("endingLastLine"));
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(line->property("text").toString().contains(QStringLiteral("Калитка открыта.")));
            QQuickItem* count = firstNamed(w.window, QStringLiteral("endingAchievements"));
            ASSERT_NE(count, nullptr);
            const QStringList unlocked = w.host->ending()->achievements();
            const int total = w.host->ending()->achievementTotal();
            ASSERT_FALSE(unlocked.isEmpty());
            EXPECT_LT(unlocked.size(), total);
            EXPECT_EQ(count->property("text").toString(), QStringLiteral("Открыто достижений: %1 из %2").arg(unlocked.size()).arg(total));
            QQuickItem* titles = firstNamed(w.window, QStringLiteral("endingAchievementList"));
            ASSERT_NE(titles, nullptr);
            for (const QString& title : unlocked) EXPECT_TRUE(titles->property("text").toString().contains(title)) << title.toStdString();
            for (const std::string& p : layoutProblems(w.window)) ADD_FAILURE() << p;
        }
        w.window->resize(432, 768);

        // Not over a conversation: it waits on the list.
        w.host->list()->openRow(driver::mainComposition::EndGameDialog);
        w.grab(QStringLiteral("ending-conversation-mode") + QString::number(mode));
        EXPECT_EQ(firstNamed(w.window, QStringLiteral("endingScreen")), nullptr);
        w.host->stepBack();
        w.grab(QStringLiteral("ending-again-mode") + QString::number(mode));
        EXPECT_NE(firstNamed(w.window, QStringLiteral("endingScreen")), nullptr);
    }
}

TEST(EndingScreen, ItsRestartAsksFirstAndItGoesAwayByItsButtonOrTheBackKey) {
    GameWindow w(1);
    ASSERT_NE(w.window, nullptr);
    endTheStory(w);
    w.grab(QStringLiteral("ending-buttons"));
    QQuickItem* restart = firstNamed(w.window, QStringLiteral("endingRestart"));
    ASSERT_NE(restart, nullptr);
    platform::Alerts* recorded = std::exchange(platform::current().alerts, w.host->alerts());
    click(w.window, restart);
    platform::current().alerts = recorded;
    ASSERT_TRUE(w.host->alerts()->isOpen()) << "a restart is confirmed first";
    EXPECT_EQ(w.host->alerts()->labels().value(0), QStringLiteral("Заново"));
    w.host->alerts()->dismiss();
    EXPECT_TRUE(CsGlobals::endGame) << "nothing restarted without the confirmation";

    QQuickItem* close = firstNamed(w.window, QStringLiteral("endingClose"));
    ASSERT_NE(close, nullptr);
    click(w.window, close);
    w.grab(QStringLiteral("ending-closed"));
    EXPECT_EQ(firstNamed(w.window, QStringLiteral("endingScreen")), nullptr);
    EXPECT_EQ(w.host->screen(), GameHost::List);
    endTheStory(w);
    EXPECT_EQ(firstNamed(w.window, QStringLiteral("endingScreen")), nullptr) << "put away until the story ends anew";

    // A story played anew and ended again comes to it once more; the back key puts it away.
    CsGlobals::endGame = false;
    w.host->ending()->refresh();
    endTheStory(w);
    w.grab(QStringLiteral("ending-anew"));
    ASSERT_NE(firstNamed(w.window, QStringLiteral("endingScreen")), nullptr);
    QTest::keyClick(w.window, Qt::Key_Escape);
    w.grab(QStringLiteral("ending-escaped"));
    EXPECT_EQ(firstNamed(w.window, QStringLiteral("endingScreen")), nullptr);
    EXPECT_EQ(w.host->screen(), GameHost::List);
}

}  // namespace
}  // namespace parlevo::app
