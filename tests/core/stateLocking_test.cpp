/*
 * Exercises stateLocking, a table of six records that each bar some target states until one of the
 * record's unlocking states is passed to unlockingState. Questions go through checkLockingState
 * and getLockingRecord, while unlockingState opens a record and puts a line for the player in an
 * eventQueue. The last tests cover a table that has grown too long and one read back from saved
 * JSON. The fixture gives each test its own table and queue.
 */
#include "core/stateLocking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventQueue.h"
#include "driver/CsGlobals.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "support/TestPlatform.h"

namespace parlevo::core {
namespace {

using driver::CsGlobals;

const std::string NoStamp1 = "У вас нет печати #1";
const std::string NoDocument = "У вас нет документа под печать, получите его в Терминале.";
const std::string GotDocument = "Вам дали пустой документ. Нужно поставить печать #1 и печать #2.";
const std::string HaveDocument = "Документ уже получен.";

class stateLockingTest : public ::testing::Test {
protected:
    // speedTyping is static and outlives a test, so it is pinned before each one.
    void SetUp() override { CsGlobals::speedTyping = 0.5f; }
    parlevo::testing::TestPlatform p;
    stateLocking table;
    eventQueue eq;
};

TEST_F(stateLockingTest, FreshTableRefusesTargetsWithTheEarliestRecordsMessage) {
    struct Case {
        int32_t target;
        std::string lockMessage;
    };
    // 402 and 425 each fit two records: they are targets of the document's record and also the
    // unlocking states of the stamps. The first match in table order wins, so both report the
    // missing document.
    const Case cases[] = {
        {474, NoStamp1},                  // stamp #1 not yet set
        {402, NoDocument},                // a target of record 1 before it unlocks record 2
        {425, NoDocument},
        {475, "У вас нет печати #2"},
        {1067, "Не полезу туда. Я не знаю, что мы ищем, надо поискать какие-нибудь зацепки."},
        {1071, "Я не знаю логин((("},
        {1074, "Я не знаю пароль((("},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(table.checkLockingState(c.target)) << c.target;
        const lockRecord* r = table.getLockingRecord(c.target);
        ASSERT_NE(r, nullptr) << c.target;
        EXPECT_EQ(r->LockMessage(), c.lockMessage) << c.target;
    }
    // A free state may still belong to a record: 426 unlocks one, so getLockingRecord finds it
    // below although checkLockingState lets it pass.
    for (const int32_t free : {426, 1069, 1, 473}) {
        EXPECT_FALSE(table.checkLockingState(free)) << free;
    }
    EXPECT_EQ(table.getLockingRecord(426), &table.records[0]);  // found by its unlocking state
    EXPECT_EQ(table.getLockingRecord(1), nullptr);
}

TEST_F(stateLockingTest, UnlockingStateQueuesUnlockMessageThenRepeatMessage) {
    const auto now = p.clock.now();
    table.unlockingState(426, eq, 2, 15);
    ASSERT_EQ(eq.Queue().size(), 1u);
    const eventState& first = eq.Queue().front();
    EXPECT_EQ(first.Messages, std::vector<std::string>{GotDocument});
    EXPECT_EQ(first.Th, 2);
    EXPECT_EQ(first.Origin, 15);
    EXPECT_EQ(first.PublishTime, now);
    // The length comes from platform::text::length because size() would count two bytes for each
    // Cyrillic letter in UTF-8.
    EXPECT_FLOAT_EQ(first.DelayForTyping.at(0), static_cast<float>(platform::text::length(GotDocument)) / 7.0f);
    EXPECT_FALSE(table.records[0].IsLock());
    EXPECT_FALSE(table.checkLockingState(402));
    EXPECT_FALSE(table.checkLockingState(425));

    table.unlockingState(426, eq, 2, 15);
    ASSERT_EQ(eq.Queue().size(), 2u);
    EXPECT_EQ(eq.Queue().back().Messages, std::vector<std::string>{HaveDocument});

    table.unlockingState(427, eq, 2, 15);  // unlocks nothing
    EXPECT_EQ(eq.Queue().size(), 2u);
}

// unlockingState does not ask whether 402 or 425 is itself still barred, so both stamps can be set
// while the document's record stays locked.
TEST_F(stateLockingTest, BothStampsOpenTheirTargets) {
    table.unlockingState(402, eq, 0, 1);
    table.unlockingState(425, eq, 0, 1);
    std::vector<std::string> queued;
    for (const auto& e : eq.Queue()) queued.push_back(e.Messages.front());
    EXPECT_EQ(queued, (std::vector<std::string>{"Ура! Печать #1 поставлена!", "Ура! Печать #2 поставлена!"}));
    for (const int32_t target : {474, 432, 475, 431}) EXPECT_FALSE(table.checkLockingState(target)) << target;
    // The document itself was never handed out.
    EXPECT_TRUE(table.checkLockingState(402));
}

TEST_F(stateLockingTest, ExtraRecordsAtTheFrontAreDroppedOnCheck) {
    const lockRecord firstOfTable = table.records.front();
    table.records.insert(table.records.begin(), 2, lockRecord("old", "", "", {999}, {998}));
    ASSERT_EQ(table.records.size(), 8u);
    // The check trims the table from the front, 8 records to 6, so the two inserted ones no longer
    // have a say about 999.
    EXPECT_FALSE(table.checkLockingState(999));
    ASSERT_EQ(table.records.size(), 6u);
    EXPECT_EQ(table.records.front().LockMessage(), firstOfTable.LockMessage());
    EXPECT_EQ(table.getLockingRecord(999), nullptr);
}

TEST_F(stateLockingTest, SavedTableReplacesTheFixedOne) {
    stateLocking saved;
    saved.records[3].IsLock(false);  // the laptop was found
    const std::string text = platform::json::toText(saved);
    // Members in the order the progress file keeps them.
    const auto pos = [&](const char* name) { return text.find(std::string("\"") + name + "\""); };
    // find returns the first occurrence, so these are positions within the first record.
    EXPECT_LT(pos("LockMessage"), pos("UnlockMessage"));
    EXPECT_LT(pos("UnlockMessage"), pos("LockedStates"));
    EXPECT_LT(pos("LockedStates"), pos("UnlockedStates"));
    EXPECT_LT(pos("UnlockedStates"), pos("IsLock"));
    EXPECT_LT(pos("IsLock"), pos("RepeatMessage"));

    stateLocking restarted;
    platform::json::fromText(text, restarted, "progress");
    EXPECT_EQ(platform::json::toText(restarted), text);
    // Reading replaces the six records a new table starts with; appending would give 12. The size
    // is checked before checkLockingState runs, because that call would trim a longer table.
    ASSERT_EQ(restarted.records.size(), 6u);
    EXPECT_FALSE(restarted.checkLockingState(1067));
    EXPECT_TRUE(restarted.checkLockingState(1071));
    restarted.unlockingState(1069, eq, 0, 7);
    ASSERT_EQ(eq.Queue().size(), 1u);
    EXPECT_EQ(eq.Queue().front().Messages.front(), "Что вводить первым?");
}

}  // namespace
}  // namespace parlevo::core
