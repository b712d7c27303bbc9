// Every screen of the real game, in every colour mode, at every font size and at phone and desktop
// window sizes, shows its texts whole (testwindow::layoutProblems). Problems name the screen, the
// text and where it was.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameWindow.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "models/ConversationScreen.h"
#include "models/StoryOverlay.h"
#include "models/DialogRowsModel.h"
#include "platform/DateTime.h"
#include "theme/Theme.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;
using testwindow::GameWindow;

struct WindowSize {
    int width;
    int height;
};

// Goes through 3 modes, 4 window sizes and 3 fonts with 5 screens each, 180 grabs in all. The
// story is played once per mode and the same window is then resized, so the sizes and fonts are
// compared on one played story.
TEST(Layout, NoTextIsCutOrCoveredOnAnyScreenInAnyModeFontOrWindowSize) {
    const WindowSize sizes[] = {{360, 640}, {432, 768}, {1280, 800}, {1600, 1000}};
    const float fonts[] = {0.85f, 1.0f, 1.15f};
    for (int mode = 0; mode < 3; ++mode) {
        GameWindow w(mode, testwindow::answerShares);
        ASSERT_NE(w.window, nullptr) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
        // Far enough for achievements, answers on offer and a history in several chats.
        ASSERT_TRUE(w.playUntil([&] { return w.host->theme().newAchievements() && testwindow::firstOffered() >= 0; }, 11));
        // The group chat with long lines of both participants and a link.
        const auto now = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 30);
        // Stored directly, so the chat has long lines whatever the story has reached; applyMode in
        // the loop builds the list again with them. The address has no spaces, which tests how a
        // bubble breaks a long word.
        CsGlobals::StoreMessage(9, driver::storedGroupLine("DEVO", " — Проверь почту, там всё, что мы нашли про старый дом на окраине."), now);
        CsGlobals::StoreMessage(9, driver::storedGroupLine("VaruR0e", " — Ссылку скинь: https://example.org/a/very/long/address"), now);
        CsGlobals::StoreMessage(9, driver::storedSent("Хорошо, сейчас посмотрю и отвечу вам обоим"), now);
        // Read once; the loops below open this dialog but never answer it, so its offer is not
        // used up.
        const int32_t offered = testwindow::firstOffered();
        for (const WindowSize size : sizes) {
            w.window->resize(size.width, size.height);
            for (const float font : fonts) {
                CsGlobals::FontCoefficient = font;
                w.host->applyMode();
                const std::string where = "mode " + std::to_string(mode) + ", " + std::to_string(size.width) + "x" +
                                          std::to_string(size.height) + ", font " + std::to_string(font) + ": ";
                // Each combination gets its own file name, such as layout-m0-360x640-f85-list.
                const QString shot = QStringLiteral("layout-m%1-%2x%3-f%4-").arg(mode).arg(size.width).arg(size.height).arg(static_cast<int>(font * 100));
                // Grabs first because that waits for movement to end; positions read in the middle
                // of a slide could report overlaps that do not last. ADD_FAILURE does not stop the
                // test, so one run lists the problems of all screens.
                const auto check = [&](const char* screen) {
                    w.grab(shot + QString::fromLatin1(screen));
                    for (const std::string& p : testwindow::layoutProblems(w.window)) ADD_FAILURE() << where << screen << ": " << p;
                };
                check("list");
                for (const int32_t dialog : {offered, int32_t{9}}) {
                    w.host->list()->openRow(dialog);
                    w.host->advance(0.5);
                    check(dialog == 9 ? "group" : "answers");
                    w.host->conversation()->back();
                    w.host->advance(0.5);
                }
                w.host->list()->openSettings();
                check("settings");
                w.host->stepBack();
                w.host->list()->openAchievements();
                w.host->advance(1);
                check("achievements");
                w.host->stepBack();
            }
        }
        // Checked last, so it covers warnings from loading and from each screen opened in this
        // mode.
        EXPECT_TRUE(w.qmlWarnings.isEmpty()) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
    }
}

