// Every screen of the real game, in every colour mode, at every font size and at phone and desktop
// window sizes, shows its texts whole (testwindow::layoutProblems). Problems name the screen, the
// text and where it was.
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameWindow.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "models/ConversationScreen.h"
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
        CsGlobals::StoreMessage(9, driver::storedGroupLine("DEVO", " — Проверь почту, там всё, что мы нашли про старый дом на окраине."), now);
        CsGlobals::StoreMessage(9, driver::storedGroupLine("VaruR0e", " — Ссылку скинь: https://example.org/a/very/long/address"), now);
        CsGlobals::StoreMessage(9, driver::storedSent("Хорошо, сейчас посмотрю и отвечу вам обоим"), now);
        const int32_t offered = testwindow::firstOffered();
        for (const WindowSize size : sizes) {
            w.window->resize(size.width, size.height);
            for (const float font : fonts) {
                CsGlobals::FontCoefficient = font;
                w.host->applyMode();
                const std::string where = "mode " + std::to_string(mode) + ", " + std::to_string(size.width) + "x" +
                                          std::to_string(size.height) + ", font " + std::to_string(font) + ": ";
                const QString shot = QStringLiteral("layout-m%1-%2x%3-f%4-").arg(mode).arg(size.width).arg(size.height).arg(static_cast<int>(font * 100));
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
        EXPECT_TRUE(w.qmlWarnings.isEmpty()) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
}  // namespace parlevo::app
