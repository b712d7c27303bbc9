/*
 * Checks the animated typing text and where it is shown. Three maps in mc's typingInfo, keyed by
 * dialogue, hold a timer, an on/off flag and the current text; frame() moves the text on and
 * passes it to the header of the open dialogue or to the row in the list. The tests fill these
 * maps directly, so no event has to start the indicator.
 */
#include <gtest/gtest.h>

#include "DriverFixture.h"

namespace parlevo::driver {
namespace {

class TypingTest : public DriverTest {
protected:
    // The zero timer makes the first step due on the next frame.
    void startTyping(int32_t origin, const std::string& text) {
        mc().typingInfo.currentDialogue[origin] = 0.0f;
        mc().typingInfo.typingDialogue[origin] = true;
        mc().typingInfo.typingState[origin] = text;
    }
};

TEST_F(TypingTest, NextTypingTextCyclesFourFramesPerSpeaker) {
    // Trailing spaces pad the dots to three places, so the text keeps its length through the
    // cycle. Text that is not one of the known frames restarts at three dots without a speaker, as
    // the last entry shows: four dots after DEVO lose the name.
    const std::pair<const char*, const char*> cases[] = {
        {"печатает...", "печатает   "},
        {"печатает   ", "печатает.  "},
        {"печатает.  ", "печатает.. "},
        {"печатает.. ", "печатает..."},
        {"DEVO печатает...", "DEVO печатает   "},
        {"DEVO печатает   ", "DEVO печатает.  "},
        {"DEVO печатает.  ", "DEVO печатает.. "},
        {"DEVO печатает.. ", "DEVO печатает..."},
        {"VaruR0e печатает...", "VaruR0e печатает   "},
        {"VaruR0e печатает   ", "VaruR0e печатает.  "},
        {"VaruR0e печатает.  ", "VaruR0e печатает.. "},
        {"VaruR0e печатает.. ", "VaruR0e печатает..."},
        {"печатает", "печатает..."},
        {"В сети", "печатает..."},
        {"", "печатает..."},
        {"DEVO печатает....", "печатает..."},
    };
    for (const auto& [current, next] : cases) EXPECT_EQ(mainComposition::nextTypingText(current), next) << current;
}

TEST_F(TypingTest, IsTypingWithoutEntriesIsFalseAndEmpty) {
    // The stale value shows that the out parameter is overwritten even when nothing is stored.
    std::string text = "stale";
    EXPECT_FALSE(mc().isTyping(42, text));
    EXPECT_EQ(text, "");
    mc().typingInfo.typingState[42] = "В сети";
    mc().typingInfo.typingDialogue[42] = false;
    // A cleared flag gives false, yet the stored text is still handed back.
    EXPECT_FALSE(mc().isTyping(42, text));
    EXPECT_EQ(text, "В сети");
}

TEST_F(TypingTest, OpenDialogHeaderStepsAtTheNextFrameThenEveryPointThreeSeconds) {
    CsGlobals::names = {core::NPC("Алиса", 1)};
    existingDialog(1, now());
    game->dialog.load(1);
    ASSERT_EQ(game->dialog.status, "В сети");
    startTyping(1, "печатает");

    struct Frame {
        double delta;
        const char* header;
    };
    // The first frame steps at once and starts a 0.3-second wait. The next 0.29 falls short, 0.02
    // more makes 0.31 and steps, and then each 0.3 moves one frame.
    const Frame frames[] = {
        {1.0 / 60, "печатает..."}, {0.29, "печатает..."}, {0.02, "печатает   "},
        {0.3, "печатает.  "},      {0.3, "печатает.. "},  {0.3, "печатает..."},
    };
    for (const auto& f : frames) {
        mc().frame(f.delta);
        EXPECT_EQ(game->dialog.status, f.header);
        EXPECT_EQ(mc().typingInfo.typingState[1], f.header);
    }
}

TEST_F(TypingTest, ClosedDialogStepsItsRowAndAStoppedIndicatorNeverSteps) {
    CsGlobals::names = {core::NPC("Алиса", 1), core::NPC("Группа", 9)};
    existingDialog(1, now());
    existingDialog(9, now());
    // Dialogue 9 is not opened, so its steps have to reach the loaded row.
    game->list.loadList();
    startTyping(9, "VaruR0e печатает   ");
    // An overdue timer with the flag off: if frame() went by the timer alone, this text would
    // change on the first frame.
    mc().typingInfo.currentDialogue[1] = -5.0f;
    mc().typingInfo.typingDialogue[1] = false;
    mc().typingInfo.typingState[1] = "В сети";

    auto preview = [&](int32_t origin) {
        for (const auto& row : game->list.rows)
            if (row.origin == origin) return row.preview;
        return std::string("no row");
    };
    mc().frame(1.0 / 60);
    EXPECT_EQ(preview(9), "VaruR0e печатает.  ");
    mc().frame(0.3);
    EXPECT_EQ(preview(9), "VaruR0e печатает.. ");
    EXPECT_EQ(mc().typingInfo.typingState[9], "VaruR0e печатает.. ");
    EXPECT_EQ(mc().typingInfo.typingState[1], "В сети");
    // Only dialogue 9's flag keeps frames busy; dialogue 1 has entries too but is off, so clearing
    // 9 ends it.
    EXPECT_TRUE(mc().frameBusy());
    mc().typingInfo.typingDialogue[9] = false;
    EXPECT_FALSE(mc().frameBusy());
}

}  // namespace
}  // namespace parlevo::driver
