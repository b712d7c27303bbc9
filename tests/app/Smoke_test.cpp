// The window as the program loads it, over the real game: every screen in every colour mode is
// drawn without a single QML warning (a broken binding, a type error, a missing file).
#include <QAbstractItemModel>
#include <gtest/gtest.h>

#include "GameWindow.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "models/ConversationScreen.h"
#include "models/DialogRowsModel.h"
#include "models/PictureViewer.h"
#include "platform/DateTime.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;
using testwindow::GameWindow;

TEST(AppSmoke, EveryScreenInEveryModeDrawsWithoutAQmlWarning) {
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        GameWindow w(mode);
        ASSERT_NE(w.window, nullptr) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
        w.playUntil([&] { return w.answersGiven >= 2; }, 3);
        w.grab(QStringLiteral("smoke-list"));
        // The group chat holds every kind of bubble: text, link, picture, voice, sent.
        const auto now = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 30);
        CsGlobals::StoreMessage(9, driver::storedGroupLine("DEVO", " — Ссылку скинь: https://example.org/a"), now);
        CsGlobals::StoreMessage(9, driver::storedMedia("images\\envelope.png, image", "DEVO"), now);
        CsGlobals::StoreMessage(9, driver::storedMedia("sounds\\devo_warning.ogg, image", "VaruR0e"), now);
        CsGlobals::StoreMessage(9, driver::storedSent("Я с вами"), now);
        w.host->applyMode();
        for (const int32_t dialog : CsGlobals::allDialogs) {
            w.host->list()->openRow(dialog);
            w.host->advance(0.5);
            w.grab(QStringLiteral("smoke-dialog"));
            w.host->conversation()->back();
            w.host->advance(0.5);
        }
        w.host->list()->openRow(9);
        auto* bubbles = w.host->conversation()->bubbles();
        for (int i = 0; i < bubbles->rowCount(); ++i)
            if (bubbles->index(i, 0).data(Qt::UserRole + 1).toString() == QStringLiteral("groupImage")) w.host->conversation()->tapBubble(i);
        EXPECT_TRUE(w.host->viewer()->open());
        w.grab(QStringLiteral("smoke-viewer"));
        w.host->stepBack();
        w.host->stepBack();
        w.host->list()->openSettings();
        w.grab(QStringLiteral("smoke-settings"));
        w.host->stepBack();
        w.host->list()->openAchievements();
        w.host->advance(1);
        w.grab(QStringLiteral("smoke-achievements"));
        w.host->stepBack();
        w.grab(QStringLiteral("smoke-back"));
        EXPECT_TRUE(w.qmlWarnings.isEmpty()) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
}  // namespace parlevo::app
