/*
 * Plays the fixture story with the window in the tray and checks what the driver sends as
 * notifications and what it does with presses on them. The tests start the driver, give it focus,
 * send it to the background and then run simulated time until a condition holds. Presses go in
 * through the service's onAnswer and onOpen callbacks, and results are read from the static store
 * and from the platform's records. Those records and the data folder survive restartProgram, while
 * the store, screens and driver are made anew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DriverFixture.h"
#include "chat/ButtonOnPanelListOfDialogs.h"
#include "driver/StoredMessage.h"
#include "settings/WorkWithSettings.h"

namespace parlevo::driver {
namespace {

// The fixture story in the tray: "Привет!", "Как дела?", "Ответишь?" from Алиса (dialog 1), who
// asks "Да" or "Нет"; the group (dialog 9) says hello and sends a picture. "Нет" leaves "В
// терминал" locked at the next choice; "Да" opens it and leads to the ending.
class BackgroundTest : public DriverTest {
protected:
    platform::SimulatedNotifications& service() { return game->tp.notifications; }
    // The limit is in simulated seconds, two hours by default. The result is false when the
    // condition never held, so callers assert it.
    bool runUntil(const std::function<bool()>& done, double maxSeconds = 7200) {
        return game->tp.time.runUntil(done, maxSeconds);
    }
    // The program starts, with that dialog open (-1: the list), and its window goes to the tray.
    void startInTheTray(int32_t open = -1) {
        mc().start();
        mc().onFocus(true);
        // The dialog has to be open before the window goes away, since that is what the return
        // brings back.
        if (open >= 0) game->dialog.load(open);
        mc().onBackground();
    }
    // messagesShown holds the notification now standing for a dialog, while messages keeps all
    // that were sent. The pointer leads into the map, so fetch it again after anything that may
    // take the notification down.
    const platform::MessageNotification* shown(int32_t dialog) {
        const auto it = service().messagesShown.find(dialog);
        return it == service().messagesShown.end() ? nullptr : &it->second;
    }
    // False also when the dialog has no notification, so it can be polled from the start.
    bool offers(int32_t dialog, const std::string& answer) {
        const auto* n = shown(dialog);
        return n && std::find(n->answers.begin(), n->answers.end(), answer) != n->answers.end();
    }
    // Counts the notifications sent for the dialog, including those since replaced or taken down.
    size_t notificationsOf(int32_t dialog) {
        return static_cast<size_t>(std::count_if(service().messages.begin(), service().messages.end(),
                                                 [dialog](const auto& n) { return n.dialog == dialog; }));
    }
    void answer(int32_t dialog, const std::string& text) {
        // A failed ASSERT leaves only this helper, not the test that called it. It keeps an unset
        // callback from being called.
        ASSERT_TRUE(service().onAnswer) << "the driver hears the notifications' answers";
        service().onAnswer(dialog, text);
    }
    // Expects -2 for the settings or -3 for the achievements. Any other value opens the
    // achievements too and then fails the check on currentDialog.
    void clickOnANotificationWith(int32_t current) {
        chat::ButtonOnPanelListOfDialogs panel{game->canvas};
        settings::WorkWithSettings settings{game->canvas};
        mc().start();
        mc().onFocus(true);
        if (current == -2)
            settings.openSettings();
        else
            panel.openAchievements();
        ASSERT_EQ(CsGlobals::currentDialog, current);
        mc().onBackground();
        EXPECT_EQ(CsGlobals::currentDialog, current) << "the screen stays in front in the tray";
        ASSERT_TRUE(runUntil([&] { return shown(1) != nullptr; }, 600));
        service().onOpen(1);
        // The click came while the window was hidden; the dialog opens and the panel returns to
        // its main view once the focus is back.
        mc().onFocus(true);
        EXPECT_EQ(CsGlobals::currentDialog, 1);
        EXPECT_FALSE(panel.settingsShown);
        EXPECT_FALSE(panel.achievementsShown);
        EXPECT_TRUE(panel.mainShown);
    }
    // Looking up a dialog through messages() creates an empty list for it if there was none.
    bool has(int32_t dialog, const std::string& text) {
        const auto& list = messages(dialog);
        return std::find(list.begin(), list.end(), text) != list.end();
    }
};

TEST_F(BackgroundTest, InTheTrayTheStoryGoesOnAndEachDialogHasOneNotificationWithItsLatestLine) {
    startInTheTray(1);
    // Nothing is looked at in the tray.
    EXPECT_EQ(CsGlobals::currentDialog, -1);
    ASSERT_TRUE(runUntil([&] { return offers(1, "Да"); }, 600));

    const auto* alice = shown(1);
    EXPECT_EQ(alice->summary, "Алиса");
    EXPECT_EQ(alice->body, "Ответишь?");
    // Top to bottom as the conversation shows them.
    EXPECT_EQ(alice->answers, (Strings{"Нет", "Да"}));
    EXPECT_TRUE(alice->silent);
    // One notification per line and one for the choice, all in the place of the dialog's one.
    EXPECT_EQ(notificationsOf(1), 4u);
    // Two dialogs have written so far, so two places are taken, however many notifications were
    // sent.
    EXPECT_EQ(service().messagesShown.size(), 2u);
    EXPECT_TRUE(service().sent.empty()) << "the notices of a pause are not planned in the tray";
    // The three lines count as unread, the notification for the choice does not. Dialog 1 was open
    // before, but in the tray it no longer counts as being read.
    EXPECT_EQ(CsGlobals::unreadMessage[1], 3);

    ASSERT_TRUE(runUntil([&] { return shown(9) && shown(9)->body == "Фотография"; }, 600));
    EXPECT_EQ(shown(9)->summary, "Группа: DEVO");
    // The greeting has been replaced by the picture in messagesShown, so the first one sent is
    // looked up in the full record.
    const auto group = std::find_if(service().messages.begin(), service().messages.end(),
                                    [](const auto& n) { return n.dialog == 9; });
    EXPECT_EQ(group->summary, "Группа: DEVO");
    EXPECT_EQ(group->body, "— привет");
}

TEST_F(BackgroundTest, NotificationBodiesReadLikeTheDialogListPreviews) {
    struct Case {
        const char* stored;
        bool group;
        const char* body;
        const char* sender;
    };
    // The case table keeps only a pointer to this text, so the string must outlive the table.
    const std::string news = storedNews("Город закрыл мост", "https://example.org/a", "images\\bridge", "Читать далее...");
    const Case cases[] = {
        {"Просто текст", false, "Просто текст", ""},
        {"$p$Мой ответ", false, "Мой ответ", ""},
        {"$image$images\\cat.png, image", false, "Фотография", ""},
        {"$image$sounds\\voice1.ogg, image", false, "Голосовое сообщение", ""},
        {"https://example.org", false, "https://example.org", ""},
        {news.c_str(), false, "Город закрыл мост", ""},
        {"<color=#008B8B>VaruR0e</color> — хай", true, "— хай", "VaruR0e"},
        {"$image$DEVOimages\\group.png, image", true, "Фотография", "DEVO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Fresh for each case, so an expected empty sender cannot be confused with one left by the
        // case before.
        std::string sender;
        // Markers are cut off and media become a word chosen by the path: images give
        // "Фотография", sounds give "Голосовое сообщение". In a group the sender is split off,
        // taken from the coloured name of a text or from what stands before "images" in a
        // picture's path.
        EXPECT_EQ(mainComposition::notificationBody(c.stored, c.group, &sender), c.body);
        EXPECT_EQ(sender, c.sender);
    }
}

TEST_F(BackgroundTest, AnAnswerFromTheNotificationGoesInAsATapAndIsSavedAtOnce) {
    // Sound is off after a reset and has to be on for the send sound to be counted.
    CsGlobals::soundNotification = true;
    startInTheTray();
    ASSERT_TRUE(runUntil([&] { return offers(1, "Да"); }, 600));
    // Delivered lines may have sounded already, so only the difference made by the answer is
    // checked.
    const size_t sounds = game->tp.audio.sounds.size();

    answer(1, "Да");
    EXPECT_EQ(messages(1).back(), "$p$Да");
    // The offer is gone once it is answered, so the second press below finds nothing to pick.
    EXPECT_FALSE(CsGlobals::allCurrentChoices.contains(1));
    // Thread 0 asked, and 3 is the number that belongs to "Да".
    EXPECT_EQ(CsGlobals::answer[0], 3);
    EXPECT_EQ(game->tp.audio.sounds.size(), sounds + 1) << "the send sound of a tap";
    EXPECT_EQ(shown(1), nullptr) << "what comes next comes as a new notification";
    // A second press of the same button (a late duplicate) changes nothing.
    answer(1, "Да");
    EXPECT_EQ(std::count(messages(1).begin(), messages(1).end(), "$p$Да"), 1);

    // Saved at once: a crash now keeps the answer.
    restartProgram();
    mc().start();
    EXPECT_EQ(messages(1).back(), "$p$Да");
    mc().onFocus(true);
    mc().onBackground();
    // The saved text alone is not enough: the story must also continue from the answer, which
    // shows in dialog 6.
    ASSERT_TRUE(runUntil([&] { return has(6, "Терминал выдал документ"); }, 600));
}

TEST_F(BackgroundTest, ALockedAnswerIsRefusedWithItsReasonInANewNotification) {
    startInTheTray();
    ASSERT_TRUE(runUntil([&] { return offers(1, "Нет"); }, 600));
    // "Нет" keeps the terminal locked, which sets up the refusal at the next choice.
    answer(1, "Нет");
    ASSERT_TRUE(runUntil([&] { return offers(1, "В терминал"); }, 7200));
    answer(1, "В терминал");
    ASSERT_EQ(shown(1), nullptr);
    // Marks the end of the record, so that only notifications sent after the refused press are
    // searched.
    const size_t before = service().messages.size();

    // The reason comes in a notification of its own, then the question again in the dialog's.
    ASSERT_TRUE(runUntil([&] { return offers(1, "В терминал"); }, 600));
    const std::vector<platform::MessageNotification> after(service().messages.begin() + static_cast<std::ptrdiff_t>(before),
                                                           service().messages.end());
    const auto reason = std::find_if(after.begin(), after.end(), [](const auto& n) { return n.separate; });
    // Checked before the iterator is used, since dereferencing end() would be undefined.
    ASSERT_NE(reason, after.end());
    EXPECT_EQ(reason->dialog, 1);
    EXPECT_EQ(reason->summary, "Алиса");
    EXPECT_EQ(reason->body, "У вас нет документа под печать, получите его в Терминале.");
    EXPECT_TRUE(reason->answers.empty());
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const auto& n) { return n.separate; }), 1);
    // The question returns with all its answers, the refused one included, so the player can
    // choose again.
    EXPECT_EQ(shown(1)->answers, (Strings{"Включи уведомления", "В терминал"}));
    // The refused pick stays in the conversation as one line.
    EXPECT_EQ(std::count(messages(1).begin(), messages(1).end(), "$p$В терминал"), 1);
}

// Sound and vibration fall silent only when the window is in the tray, quiet hours are on and the
// time lies inside them. The limits are not set here: the cases count on the store's own values
// behaving as 23:00 to 08:00.
TEST_F(BackgroundTest, QuietHoursSilenceTheNightInTheTrayButNotTheNotifications) {
    struct Case {
        const char* name;
        int hour;
        bool quietHours;
        bool tray;
        bool effects;
    };
    const Case cases[] = {
        {"tray, midnight, quiet hours on", 0, true, true, false},
        {"tray, 23:30, quiet hours on", 23, true, true, false},
        {"tray, 07:00, quiet hours on", 7, true, true, false},
        {"tray, 08:00, quiet hours on", 8, true, true, true},
        {"tray, midday, quiet hours on", 12, true, true, true},
        {"tray, midnight, quiet hours off", 0, false, true, true},
        {"window open, midnight, quiet hours on", 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartProgram();
        tp.clock.set(DateTime::fromLocal(2024, 3, 16, c.hour, c.hour == 23 ? 30 : 0));
        // Emptied before start(), so that no save from an earlier case is loaded.
        std::filesystem::remove_all(tp.data.path());
        std::filesystem::create_directories(tp.data.path());
        CsGlobals::soundNotification = true;
        CsGlobals::vibrationNotification = true;
        CsGlobals::quietHours = c.quietHours;
        // The platform outlives the restart, so its records are cleared by hand or effects of the
        // previous case would be counted.
        service().messages.clear();
        tp.audio.sounds.clear();
        tp.vibration.count = 0;
        mc().start();
        mc().onFocus(true);
        if (c.tray) mc().onBackground();
        existingDialog(7, now());
        // One line for dialog 7 on thread 5 with a typing delay of 1.0; the three seconds that
        // follow are enough for it to arrive.
        mc().eventHandler(event(7, 5, {"Ночью"}, {1.0f}));
        advance(3);
        ASSERT_EQ(messages(7).back(), "Ночью");
        EXPECT_EQ(!tp.audio.sounds.empty(), c.effects);
        EXPECT_EQ(tp.vibration.count > 0, c.effects);
        if (c.tray) {
            ASSERT_NE(shown(7), nullptr);
            // Checked for silent cases as well: quiet hours hold back the sound and the vibration,
            // not the notification.
            EXPECT_EQ(shown(7)->body, "Ночью");
        } else {
            EXPECT_EQ(shown(7), nullptr);
        }
    }
}

TEST_F(BackgroundTest, TheReturnShowsWhatArrivedOnceAndOpensTheDialogThatWasOpen) {
    startInTheTray(1);
    ASSERT_TRUE(runUntil([&] { return offers(1, "Да"); }, 600));
    // A copy, because messages() returns a reference into the store and would follow any later
    // change.
    const Strings delivered = messages(1);
    const size_t bubblesBefore = game->bubbles.content.size();

    mc().onFocus(true);
    EXPECT_EQ(CsGlobals::currentDialog, 1);
    EXPECT_EQ(messages(1), delivered) << "nothing delivered a second time";
    EXPECT_GT(game->bubbles.content.size(), bubblesBefore) << "the dialog shows what arrived";
    EXPECT_EQ(CsGlobals::unreadMessage[1], 0);
    EXPECT_TRUE(service().messagesShown.empty()) << "the notifications are taken down";
    EXPECT_EQ(game->dialog.answers.size(), 2u);
    // Gives a repeated delivery that is merely late the time to show itself.
    advance(30);
    EXPECT_EQ(messages(1), delivered);
}

TEST_F(BackgroundTest, AClickOnANotificationOpensItsDialogOnTheReturn) {
    startInTheTray(1);
    ASSERT_TRUE(runUntil([&] { return shown(9) != nullptr; }, 600));
    ASSERT_TRUE(service().onOpen);
    service().onOpen(9);
    EXPECT_EQ(CsGlobals::currentDialog, -1) << "the window is still in the tray";
    mc().onFocus(true);
    // The clicked dialog wins over dialog 1, which was open when the window went away.
    EXPECT_EQ(CsGlobals::currentDialog, 9);
}

// The settings (-2) or the achievements (-3) in front stay there in the tray; a click on a
// notification closes them as their back button would, and its dialog opens on the window's return.
TEST_F(BackgroundTest, AClickOnANotificationTakesTheSettingsAwayForItsDialog) { clickOnANotificationWith(-2); }

TEST_F(BackgroundTest, AClickOnANotificationTakesTheAchievementsAwayForItsDialog) { clickOnANotificationWith(-3); }

TEST_F(BackgroundTest, QuittingSavesAndPlansNothing) {
    startInTheTray();
    ASSERT_TRUE(runUntil([&] { return offers(1, "Да"); }, 600));
    // Cancels may have happened before, so the check below is for exactly one more.
    const int cancels = service().cancelCount;
    mc().onQuit();
    EXPECT_TRUE(service().sent.empty());
    EXPECT_TRUE(mc().schedule.empty());
    EXPECT_EQ(service().cancelCount, cancels + 1);
    EXPECT_TRUE(service().messagesShown.empty()) << "no notification stays whose buttons nobody hears";
    // Tasks are counted by their owner. The restart below destroys the driver, so none may be left
    // that would still run for it.
    EXPECT_EQ(game->tp.scheduler.count(&mc()), 0u);
    // Has to be a copy: the restart empties the store that the reference points into.
    const Strings before = messages(1);
    restartProgram();
    mc().start();
    EXPECT_EQ(messages(1), before);
}

TEST_F(BackgroundTest, WithTheWindowHiddenAnswersFromNotificationsAloneReachAnEnding) {
    startInTheTray();
    int answers = 0;
    // Always the answer at the bottom of the offered ones: here the one that moves the story on.
    ASSERT_TRUE(runUntil(
        [&] {
            for (const auto& [dialog, n] : service().messagesShown) {
                if (n.answers.empty()) continue;
                // The first choice is listed as "Нет", "Да", so back() picks "Да", the answer that
                // opens the terminal.
                service().onAnswer(dialog, n.answers.back());
                ++answers;
                // Answering can take down the notification being looped over, so the loop is left
                // at once. The next poll starts again from a fresh map and gives at most one more
                // answer.
                return false;
            }
            return CsGlobals::endGame;
        },
        4 * 3600));
    // Rules out an ending that came without a single press.
    EXPECT_GE(answers, 1);
    EXPECT_TRUE(has(6, "Конец истории"));
    EXPECT_TRUE(mc().inBackground());
}

}  // namespace
}  // namespace parlevo::driver