// Brings items with different parents into the window's coordinates, so that their edges can be
// compared.
QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Every screen with a header has a back control on its left and its title centred on the header,
// clear of the control; a wide window has room for the word "Назад" on all of them.
TEST(Layout, EveryHeaderHasABackControlAndACentredTitle) {
    GameWindow w(1);
    ASSERT_NE(w.window, nullptr);
    const auto now = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 30);
    // Gives dialog 3 a line, so there is a conversation to open below without playing the story.
    CsGlobals::StoreMessage(3, "Привет", now);
    w.host->applyMode();
    struct Case {
        int width, height;
        float font;
        bool labelled;  // the word beside the arrow on every header
    };
    // `name` chooses how the screen is opened and goes into the grab's name; `back` and `title`
    // are the objectNames looked up in the QML.
    struct Screen {
        const char* name;
        const char* back;
        const char* title;
    };
    const Screen screens[] = {{"conversation", "conversationBack", "conversationTitles"},
                              {"settings", "settingsBack", "settingsTitle"},
                              {"achievements", "achievementsBack", "achievementsTitle"}};
    // `labelled` false means only that the word is not checked, not that it must be missing. The
    // smallest window gets the largest font, where a title has the least room beside the control.
    for (const Case c : {Case{360, 640, 1.15f, false}, Case{432, 768, 1.0f, false}, Case{1280, 800, 1.0f, true}}) {
        w.window->resize(c.width, c.height);
        CsGlobals::FontCoefficient = c.font;
        w.host->applyMode();
        for (const Screen& s : screens) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
            // One side is a std::string, so this compares the characters and not the two pointers.
            if (s.name == std::string("conversation")) w.host->list()->openRow(3);
            if (s.name == std::string("settings")) w.host->list()->openSettings();
            if (s.name == std::string("achievements")) w.host->list()->openAchievements();
            w.host->advance(0.5);
            w.grab(QStringLiteral("header-%1-%2x%3").arg(QString::fromLatin1(s.name)).arg(c.width).arg(c.height));
            QQuickItem* back = testwindow::firstNamed(w.window, QString::fromLatin1(s.back));
            QQuickItem* title = testwindow::firstNamed(w.window, QString::fromLatin1(s.title));
            ASSERT_NE(back, nullptr);
            ASSERT_NE(title, nullptr);
            // The header is taken to be the back control's direct parent; an extra item between
            // them in the QML would make the centre below the wrong one.
            const QRectF header = sceneRect(back->parentItem());
            const QRectF b = sceneRect(back), t = sceneRect(title);
            // A header 360 wide from the window's left edge has its centre at 180, so the title's
            // may lie between 178.5 and 181.5.
            EXPECT_NEAR(t.center().x(), header.center().x(), 1.5) << "the title centred on its header";
            EXPECT_LE(b.right(), t.left() + 0.5) << "the title clear of the back control";
            if (c.labelled) {
                EXPECT_TRUE(back->property("labelled").toBool());
                // Searches below this control only, so the same word elsewhere can't satisfy the
                // check.
                QQuickItem* word = testwindow::firstNamed(back, QStringLiteral("backLabel"));
                ASSERT_NE(word, nullptr) << "\"Назад\" beside the arrow";
                EXPECT_EQ(word->property("text").toString(), QStringLiteral("Назад"));
                EXPECT_TRUE(b.contains(sceneRect(word)));
            }
            w.host->stepBack();
            w.host->advance(0.5);
        }
    }
}

