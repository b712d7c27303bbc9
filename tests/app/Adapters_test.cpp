// The Qt list models over the screen models: Qt's own model checker watches every change while a
// story is played through them, and the rows they show match the screen models.
#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <memory>

#include "GameHost.h"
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
        // Attached before any data arrives, so that every change is checked.
        for (QObject* m : {host->rows(), host->bubbles(), host->answers()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                qobject_cast<QAbstractItemModel*>(m), QAbstractItemModelTester::FailureReportingMode::Fatal));
        host->start();
    }
    int rows(QObject* m) const { return qobject_cast<QAbstractItemModel*>(m)->rowCount(); }
    // Plays until some dialog offers answers.
    int32_t untilChoice() {
        for (int i = 0; i < 600; ++i) {
            for (const auto& [dialog, byThread] : CsGlobals::allCurrentChoices)
                if (!byThread.empty() && !byThread.begin()->second.empty()) return dialog;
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
    EXPECT_GT(rows(host->rows()), 0);

    host->openRow(dialog);
    EXPECT_EQ(host->currentDialog(), dialog);
    const int shown = rows(host->bubbles());
    EXPECT_GT(shown, 0);
    const int offered = rows(host->answers());
    ASSERT_GT(offered, 0);

    host->answer(0);
    EXPECT_EQ(rows(host->answers()), 0);
    EXPECT_EQ(rows(host->bubbles()), shown + 1) << "the answer is one more bubble";
    const QModelIndex last = qobject_cast<QAbstractItemModel*>(host->bubbles())->index(shown, 0);
    EXPECT_EQ(last.data(Qt::UserRole + 1).toString(), QStringLiteral("sent"));

    host->advance(600);
    host->back();
    host->advance(1);
    EXPECT_EQ(host->currentDialog(), -1);
    EXPECT_LE(rows(host->bubbles()), 50);
}

}  // namespace
}  // namespace parlevo::app
