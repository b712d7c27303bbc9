/*
 * Checks three parts of thread: the lock derived from its start states, the map of states it owns
 * by identifier, and the time of its last message, which is read from the platform clock.
 */
#include "core/thread.h"

#include <gtest/gtest.h>

#include "support/TestPlatform.h"

using namespace parlevo::core;

namespace {

TEST(thread, StartConditionDecidesTheInitialLock) {
    struct Case {
        std::vector<int32_t> start;
        bool lockedBefore;
        bool lockedAfter;
    };
    // A start list with 0 leaves the lock as it was, and one without 0 sets it. The last case
    // shows that the call never opens a thread that was locked before.
    const Case cases[] = {
        {{0}, false, false}, {{0, 55}, false, false}, {{55}, false, true}, {{12}, false, true}, {{0}, true, true},
    };
    for (const auto& c : cases) {
        thread th;
        th.StartState(c.start);
        th.MLock(c.lockedBefore);
        th.checkAndSetLock();
        EXPECT_EQ(th.MLock(), c.lockedAfter) << c.start.front();
    }
    thread empty;
    EXPECT_THROW(empty.checkAndSetLock(), std::runtime_error);
}

TEST(thread, StatesAreKeyedByIdentifierOnce) {
    thread th;
    th.addState(std::make_unique<stateEnterWord>(3, "", std::vector<OptionalId>{4}));
    // The identifier alone decides, so a second state 3 is refused although its list differs, and
    // the map keeps one entry.
    EXPECT_THROW(th.addState(std::make_unique<stateEnterWord>(3, "", std::vector<OptionalId>{})), std::runtime_error);
    th.deleteState(99);
    EXPECT_EQ(th.MIDToIState().size(), 1u);
    EXPECT_NE(th.state(3), nullptr);
    th.deleteState(3);
    EXPECT_EQ(th.state(3), nullptr);
}

TEST(thread, UpdateLastTimeTakesTheClock) {
    parlevo::testing::TestPlatform p;
    thread th;
    EXPECT_TRUE(th.MTimeLastMessage().isMin());
    th.updateLastTime();
    EXPECT_EQ(th.MTimeLastMessage(), p.clock.now());
}

}  // namespace