// From 800 units on, the list stays on the left with the open conversation beside it; the bubbles
// and the settings rows keep to a reading column and the fonts stop growing with the window. The
// phone-shaped window is one full-width screen.
TEST(Layout, AWideWindowShowsTheListBesideTheConversationInAReadingColumn) {
    GameWindow w(0);
    ASSERT_NE(w.window, nullptr) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(w.playUntil([] { return testwindow::firstOffered() >= 0; }, 11));
    const int32_t offered = testwindow::firstOffered();
    struct Case {
        int width, height;
        bool wide;
    };
    const Case cases[] = {{432, 768, false}, {1280, 800, true}, {1920, 1080, true}};
    // 0 until the first wide window has been measured; 1280 sets it and 1920 is compared with it.
    int wideFont = 0;
    for (const Case c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        w.window->resize(c.width, c.height);
        // The theme hears of the new width through events, so the test waits until it has arrived
        // before applyMode works with it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.host->theme().windowWidth() == c.width; }, 2000));
        w.host->applyMode();
        w.host->list()->openRow(offered);
        w.host->advance(0.5);
        QQuickItem* conversation = testwindow::firstNamed(w.window, QStringLiteral("conversation"));
        ASSERT_NE(conversation, nullptr);
        // The narrow form slides the conversation in; the grab waits for it to come to rest.
        w.grab(QStringLiteral("wide-%1x%2-conversation").arg(c.width).arg(c.height));
        const QRectF pane = sceneRect(conversation);
        // Only bubbles wholly inside the window are measured; `shown` leaves out those scrolled
        // partly away.
        auto bubbles = testwindow::shown(w.window, QStringLiteral("body-received"));
        for (QQuickItem* b : testwindow::shown(w.window, QStringLiteral("body-sent"))) bubbles.push_back(b);
        ASSERT_FALSE(bubbles.empty());
        // Each starts at the opposite edge, so the first bubble replaces both. Together they give
        // the span of all bubbles: received from 440 and sent up to 1100 make 660, inside the
        // limit of 680.
        qreal left = c.width, right = 0;
        for (const QQuickItem* b : bubbles) {
            const QRectF r = sceneRect(b);
            left = std::min(left, r.left());
            right = std::max(right, r.right());
            EXPECT_TRUE(pane.contains(r)) << "a bubble outside the conversation's pane";
        }
        if (c.wide) {
            QQuickItem* list = testwindow::firstNamed(w.window, QStringLiteral("dialogList"));
            ASSERT_NE(list, nullptr) << "the list is hidden while a conversation is open";
            const QRectF l = sceneRect(list);
            EXPECT_LE(l.right(), pane.left() + 1) << "the list and the conversation overlap";
            EXPECT_GE(l.width(), 300);
            EXPECT_DOUBLE_EQ(pane.right(), c.width);
            // Both bounds are needed: the upper one catches bubbles stretched over a wide window,
            // the lower one a column squeezed to a strip.
            EXPECT_LE(right - left, 680) << "the bubbles spread wider than the reading column";
            EXPECT_GT(right - left, 300) << "the bubbles do not use the column";
            const auto answers = testwindow::shown(w.window, QStringLiteral("answerButton"));
            EXPECT_FALSE(answers.empty());
            for (const QQuickItem* a : answers) EXPECT_LE(a->width(), 680) << "an answer wider than the reading column";
            if (wideFont == 0) wideFont = w.host->theme().fontText();
            EXPECT_EQ(w.host->theme().fontText(), wideFont) << "the font grew with the window";
        } else {
            EXPECT_DOUBLE_EQ(pane.width(), c.width);
        }
        w.host->conversation()->back();
        w.host->advance(0.5);
        w.host->list()->openSettings();
        QQuickItem* rows = testwindow::firstNamed(w.window, QStringLiteral("settingsRows"));
        ASSERT_NE(rows, nullptr);
        const QRectF r = sceneRect(rows);
        w.grab(QStringLiteral("wide-%1x%2-settings").arg(c.width).arg(c.height));
        if (c.wide) {
            EXPECT_LE(r.width(), 680);
            // paneX is where the right pane begins, so rows starting left of it would lie over the
            // list.
            EXPECT_GE(r.left(), w.host->theme().paneX()) << "the settings cover the list";
        } else {
            EXPECT_DOUBLE_EQ(r.width(), c.width);
        }
        w.host->stepBack();
    }
    EXPECT_TRUE(w.qmlWarnings.isEmpty()) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
}

// The story's picture comes over everything, in a wide window too: nothing of the two panes, not
// even the line between them, shows through its dark bars.
TEST(Layout, TheStoryPictureCoversBothPanesInAWideWindow) {
    GameWindow w(1);
    ASSERT_NE(w.window, nullptr) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
    w.window->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.host->theme().windowWidth() == 1280; }, 2000));
    w.host->applyMode();
    ASSERT_TRUE(w.playUntil([&] { return w.host->overlay()->shown(); }, 5)) << "no story picture came";
    // The picture may still be fading in when playUntil stops. Steps of 0.05 s, at most 10 s in
    // all, finish the fade without running far past it; at less than full opacity the divider
    // would show through by right.
    for (int i = 0; i < 200 && w.host->overlay()->opacity() < 1; ++i) w.host->advance(0.05);
    ASSERT_GE(w.host->overlay()->opacity(), 1.0);
    const QImage shot = w.grab(QStringLiteral("wide-1280x800-story-picture"));
    // The divider is the last column before the right pane, hence the 1 taken off.
    const int divider = static_cast<int>(w.host->theme().paneX()) - 1;
    // The grab can have more pixels than units: a width of 2560 gives 2, and a divider at x 400 is
    // then read at 800.
    const qreal ratio = shot.width() / 1280.0;
    const QColor line = w.host->theme().headerLineColour();
    for (const int y : {10, 400, 790}) {
        const int x = static_cast<int>(divider * ratio), py = static_cast<int>(y * ratio);
        // The pixels two to each side lie beside the line, so they show what the picture alone
        // looks like there.
        const QColor at = shot.pixelColor(x, py), before = shot.pixelColor(x - 2, py), after = shot.pixelColor(x + 2, py);
        // Under the picture the divider's column looks like the columns beside it.
        const auto near = [&](int a, int b, int c) { return std::abs(a - (b + c) / 2) <= 24; };
        // Each channel may differ from the mean of its neighbours by 24, which leaves room for
        // detail in the picture: beside 20 and 30 the mean is 25, so 49 passes and 50 does not.
        // The line's exact colour fails whatever its neighbours are.
        EXPECT_TRUE(at != line && near(at.red(), before.red(), after.red()) &&
                    near(at.green(), before.green(), after.green()) && near(at.blue(), before.blue(), after.blue()))
            << "the pane divider shows through the picture at y " << y << ": " << at.name().toStdString() << " between "
            << before.name().toStdString() << " and " << after.name().toStdString();
    }
}

}  // namespace
}  // namespace parlevo::app
