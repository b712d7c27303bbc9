/*
 * Drives the open dialog's screen through the shared state in CsGlobals: a test writes messages,
 * times and choices there, calls load() and reads back the header, the answer buttons and the
 * drawn bubbles. A tapped answer goes the other way, from the button into the stored messages and
 * recorded answers, then to the bubbles and the list of dialogs. The base fixture resets CsGlobals
 * around each test, but cases looped inside one test share it, so they clear or reload what would
 * leak into the next. Time stands still unless a test steps the frame loop.
 */
#include "chat/Controller_Dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ChatTest.h"
#include "driver/mainComposition.h"
#include "platform/Log.h"

namespace parlevo::chat {
namespace {

class Controller_DialogTest : public ChatTest {
protected:
    // Appends without clearing. The messages lie one second apart from 11:00:00 on, so 80 of them
    // end at 11:01:19 of the same day, and their numbers show which part of the history is drawn.
    void fill(int32_t dialog, int count) {
        for (int i = 0; i < count; ++i) store(dialog, "сообщение " + std::to_string(i), now.addSeconds(i - 3600));
    }
};

TEST_F(Controller_DialogTest, StartsOnline) {
    EXPECT_EQ(dialogue.status, "В сети");
    // The controller has put itself on the canvas while being constructed; the fixture does not do
    // it.
    EXPECT_EQ(canvas.dialogue, &dialogue);
}

TEST_F(Controller_DialogTest, LoadShowsTheHeaderAndMarksTheDialogRead) {
    store(3, "Привет", now.addSeconds(-60));
    CsGlobals::unreadMessage[3] = 4;
    // Two minutes ago is within the five that still count as online, hence the status below.
    CsGlobals::lastSeen[3] = now.addSeconds(-2 * 60);
    const auto before = dialogue.changed.announcements();

    dialogue.load(3);
    EXPECT_EQ(CsGlobals::currentDialog, 3);
    EXPECT_EQ(CsGlobals::unreadMessage[3], 0);
    EXPECT_EQ(dialogue.name, "Анна");
    EXPECT_EQ(dialogue.avatar, "photos\\АннаCircle");
    EXPECT_EQ(dialogue.status, "В сети");
    // The test asks for growth, not for exactly one, so load() may announce several changes.
    EXPECT_GT(dialogue.changed.announcements(), before);
    EXPECT_TRUE(dialogue.answers.empty());

    // An unknown partner keeps the name line, loses the avatar; without a last-seen time the
    // partner has been away for ever.
    store(77, "?", now);
    dialogue.load(77);
    EXPECT_EQ(dialogue.name, "Анна");
    EXPECT_EQ(dialogue.avatar, "");
    EXPECT_EQ(dialogue.status, "был(а) в сети очень давно");
}

TEST_F(Controller_DialogTest, LoadDrawsTheLastPageOfHistory) {
    struct Case {
        int messages;
        size_t shown;
    };
    for (const Case& c : {Case{10, 10}, Case{25, 25}, Case{40, 25}}) {
        SCOPED_TRACE(c.messages);
        // fill() appends, so without clearing the second case would hold 35 messages instead of
        // 25. Both maps go together because a message and its time share an index.
        CsGlobals::allMessage.clear();
        CsGlobals::allTime.clear();
        fill(3, c.messages);
        dialogue.load(3);
        // Date labels are entries of content too, so counting content itself would give more than
        // the messages shown.
        EXPECT_EQ(messageBubbles(), c.shown);
        EXPECT_EQ(bubbles.content.back().text, "сообщение " + std::to_string(c.messages - 1));
        // This is 25 even with 10 messages stored: it is the size of the page asked for, not the
        // number drawn.
        EXPECT_EQ(bubbles._countMessage, 25);
    }
}

TEST_F(Controller_DialogTest, PullingBeyondTheTopLoadsTwentyMoreUntilAllAreShown) {
    fill(3, 60);
    dialogue.load(3);
    EXPECT_EQ(messageBubbles(), 25u);
    // The second pull has 15 messages left instead of 20, and the third has none and must change
    // nothing. The topmost text follows from the count: with 45 of 60 shown it is number 15, with
    // 60 it is number 0.
    for (const size_t shown : {45u, 60u, 60u}) {
        bubbles.pullLoad();
        EXPECT_EQ(messageBubbles(), shown);
        // The topmost entry can be a date label, so the first real message has to be searched for.
        const auto first = std::find_if(bubbles.content.begin(), bubbles.content.end(),
                                        [](const Bubble& b) { return b.kind != BubbleKind::DateLabel; });
        ASSERT_NE(first, bubbles.content.end());
        EXPECT_EQ(first->text, "сообщение " + std::to_string(60 - shown));
    }
}

TEST_F(Controller_DialogTest, PullNeedsToGoFarEnoughBeyondTheTop) {
    // Load draws 25 of the 30, which with one date label makes the 26 entries of the table, and
    // leaves 5 so that a pull that loads shows as growth.
    fill(3, 30);
    dialogue.load(3);
    struct Case {
        const char* name;
        float y;
        float distance;  // first to last entry, pixels
        bool pullTop;
        bool loads;
    };
    // 26 entries 100 pixels apart: 19 fit on a 1920-pixel screen, so the pull counts (y - 1) * 3.
    const Case cases[] = {
        {"well beyond the top", 1.2f, 2600, true, true},
        {"just short", 1.03f, 2600, true, false},
        {"inside the view", 0.5f, 2600, true, false},
        {"beyond the bottom", -0.5f, 2600, true, false},
        {"pull-to-load off", 1.2f, 2600, false, false},
        {"entries on top of each other", 1.06f, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubbles.isPullTop = c.pullTop;
        const auto before = messageBubbles();
        // Scrolling only sets the flag, and letting go loads and clears it. By the formula above
        // 1.2 counts as 0.6 and loads, while 1.03 counts as 0.09 and does not. A distance of 0 is
        // valid input too.
        bubbles.OnScrollChange(c.y, c.distance);
        EXPECT_EQ(bubbles._isCanLoadUp, c.loads);
        bubbles.OnDrop();
        EXPECT_FALSE(bubbles._isCanLoadUp);
        EXPECT_EQ(messageBubbles() > before, c.loads);
        // Returns to the last page. After a case that loaded, all 30 messages are shown and a
        // later one could not grow any more.
        dialogue.load(3);
    }
}

TEST_F(Controller_DialogTest, StatusLine) {
    struct Case {
        const char* name;
        // The moment is passed in with each case, so a case can move it although the platform's
        // clock stands at 12:00.
        DateTime now;
        DateTime lastSeen;
        int32_t dialog;
        std::string status;
    };
    const DateTime t = now;
    // Exactly 5 minutes is still online, and 5.5 is cut down to 5. From 59.5 minutes the line
    // speaks of hours, and from 4 hours of a clock time. "вчера" goes by the calendar day, not by
    // 24 hours: at 01:00, 20:05 of the evening before is five hours ago and already yesterday.
    const Case cases[] = {
        {"3 minutes ahead", t, t.addSeconds(3 * 60), 3, "В сети"},
        {"5 minutes ago", t, t.addSeconds(-5 * 60), 3, "В сети"},
        {"5.5 minutes ago", t, t.addSeconds(-5.5 * 60), 3, "был(а) в сети 5 минут назад"},
        {"42 minutes ago", t, t.addSeconds(-42 * 60 - 30), 3, "был(а) в сети 42 минут назад"},
        {"59.5 minutes ago", t, t.addSeconds(-59.5 * 60), 3, "был(а) в сети час назад"},
        {"2 hours ago", t, t.addSeconds(-120 * 60), 3, "был(а) в сети два часа назад"},
        {"3.5 hours ago", t, t.addSeconds(-210 * 60), 3, "был(а) в сети три часа назад"},
        {"4 hours ago, same day", t, t.addSeconds(-4 * 3600 - 7 * 60), 3, "был(а) в сети в 07:53"},
        {"5 hours ago, previous evening", DateTime::fromLocal(2024, 3, 15, 1, 0),
         DateTime::fromLocal(2024, 3, 14, 20, 5),
         3, "был(а) в сети вчера в 20:05"},
        {"30 hours ago", t, t.addSeconds(-30 * 3600), 3, "был(а) в сети вчера в 06:00"},
        {"3 days ago", t, t.addSeconds(-3 * 86400), 3, "был(а) в сети 12 марта в 12:00"},
        {"5 March 9:07", t, DateTime::fromLocal(2024, 3, 5, 9, 7), 3, "был(а) в сети 5 марта в 09:07"},
        {"over new year", DateTime::fromLocal(2025, 1, 1, 0, 1), DateTime::fromLocal(2024, 12, 31, 23, 59), 3,
         "был(а) в сети очень давно"},
        {"group, 4 minutes ago", t, t.addSeconds(-4 * 60), 9, "3 участника, 3 в сети"},
        {"group, ahead", t, t.addSeconds(10 * 60), 9, "3 участника, 3 в сети"},
        {"group, 6 minutes ago", t, t.addSeconds(-6 * 60), 9, "3 участника, 2 в сети"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dialog 9 is the group, whose line counts members instead of naming a time: up to 5
        // minutes all 3 are online, after that 2.
        EXPECT_EQ(CsGlobals::partnerStatus(c.now, c.lastSeen, c.dialog), c.status);
    }
}

TEST_F(Controller_DialogTest, ATypingPartnerShowsTheTypingLineInTheHeader) {
    // The driver shares nothing but the canvas with the dialogue, and load() still finds its
    // typing line.
    driver::mainComposition driver(canvas);
    store(3, "a", now);
    CsGlobals::lastSeen[3] = now.addSeconds(-3600 * 2);
    driver.typingInfo.typingDialogue[3] = true;
    driver.typingInfo.typingState[3] = "печатает.  ";
    dialogue.load(3);
    EXPECT_EQ(dialogue.status, "печатает.  ");
    // The flag decides, not the text: typingState is left as it was, and load() goes back to the
    // line made from lastSeen.
    driver.typingInfo.typingDialogue[3] = false;
    dialogue.load(3);
    EXPECT_EQ(dialogue.status, "был(а) в сети два часа назад");

    const auto before = dialogue.changed.announcements();
    // The line can also be changed without a load(), and the change is announced.
    dialogue.setStatus("печатает...");
    EXPECT_EQ(dialogue.status, "печатает...");
    EXPECT_GT(dialogue.changed.announcements(), before);
}

// Without the story at hand (the window tests check the story's own order).
TEST_F(Controller_DialogTest, AnswerButtonsComeInTheOrderOfTheStoredAnswers) {
    store(3, "Что скажешь?", now);
    // 2 is the key under which the picked value will be recorded, and 10, 11 and 12 are the values
    // the buttons stand for: picking "B" would put 11 under 2 in CsGlobals::answer.
    CsGlobals::allCurrentChoices[3] = {{2, {{"A", 10}, {"B", 11}, {"C", 12}}}};
    dialogue.load(3);
    ASSERT_EQ(dialogue.answers.size(), 3u);
    const char* order[] = {"A", "B", "C"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& b = dialogue.answers[i];
        EXPECT_EQ(b.text, order[i]);
        EXPECT_EQ(b.templateName, "answerClassic");
        EXPECT_FALSE(b.support);
        EXPECT_FLOAT_EQ(b.width, 1080);
        // The product is 28.8 and is cut off, not rounded to 29.
        EXPECT_EQ(b.paddingTop, 28);  // int(1920 * 0.015)
        EXPECT_EQ(b.paddingBottom, 28);
    }
}

TEST_F(Controller_DialogTest, TheEndedStoryOffersSupportInDialog15) {
    struct Case {
        const char* name;
        bool endGame;
        bool choices;
        std::vector<std::string> buttons;
    };
    // Support is offered when the story has ended and no choice is open; an open choice takes
    // precedence, so the player can still answer it.
    const Case cases[] = {
        {"ended", true, false, {"Поддержать проект"}},
        {"not ended", false, false, {}},
        {"ended with a choice open", true, true, {"Да"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsGlobals::endGame = c.endGame;
        CsGlobals::allCurrentChoices.clear();
        if (c.choices) CsGlobals::allCurrentChoices[15] = {{1, {{"Да", 5}}}};
        // Each case adds one more "Спасибо", which does not matter here since only the buttons are
        // compared.
        store(15, "Спасибо", now);
        dialogue.load(15);
        std::vector<std::string> shown;
        for (const auto& b : dialogue.answers) shown.push_back(b.text);
        EXPECT_EQ(shown, c.buttons);
    }
}

TEST_F(Controller_DialogTest, TappingAnAnswerStoresDrawsAndRecordsIt) {
    store(3, "Что скажешь?", now.addSeconds(-60));
    store(4, "другой", now.addSeconds(-30));
    CsGlobals::allDialogs = {3, 4};
    CsGlobals::allCurrentChoices[3] = {{2, {{"A", 10}, {"B", 11}}}};
    CsGlobals::soundNotification = true;
    // The buttons are made by load(), so it has to run before the tap; the list is loaded as well
    // so that the growth measured later comes from the tap alone.
    dialogue.load(3);
    list.loadList();
    const auto listBefore = list.changed.announcements();

    dialogue.tapAnswer("B");
    EXPECT_EQ(CsGlobals::answer, (std::map<int32_t, int32_t>{{2, 11}}));
    // "$p$" marks the player's line in the store. The bubble and the preview in the list show it
    // without the mark.
    EXPECT_EQ(CsGlobals::allMessage[3].back(), "$p$B");
    EXPECT_EQ(CsGlobals::allTime[3].back(), now);
    // The two lists are read by the same index; one entry missing would pair later messages with
    // the wrong times.
    EXPECT_EQ(CsGlobals::allMessage[3].size(), CsGlobals::allTime[3].size());
    EXPECT_FALSE(CsGlobals::allCurrentChoices.contains(3));
    // The dialog with the newest message moves to the end of allDialogs, and the list shows the
    // end first, so 3 becomes the top row.
    EXPECT_EQ(CsGlobals::allDialogs, (std::vector<int32_t>{4, 3}));
    EXPECT_TRUE(dialogue.answers.empty());
    ASSERT_FALSE(bubbles.content.empty());
    EXPECT_EQ(bubbles.content.back().kind, BubbleKind::Sent);
    EXPECT_EQ(bubbles.content.back().text, "B");
    EXPECT_EQ(p.audio.sounds.size(), 1u);
    EXPECT_GT(list.changed.announcements(), listBefore);
    EXPECT_EQ(list.rows.front().origin, 3);
    EXPECT_EQ(list.rows.front().preview, "B");

    // The same answer delivered again is not drawn twice.
    platform::LogCapture log;
    bubbles.createMessage("$p$B", 3, static_cast<int32_t>(CsGlobals::allMessage[3].size()) - 1);
    EXPECT_EQ(bubbles.content.back().text, "B");
    // The entry before the last is still the question, which proves that no second "B" was added.
    EXPECT_EQ(bubbles.content[bubbles.content.size() - 2].text, "Что скажешь?");
    EXPECT_TRUE(log.contains("В InitDialogue заблокирована отрисовка дублирующегося состояния: отправленное "
                             "сообщение = $p$B"));
}

TEST_F(Controller_DialogTest, TappingByPositionAndWithoutChoices) {
    store(3, "?", now);
    CsGlobals::allCurrentChoices[3] = {{6, {{"A", 10}, {"B", 11}}}};
    dialogue.load(3);
    // size_t selects the overload that takes a position counted from 0.
    dialogue.tapAnswer(size_t{1});  // the second button from the top is "B"
    EXPECT_EQ(CsGlobals::answer[6], 11);
    EXPECT_EQ(CsGlobals::allMessage[3].back(), "$p$B");

    // Nothing is offered any more: the tap changes nothing.
    const auto messages = CsGlobals::allMessage[3];
    // This call names the text and the dialog directly, past the buttons, so the handler itself
    // has to notice that dialog 3 has no choice left.
    dialogue.TaskOnClick("A", 3);
    EXPECT_EQ(CsGlobals::allMessage[3], messages);
    EXPECT_EQ(CsGlobals::answer.size(), 1u);
}

TEST_F(Controller_DialogTest, TheSupportPopupOpensThePatreonPage) {
    CsGlobals::endGame = true;
    store(15, "Конец", now);
    dialogue.load(15);
    ASSERT_EQ(dialogue.answers.size(), 1u);
    EXPECT_TRUE(dialogue.answers[0].support);

    platform::LogCapture log;
    dialogue.tapAnswer(size_t{0});
    // The tap opens a question first; the browser is not used until the player agrees.
    ASSERT_NE(p.alerts.open(), nullptr);
    EXPECT_EQ(p.alerts.open()->title, "Готовы поддержать проект?");
    EXPECT_EQ(p.alerts.open()->message, "Тогда оформите платеж через систему Patreon.");
    EXPECT_EQ(p.alerts.open()->labels(), (std::vector<std::string>{"Поддержать", "Нет уж, спасибо"}));
    EXPECT_TRUE(log.contains("Click Support Project"));
    // Support is not an answer of the story, so nothing is recorded for it.
    EXPECT_TRUE(CsGlobals::answer.empty());

    p.alerts.press("Поддержать");
    EXPECT_EQ(p.browser.opened, (std::vector<std::string>{dialogue.patreonAddress}));
    EXPECT_TRUE(log.contains("Patreon"));

    // Opens the same question without the button. The refusal leaves the count of opened pages at
    // the one from before.
    dialogue.ChooseSupporting();
    p.alerts.press("Нет уж, спасибо");
    EXPECT_EQ(p.browser.opened.size(), 1u);
}

TEST_F(Controller_DialogTest, GoingBackShowsTheListAndTrimsTheHistoryOnceTheScreenHasSlidAway) {
    fill(3, 80);
    dialogue.load(3);
    bubbles.clear();
    // Draws all 80 messages, and the date label brings the entries above 80.
    bubbles.addContent(80, 3);  // as after three pulls
    ASSERT_GT(bubbles.content.size(), 80u);
    const auto listBefore = list.changed.announcements();

    dialogue.back();
    // The dialog counts as closed at once, while the list and the history wait for the slide.
    EXPECT_EQ(CsGlobals::currentDialog, -1);
    // After 0.1 seconds nothing may have changed yet, or the player would see the history shrink
    // while it slides out; the second frame brings the time to 0.2 and both changes are due.
    p.frameLoop.frame(0.1);
    EXPECT_EQ(list.changed.announcements(), listBefore);
    EXPECT_GT(bubbles.content.size(), 80u);
    p.frameLoop.frame(0.1);
    EXPECT_GT(list.changed.announcements(), listBefore);
    // The limit of 50 is on entries, date labels included.
    EXPECT_EQ(bubbles.content.size(), 50u);
}

}  // namespace
}  // namespace parlevo::chat
