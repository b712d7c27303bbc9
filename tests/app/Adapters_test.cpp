// The Qt list models over the screen models: Qt's own model checker watches every change while a
// story is played through them, and the rows they show match the screen models.
#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <memory>

#include "GameHost.h"
#include "GameWindow.h"
#include "models/AchievementsScreen.h"
#include "models/ConversationScreen.h"
#include "models/DialogRowsModel.h"
#include "models/PanelBadge.h"
#include "models/PictureViewer.h"
#include "models/SettingsScreen.h"
#include "chat/Controller_Dialog.h"
#include "driver/CsGlobals.h"
#include "models/ListAdapter.h"
#include "platform/DateTime.h"
#include "support/TestPlatform.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;

class Adapters : public ::testing::Test {
protected:
    void SetUp() override {
        HostOptions o;
        o.assets = testing::fixture("story");
        o.data = data.path();
        o.simulatedStartTicks = platform::DateTime::fromLocal(2024, 3, 15, 12, 0, 0).ticks();
        host = std::make_unique<GameHost>(o);
        // Every list adapter, attached before any data arrives, so that every change is checked.
        for (QAbstractItemModel* m : std::initializer_list<QAbstractItemModel*>{
                 host->list(), host->conversation()->bubbles(), host->conversation()->answers(), host->settings(), host->achievements()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::Fatal));
        host->start();
    }
    int rows(QObject* m) const { return qobject_cast<QAbstractItemModel*>(m)->rowCount(); }
    // Plays until some dialog offers answers.
    int32_t untilChoice() {
        for (int i = 0; i < 600; ++i) {
            if (const int32_t dialog = testwindow::firstOffered(); dialog >= 0) return dialog;
            host->advance(10);
        }
        ADD_FAILURE() << "no choice within 100 minutes";
        return -1;
    }

    testing::TempDir data;
    std::unique_ptr<GameHost> host;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(Adapters, FollowTheModelsThroughListConversationAnswerAndBack) {
    const int32_t dialog = untilChoice();
    ASSERT_GE(dialog, 0);
    EXPECT_GT(rows(host->list()), 0);

    host->list()->openRow(dialog);
    EXPECT_EQ(host->currentDialog(), dialog);
    const int shown = rows(host->conversation()->bubbles());
    EXPECT_GT(shown, 0);
    const int offered = rows(host->conversation()->answers());
    ASSERT_GT(offered, 0);

    host->conversation()->answer(0);
    EXPECT_EQ(rows(host->conversation()->answers()), 0);
    EXPECT_EQ(rows(host->conversation()->bubbles()), shown + 1) << "the answer is one more bubble";
    const QModelIndex last = qobject_cast<QAbstractItemModel*>(host->conversation()->bubbles())->index(shown, 0);
    EXPECT_EQ(last.data(Qt::UserRole + 1).toString(), QStringLiteral("sent"));

    host->advance(600);
    host->conversation()->back();
    host->advance(1);
    EXPECT_EQ(host->currentDialog(), -1);
    EXPECT_LE(rows(host->conversation()->bubbles()), 50);

    // The settings rows change in place as the switches, the mode and the font change.
    host->list()->openSettings();
    const int settingsRows = rows(host->settings());
    EXPECT_GT(settingsRows, 0);
    host->settings()->modeRight();
    host->settings()->fontRight();
    host->settings()->setSwitch(static_cast<int>(settings::WorkWithSettings::Action::Sound), true);
    EXPECT_EQ(rows(host->settings()), settingsRows);
    host->stepBack();
    host->list()->openAchievements();
    host->advance(1);
    host->stepBack();
}

}  // namespace
}  // namespace parlevo::app
