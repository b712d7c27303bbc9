/*
 * Feeds hand-built events to the driver, moves time forward with advance, and checks what ends up
 * in the CsGlobals store, the typing state and the screens. An event goes in through eventHandler,
 * fastEventHandler, InstantMessage or AddMessage; delivery by eventHandler then unfolds over
 * seconds, while the fast and instant paths are checked with no time passing. The store is static
 * and shared, so tests that loop over cases either call freshStore first or overwrite the entries
 * they read. Other tests check the pure helpers that parse paths and annotations, colour names and
 * compute the panel marker.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "DriverFixture.h"
#include "chat/opacityChange.h"

namespace parlevo::driver {
namespace {

class DeliveryTest : public DriverTest {};

TEST_F(DeliveryTest, DialogueTypesEachPartnerLineStoresPlayerLinesAtOnceAndWaitsOneSecondBetween) {
    existingDialog(1, now().addSeconds(-3600));
    const DateTime t0 = now();
    // The durations pair with the lines by position. The player's line has 0.5, yet it is stored
    // the moment its turn comes, at 3.0 and not 3.5, so that number has no effect on the timing.
    mc().eventHandler(event(1, 0, {"Первая", "@Моя", "Третья"}, {2.0f, 0.5f, 3.0f}, {{"Да", 3}}));

    struct Step {
        double at;      // seconds after the release
        size_t stored;  // messages of the dialog, the earlier one included
        bool typing;
        bool choice;
    };
    // Each change is sampled just before and exactly when it is due. The first line is typed from
    // 0 to 2, a second passes, the player's line lands at 3, another second passes, the third line
    // is typed from 4 to 7, and the choice follows a second later at 8.
    const Step steps[] = {
        {0.0, 1, true, false},  {1.9, 1, true, false},  {2.0, 2, false, false}, {2.9, 2, false, false},
        {3.0, 3, false, false}, {3.9, 3, false, false}, {4.0, 3, true, false},  {6.9, 3, true, false},
        {7.0, 4, false, false}, {7.9, 4, false, false}, {8.0, 4, false, true},
    };
    double elapsed = 0;
    for (const auto& s : steps) {
        // The steps hold absolute times while advance takes a difference, so the table has to stay
        // in ascending order: going from 1.9 to 2.0 advances by 0.1.
        advance(s.at - elapsed);
        elapsed = s.at;
        std::string text;
        EXPECT_EQ(messages(1).size(), s.stored) << "at " << s.at;
        EXPECT_EQ(mc().isTyping(1, text), s.typing) << "at " << s.at;
        EXPECT_EQ(CsGlobals::allCurrentChoices.contains(1), s.choice) << "at " << s.at;
        if (s.at == 2.0) {
            // What is left in flight is what the player has not received yet.
            ASSERT_TRUE(CsGlobals::states.contains(0));
            EXPECT_EQ(CsGlobals::states[0].Messages, (Strings{"@Моя", "Третья"}));
        }
    }
    // The "@" that marks a player line in the event becomes the "$p$" prefix in the store.
    EXPECT_EQ(messages(1), (Strings{"Раньше", "Первая", "$p$Моя", "Третья"}));
    // Times run parallel to messages; index 0 belongs to the earlier message, so the delivered
    // lines start at index 1.
    const auto& times = CsGlobals::allTime[1];
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[1], t0.addSeconds(2));
    EXPECT_EQ(times[2], t0.addSeconds(3));
    EXPECT_EQ(times[3], t0.addSeconds(7));
    // The dialog is closed: the two partner lines are unread, the player's own is not.
    EXPECT_EQ(CsGlobals::unreadMessage[1], 2);
    // The outer key is the thread, the inner map leads from the answer's text to the state it
    // names.
    EXPECT_EQ(CsGlobals::allCurrentChoices[1], (std::map<int32_t, std::map<std::string, int32_t>>{{0, {{"Да", 3}}}}));
    EXPECT_TRUE(CsGlobals::processedThreads.empty());
    EXPECT_TRUE(CsGlobals::states.empty());
}

TEST_F(DeliveryTest, FirstMessageOfANewDialogArrivesWithoutTypingAndCreatesTheDialog) {
    struct Case {
        const char* line;
        const char* stored;
    };
    for (const Case c : {Case{"Я новенький", "Я новенький"}, Case{"@Привет", "$p$Привет"}}) {
        SCOPED_TRACE(c.line);
        freshStore();
        CsGlobals::TwoWeeksPast = true;
        // The first line also carries 4 seconds, but in a dialog that does not exist yet it is
        // stored inside this call, before any time has passed.
        mc().eventHandler(event(6, 1, {c.line, "Дальше"}, {4.0f, 4.0f}));
        EXPECT_EQ(messages(6), Strings{c.stored});
        EXPECT_EQ(CsGlobals::allDialogs.back(), 6);
        std::string text;
        EXPECT_FALSE(mc().isTyping(6, text));
        // The second line is typed: 1 second after the first, then its 4 seconds.
        advance(4.9);
        EXPECT_EQ(messages(6).size(), 1u);
        advance(0.1);
        EXPECT_EQ(messages(6), (Strings{c.stored, "Дальше"}));
        // Delivery closes one second after its last line; letting that second run out keeps the
        // first case from still being in delivery when the next one resets the store.
        advance(1.0);
    }
}

TEST_F(DeliveryTest, GroupLinesShowWhoTypesAndTheGroupStatusAndArriveColoured) {
    struct Case {
        const char* name;
        bool open;
        double lastSeenMinutesAgo;
        const char* statusAfterFirst;
    };
    // The status counts who is online from how recently the group was active: one minute ago gives
    // 3 of 3, ten minutes ago gives 2 of 3.
    const Case cases[] = {
        {"open, seen a minute ago", true, 1, "3 участника, 3 в сети"},
        {"closed, seen ten minutes ago", false, 10, "3 участника, 2 в сети"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        CsGlobals::names = {core::NPC("Алиса", 1), core::NPC("Группа", 9)};
        existingDialog(9, now().addSeconds(-60 * c.lastSeenMinutesAgo));
        if (c.open) game->dialog.load(9);
        // The typing text appears in a different place for each case: in the header of an open
        // dialog, or in the preview of its row in the list when it is closed.
        auto shownTypingLine = [&] {
            if (c.open) return game->dialog.status;
            for (const auto& row : game->list.rows)
                if (row.origin == 9) return row.preview;
            return std::string("no row");
        };

        mc().eventHandler(event(9, 2, {"DEVO — привет", "VaruR0e — хай"}, {2.0f, 2.0f}));
        EXPECT_EQ(mc().typingInfo.typingState[9], "DEVO печатает   ");
        if (c.open) {
            EXPECT_EQ(game->dialog.status, "DEVO печатает   ");
        }
        // One frame is enough to add the first dot. The text reserves three places after the verb,
        // filled with dots or spaces, so its length stays the same.
        advance(1.0 / 60);
        EXPECT_EQ(shownTypingLine(), "DEVO печатает.  ");

        // The frame already spent is subtracted so that exactly the line's 2 seconds have passed.
        advance(2.0 - 1.0 / 60);
        EXPECT_EQ(messages(9).back(), "<color=#B22222>DEVO</color> — привет");
        EXPECT_EQ(mc().typingInfo.typingState[9], c.statusAfterFirst);
        if (c.open) {
            EXPECT_EQ(game->dialog.status, "3 участника, 3 в сети");  // seen just now
        }

        advance(1.0);
        EXPECT_EQ(mc().typingInfo.typingState[9], "VaruR0e печатает   ");
        advance(1.0 / 60);
        EXPECT_EQ(shownTypingLine(), "VaruR0e печатает.  ");
        // Covers the 2 seconds of typing and the closing second, after which the thread leaves
        // processedThreads.
        advance(3.0);
        EXPECT_EQ(messages(9), (Strings{"Раньше", "<color=#B22222>DEVO</color> — привет",
                                        "<color=#008B8B>VaruR0e</color> — хай"}));
        EXPECT_TRUE(CsGlobals::processedThreads.empty());
        // Opens another dialog so that the next case, which needs dialog 9 closed, does not
        // inherit it as the open one.
        game->dialog.load(1);
    }
}

// A group line that names neither participant: nobody is shown typing, it keeps its text uncoloured
// and the open group draws it as an ordinary bubble.
TEST_F(DeliveryTest, AGroupLineNamingNoParticipantArrivesWithoutTypingAndUncoloured) {
    CsGlobals::names = {core::NPC("Алиса", 1), core::NPC("Группа", 9)};
    existingDialog(9, now().addSeconds(-60));
    game->dialog.load(9);
    mc().eventHandler(event(9, 2, {"Система: чат создан", "DEVO — привет"}, {2.0f, 2.0f}));
    EXPECT_EQ(mc().typingInfo.typingState[9], "");
    EXPECT_FALSE(mc().typingInfo.typingDialogue[9]);
    advance(1.0 / 60);
    EXPECT_EQ(game->dialog.status, "");
    advance(2.0);
    EXPECT_EQ(messages(9).back(), "Система: чат создан");
    EXPECT_EQ(game->bubbles.content.back().templateName, "ReceivedClassic");
    advance(1.0);
    // Only the beginning is compared: the extra frame advanced earlier means typing started
    // slightly before this moment, so the number of dots is not fixed here.
    EXPECT_TRUE(mc().typingInfo.typingState[9].starts_with("DEVO печатает")) << mc().typingInfo.typingState[9];
    advance(2.5);
    EXPECT_EQ(messages(9).back(), "<color=#B22222>DEVO</color> — привет");
    game->dialog.load(1);
}

TEST_F(DeliveryTest, PictureArrivesTwoSecondsAfterReleaseAndOffersNoChoice) {
    existingDialog(1, now());
    auto ev = event(1, 0, {}, {}, {{"Да", 3}});
    ev.ImagePath = "images\\cat.png, image";
    mc().eventHandler(ev);
    // A thread stays in processedThreads for as long as its event is in delivery; here that lasts
    // until the picture is stored.
    EXPECT_EQ(CsGlobals::processedThreads, std::vector<int32_t>{0});
    advance(1.9);
    EXPECT_EQ(messages(1).size(), 1u);
    advance(0.1);
    // The whole ImagePath is stored behind the "$image$" prefix, the ", image" suffix included.
    EXPECT_EQ(messages(1).back(), "$image$images\\cat.png, image");
    EXPECT_TRUE(CsGlobals::processedThreads.empty());
    EXPECT_TRUE(CsGlobals::states.empty());
    EXPECT_TRUE(CsGlobals::allCurrentChoices.empty());
}

TEST_F(DeliveryTest, FullScreenPathNamesItsResourceAndOnlyZoomMakesItGrow) {
    struct Case {
        const char* path;
        const char* resource;
        bool zoom;
    };
    // The resource is the part before the first comma without its extension. The flag follows the
    // word zoom alone, wherever slide stands.
    const Case cases[] = {
        {"fullscreens\\city.png, fullscreen", "fullscreens\\city", false},
        {"fullscreens\\city.png, fullscreen, zoom", "fullscreens\\city", true},
        {"fullscreens\\city.png, fullscreen, slide", "fullscreens\\city", false},
        {"fullscreens\\city.png, fullscreen, zoom, slide", "fullscreens\\city", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mainComposition::fullScreenResource(c.path), std::make_pair(std::string(c.resource), c.zoom));
    }

    // Shown at once; thread 0 stays in delivery until the view closes itself.
    auto ev = event(-1, 0, {}, {});
    ev.ImagePath = "fullscreens\\city.png, fullscreen, slide";
    mc().eventHandler(ev);
    ASSERT_NE(game->canvas.overlay, nullptr);
    EXPECT_EQ(game->canvas.overlay->picture, "fullscreens\\city");
    EXPECT_FALSE(game->canvas.overlay->_isZoom);
    EXPECT_EQ(CsGlobals::processedThreads, std::vector<int32_t>{0});
    EXPECT_EQ(CsGlobals::states[0].ImagePath, ev.ImagePath);
    // Long enough for the view to close on its own; closing it is also what ends the delivery of
    // thread 0.
    advance(10);
    EXPECT_EQ(game->canvas.overlay, nullptr);
    EXPECT_TRUE(CsGlobals::processedThreads.empty());
}

TEST_F(DeliveryTest, FastEventLineAnnotationGivesTextDayOffsetAndTimeOfDay) {
    struct Case {
        const char* line;
        const char* text;
        int days;
        std::optional<std::pair<int, int>> time;
    };
    // The annotation is the last bracketed group, so "[b]" in the final case remains part of the
    // text. The time is optional: both "[-2]" and "[0;]" leave it unset. The player's "@" is kept,
    // since splitting does not interpret it.
    const Case cases[] = {
        {"Старое сообщение[-3;10:15]", "Старое сообщение", -3, std::make_pair(10, 15)},
        {"@Мой ответ[-2]", "@Мой ответ", -2, std::nullopt},
        {"Сегодня[0;]", "Сегодня", 0, std::nullopt},
        {"a[b] и ещё[-14;9:05]", "a[b] и ещё", -14, std::make_pair(9, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const AnnotatedLine line = mainComposition::splitAnnotation(c.line);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.days, c.days);
        EXPECT_EQ(line.timeOfDay, c.time);
    }
    // In order: no annotation, an unclosed bracket, no number, hour 25, a time without minutes,
    // minute 60, and a day count too large for a 32-bit int.
    for (const char* bad : {"без даты", "x[", "x[abc]", "x[1;25:00]", "x[1;10]", "x[-1;10:60]", "x[99999999999]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(mainComposition::splitAnnotation(bad), std::invalid_argument);
    }

    // The offset moves the date and the given time replaces the clock time, so 14 days before 15
    // March at 10:30 is 1 March 10:30. Without a time, the hour of the reference moment is kept.
    const DateTime noon = DateTime::fromLocal(2024, 3, 15, 12, 0, 0);
    EXPECT_EQ(mainComposition::annotatedTime({"", -14, std::make_pair(10, 30)}, noon),
              DateTime::fromLocal(2024, 3, 1, 10, 30));
    EXPECT_EQ(mainComposition::annotatedTime({"", 0, std::nullopt}, noon), noon);
}

TEST_F(DeliveryTest, FirstFastEventClosesTheOpeningHistoryEvenBeforeDialogOneExists) {
    // Left over from the opening history in a dialog the event does not touch; the first fast
    // event has to clear it as well.
    CsGlobals::unreadMessage[3] = 5;
    CsGlobals::lastSeen[2] = DateTime::fromLocal(2017, 8, 23);
    CsGlobals::lastSeen[1] = now().addSeconds(-7200);
    auto ev = event(4, 0, {"Старое сообщение[-3;10:15]", "@Мой ответ[-2]"}, {1.0f, 1.0f});
    ev.FlagFast = true;
    mc().fastEventHandler(ev);

    EXPECT_TRUE(CsGlobals::TwoWeeksPast);
    // The event belongs to dialog 4, yet dialog 1 is created too, with a single line dated 14 days
    // back, and comes first in the dialog order.
    EXPECT_EQ(messages(1), Strings{"Хм, хороший вопрос)"});
    EXPECT_EQ(CsGlobals::allTime[1], std::vector<DateTime>{now().addDays(-14)});
    EXPECT_EQ(messages(4), (Strings{"Старое сообщение", "$p$Мой ответ"}));
    EXPECT_EQ(CsGlobals::allTime[4],
              (std::vector<DateTime>{DateTime::fromLocal(2024, 3, 12, 10, 15), now().addDays(-2)}));
    EXPECT_EQ(CsGlobals::allDialogs, (std::vector<int32_t>{1, 4}));
    // Nothing is in delivery or unread; the partners were last seen a while ago, except the
    // always-online one and the long-gone one.
    EXPECT_TRUE(CsGlobals::processedThreads.empty());
    EXPECT_EQ(CsGlobals::unreadMessage[3], 0);
    EXPECT_EQ(CsGlobals::unreadMessage[4], 0);
    EXPECT_EQ(CsGlobals::lastSeen[2], DateTime::fromLocal(2017, 8, 23));
    EXPECT_EQ(CsGlobals::lastSeen[1], now());
    EXPECT_LE(CsGlobals::lastSeen[4], now());
    // The value is not fixed, so a range is checked: at most 4 hours 58 minutes, or 17880 seconds,
    // before now.
    EXPECT_GE(CsGlobals::lastSeen[4], now().addSeconds(-(4 * 3600 + 58 * 60)));
    EXPECT_TRUE(game->bubbles.content.empty());
}

TEST_F(DeliveryTest, InstantMessagePlaysEffectsOnlyWhenAskedAndSwitchedOn) {
    struct Case {
        const char* name;
        std::string message;
        bool effects;
        bool sound;
        bool vibration;
        size_t sounds;
        int vibrations;
        size_t stored;
    };
    // A count of 2 stored messages is the earlier one plus the new one. Empty text stores nothing
    // and plays nothing, even with effects asked for and both switches on.
    const Case cases[] = {
        {"with effects", "Привет", true, true, true, 1, 1, 2},
        {"sound off", "Привет", true, false, true, 0, 1, 2},
        {"without effects", "Привет", false, true, true, 0, 0, 2},
        {"empty text", "", true, true, true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        // The sound list and vibration count are cleared for each case, so the expected numbers
        // refer to a single call.
        game->tp.audio.sounds.clear();
        game->tp.vibration.count = 0;
        existingDialog(1, now());
        CsGlobals::soundNotification = c.sound;
        CsGlobals::vibrationNotification = c.vibration;
        mc().InstantMessage(c.message, now(), 1, 0, c.effects);
        EXPECT_EQ(game->tp.audio.sounds.size(), c.sounds);
        EXPECT_EQ(game->tp.vibration.count, c.vibrations);
        EXPECT_EQ(messages(1).size(), c.stored);
    }
}

TEST_F(DeliveryTest, MessageInTheOpenDialogIsDrawnInsteadOfCountedUnread) {
    CsGlobals::names = {core::NPC("Алиса", 1)};
    existingDialog(1, now());
    game->dialog.load(1);
    const size_t drawn = game->bubbles.content.size();
    mc().InstantMessage("Ты тут?", now(), 1, 0, false);
    EXPECT_GT(game->bubbles.content.size(), drawn);
    EXPECT_EQ(CsGlobals::unreadMessage[1], 0);
    EXPECT_EQ(game->dialog.status, "В сети");
}

TEST_F(DeliveryTest, ChoiceWithoutAnswersStillCreatesTheDialogAndItIsListed) {
    CsGlobals::names = {core::NPC("Вера", 6)};
    mc().checkChoice(event(6, 1, {}, {}));
    // Looked up with contains because operator[] on a map would create the entry and hide a dialog
    // that was never made.
    EXPECT_TRUE(CsGlobals::allMessage.contains(6));
    EXPECT_TRUE(CsGlobals::allTime[6].empty());
    EXPECT_EQ(CsGlobals::unreadMessage[6], 0);
    EXPECT_FALSE(CsGlobals::allCurrentChoices.contains(6));
    game->list.loadList();
    ASSERT_EQ(game->list.rows.size(), 1u);
    EXPECT_EQ(game->list.rows[0].origin, 6);
}

TEST_F(DeliveryTest, ColorizeLineColoursOnlyAParticipantsName) {
    // The name must match in full: "DEV" is merely the beginning of a participant's name and stays
    // plain. What follows the name, a dash or a colon, is left outside the colour tag.
    const std::pair<const char*, const char*> cases[] = {
        {"DEVO — привет", "<color=#B22222>DEVO</color> — привет"},
        {"VaruR0e: хай", "<color=#008B8B>VaruR0e</color>: хай"},
        {"Кто-то ещё", "Кто-то ещё"},
        {"DEV", "DEV"},
    };
    for (const auto& [line, coloured] : cases) EXPECT_EQ(colorizeLine(line), coloured) << line;
}

TEST_F(DeliveryTest, PanelMarkerShowsUnreadSumOrAchievementMark) {
    using Mode = CsGlobals::Mode;
    using Rgb = PanelMarker::Rgb;
    struct Case {
        const char* name;
        int32_t unread;
        bool achievements;
        Mode mode;
        PanelMarker expected;
    };
    // Waiting achievements decide the circle and text colour regardless of mode, while an unread
    // count still takes precedence over "!" as the text. Without achievements the mode picks the
    // look, and a count as large as 150 is shortened to "...".
    const Case cases[] = {
        {"150 unread", 150, false, Mode::Classic, {true, "icons/redCircle", "...", Rgb{255, 255, 255}}},
        {"5 unread at night", 5, false, Mode::Night, {true, "icons/whiteCircle", "5", Rgb{10, 10, 10}}},
        {"5 unread special", 5, false, Mode::Special, {true, "icons/whiteCircle", "5", Rgb{32, 46, 49}}},
        {"unread and achievements", 7, true, Mode::Special, {true, "icons/goldCircle", "7", Rgb{10, 10, 10}}},
        {"only achievements", 0, true, Mode::Classic, {true, "icons/goldCircle", "!", Rgb{10, 10, 10}}},
        {"nothing", 0, false, Mode::Classic, {false, "icons/redCircle", "", Rgb{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning the whole map drops the previous case's count, so the sum is this one number.
        CsGlobals::unreadMessage = {{1, c.unread}};
        CsGlobals::mode = c.mode;
        EXPECT_EQ(mainComposition::computeMarker(c.achievements), c.expected);
    }
}

// The driver tells the screens through the canvas; a conversation screen made later takes over its
// role, and only the screen that holds the role draws. Once it goes, nobody draws.
TEST_F(DeliveryTest, OnlyTheConversationScreenTheCanvasHoldsHearsOfADeliveredMessage) {
    existingDialog(3, now());
    game->dialog.load(3);
    const size_t firstDrawn = game->bubbles.content.size();
    const std::string firstStatus = game->dialog.status;
    {
        // The inner scope bounds the lifetime of the second screen: it takes the role on
        // construction and gives it up at the closing brace.
        chat::InitDialogue bubbles{game->canvas};
        chat::Controller_Dialog dialog{game->canvas, bubbles};
        mc().AddMessage(3, "Привет", now());
        // The new screen never loaded the dialog's history, so the one bubble is the message just
        // added.
        EXPECT_EQ(bubbles.content.size(), 1u);
        EXPECT_EQ(dialog.status, "В сети");
        EXPECT_EQ(game->bubbles.content.size(), firstDrawn);
        EXPECT_EQ(game->dialog.status, firstStatus);
    }
    // The first screen still exists and still has dialog 3 loaded, but the role does not return to
    // it when the later screen is destroyed.
    mc().AddMessage(3, "Ты тут?", now());
    EXPECT_EQ(game->bubbles.content.size(), firstDrawn);
    EXPECT_EQ(CsGlobals::allMessage[3].size(), 3u);  // stored all the same
}

}  // namespace
}  // namespace parlevo::driver
