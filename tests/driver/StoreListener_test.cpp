/*
 * Tests that the conversation store can be followed from its announcements alone. A mirror
 * registers as a listener, copies the store once, then grows the copy from what it hears and
 * counts announcements that do not fit; the tests compare copy and store after single store calls
 * and after a story is played, restarted and reloaded. The last test changes the listener list
 * during an announcement. That list belongs to the global store and outlives a test's local
 * listeners, so they have to be removed before they go out of scope.
 */
#include "driver/StoreListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DriverFixture.h"
#include "persistence/progressSaving.h"

namespace parlevo::driver {
namespace {

// Knows the store only from what it announced: a copy of the messages, read again on a reset and
// grown by one entry per announced message. Checks that each announced index is the next one and
// that the message has its time.
class StoreMirror final : public StoreListener {
public:
    // The first copy goes through storeReset, so resets is already 1 after construction. Tests
    // therefore compare with an earlier value, not with zero.
    StoreMirror() {
        storeReset();
        CsGlobals::storeListeners.add(this);
    }
    ~StoreMirror() override { CsGlobals::storeListeners.remove(this); }

    void messageAppended(int32_t dialog, size_t index) override {
        heard.emplace_back(dialog, index);
        auto& mine = messages[dialog];
        // at() throws for a dialog the store does not hold, where operator[] would add an empty
        // one and change the store under test.
        const auto& stored = CsGlobals::allMessage.at(dialog);
        if (index != mine.size() || index >= stored.size() || CsGlobals::allTime.at(dialog).size() != stored.size())
            ++outOfStep;
        else
            mine.push_back(stored[index]);
    }
    // Dialogs without messages are left out here and in stored(), because a dialog can exist
    // before its first message and no announcement tells of it.
    void storeReset() override {
        ++resets;
        messages.clear();
        for (const auto& [dialog, list] : CsGlobals::allMessage)
            if (!list.empty()) messages[dialog] = list;
    }
    // The store's dialogs that hold messages.
    static std::map<int32_t, Strings> stored() {
        std::map<int32_t, Strings> out;
        for (const auto& [dialog, list] : CsGlobals::allMessage)
            if (!list.empty()) out[dialog] = list;
        return out;
    }

    std::map<int32_t, Strings> messages;
    std::vector<std::pair<int32_t, size_t>> heard;
    int resets = 0;
    int outOfStep = 0;
};

class StoreListenerTest : public DriverTest {
protected:
    // Equal maps are not enough: a wrong announcement followed by a reset leaves equal maps, and
    // only the counter, which a reset does not clear, still shows it.
    void expectInStep(const StoreMirror& m) {
        EXPECT_EQ(m.messages, StoreMirror::stored());
        EXPECT_EQ(m.outOfStep, 0);
    }
};

TEST_F(StoreListenerTest, EveryWayOfStoringAMessageIsAnnounced) {
    StoreMirror m;
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::pair<int32_t, size_t>> heard;
    };
    // The steps build on each other, so their order matters. The repeat is refused because the
    // first step stored the same text and time; StoreMessage takes it anyway, at index 1. The
    // opening history is closed before the fast event, which then announces just its own two
    // lines, and the tapped answer follows them at index 2.
    const Step steps[] = {
        {"AddMessage", [&] { CsGlobals::AddMessage(3, "a", now()); }, {{3, 0}}},
        {"a refused repeat", [&] { CsGlobals::AddMessage(3, "a", now()); }, {}},
        {"StoreMessage", [&] { CsGlobals::StoreMessage(3, "a", now()); }, {{3, 1}}},
        {"closing the opening history", [&] { CsGlobals::SubtractTwoWeeks(); }, {{1, 0}}},
        {"a fast event",
         [&] {
             auto ev = event(4, 0, {"Старое[-3;10:15]", "@Ответ[-2]"}, {});
             ev.FlagFast = true;
             mc().fastEventHandler(ev);
         },
         {{4, 0}, {4, 1}}},
        {"a tapped answer",
         [&] {
             CsGlobals::allCurrentChoices[4] = {{0, {{"Да", 2}}}};
             game->dialog.load(4);
             game->dialog.tapAnswer("Да");
         },
         {{4, 2}}},
        {"a delivered line in a new dialog", [&] { mc().InstantMessage("Привет", now(), 5, 0, false); }, {{5, 0}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        m.heard.clear();
        s.run();
        EXPECT_EQ(m.heard, s.heard);
        expectInStep(m);
    }
}

TEST_F(StoreListenerTest, APlayedStoryRestartedAndReloadedIsFollowedThroughAnnouncementsAlone) {
    StoreMirror m;
    mc().start();
    ASSERT_TRUE(game->tp.time.runUntil([] { return CsGlobals::allCurrentChoices.contains(1); }, 600));
    expectInStep(m);
    EXPECT_FALSE(m.heard.empty());

    // Restart: the store is emptied and announced as reset.
    const int resets = m.resets;
    mc().resetProgress();
    EXPECT_GT(m.resets, resets);
    expectInStep(m);
    ASSERT_TRUE(game->tp.time.runUntil([] { return CsGlobals::allCurrentChoices.contains(1); }, 600));
    expectInStep(m);

    // The program stops and starts again: the progress file replaces the store.
    mc().onPause(true);
    restartProgram();
    // Taken after the restart has emptied the store, so the reset counted below comes from start()
    // loading the progress file.
    const int beforeLoad = m.resets;
    mc().start();
    EXPECT_GT(m.resets, beforeLoad);
    // Without this, two empty maps would pass as being in step.
    EXPECT_FALSE(StoreMirror::stored().empty());
    expectInStep(m);
}

TEST_F(StoreListenerTest, ListenersLeaveAndJoinWhileTheyHear) {
    // The swap happens inside the first announcement: Late joins too late for "a" and hears "b",
    // while Leaver hears "a" alone.
    struct Leaver final : StoreListener {
        void messageAppended(int32_t, size_t) override {
            ++heard;
            CsGlobals::storeListeners.remove(this);
            CsGlobals::storeListeners.add(&late);
        }
        struct Late final : StoreListener {
            void messageAppended(int32_t, size_t) override { ++heard; }
            int heard = 0;
        } late;
        int heard = 0;
    } leaver;
    CsGlobals::storeListeners.add(&leaver);
    CsGlobals::AddMessage(3, "a", now());
    CsGlobals::AddMessage(3, "b", now());
    CsGlobals::storeListeners.remove(&leaver.late);
    EXPECT_EQ(leaver.heard, 1);
    EXPECT_EQ(leaver.late.heard, 1);  // from the second message on
}

}  // namespace
}  // namespace parlevo::driver
