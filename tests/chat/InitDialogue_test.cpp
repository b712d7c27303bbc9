/*
 * Checks how stored chat messages become bubbles: their kind, template, sizes, date label and what
 * a tap on them opens. Messages reach the screen in two ways: arrive stores one and draws it live,
 * returning how many entries were added, while store only records it and addContent draws a
 * stretch of history later. Stored messages live in the global CsGlobals maps and drawn ones in
 * bubbles.content, so a looping test that counts on a fresh date label has to empty both. Expected
 * sizes assume a screen 1080 pixels wide.
 */
#include "chat/InitDialogue.h"

#include <gtest/gtest.h>

#include "ChatTest.h"
#include "chat/calculateLines.h"
#include "platform/Log.h"

namespace parlevo::chat {
namespace {

// Start of the log line for a refused repeat; the kind of message and its content follow. The
// comparison is on exact text, so new wording in the log has to be copied here.
constexpr std::string_view Refused = "В InitDialogue заблокирована отрисовка дублирующегося состояния: ";
// Text bubbles may take 0.65 of the 1080-pixel view.
constexpr float Full = 0.65f * 1080;

// Adds nothing to ChatTest. TEST_F takes its suite name from the fixture class, so a type of its
// own keeps these tests apart from the other users of ChatTest.
class InitDialogueTest : public ChatTest {};

TEST_F(InitDialogueTest, EveryStoredKindBecomesItsBubble) {
    struct Case {
        const char* name;
        std::string stored;
        BubbleKind kind;
        std::string entryName;
        std::string templateName;
        std::string text;
        std::string time;
    };
    const Case cases[] = {
        {"received", "Привет", BubbleKind::ReceivedText, "MessageReceived", "ReceivedClassic", "Привет", "12:00"},
        {"link", "https://example.org", BubbleKind::ReceivedLink, "LinkReceived", "ReceivedLinkClassic",
         "https://example.org", "12:00"},
        {"http later in the text", "see http://x.org", BubbleKind::ReceivedText, "MessageReceived", "ReceivedClassic",
         "see http://x.org", "12:00"},
        {"sent", "$p$Я тут", BubbleKind::Sent, "MessageSent", "SentClassic", "Я тут", "12:00"},
        {"picture", "$image$images\\wide.png, image", BubbleKind::Image, "ImageMessage", "ImageMessageClassic", "", ""},
        {"voice", "$image$sounds\\tone.ogg, image", BubbleKind::Voice, "AudioMessage", "VoiceMessageClassic", "",
         "12:00"},
        {"news", "Луна близко|https://news.example/moon|images\\news|Читать далее...", BubbleKind::News, "News",
         "NewsClassic", "Луна близко", "12:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubbles.clear();
        // With the stored maps emptied too, each message is again the first of its conversation
        // and brings a date label. If they were kept, the second case would add 1 entry instead of
        // 2, as its day would already have a label.
        CsGlobals::allMessage.clear();
        CsGlobals::allTime.clear();
        ASSERT_EQ(arrive(3, c.stored, now), 2u);  // with the day's label
        EXPECT_EQ(bubbles.content[0].kind, BubbleKind::DateLabel);
        const Bubble& b = bubbles.content[1];
        EXPECT_EQ(b.kind, c.kind);
        EXPECT_EQ(b.name, c.entryName);
        EXPECT_EQ(b.templateName, c.templateName);
        EXPECT_EQ(b.text, c.text);
        EXPECT_EQ(b.time, c.time);
    }
}

TEST_F(InitDialogueTest, ARunawayMessageIsShownCutInItsBubbleAndItsRow) {
    // A progress file may hold a message of any length; the story's lines are far shorter.
    platform::LogCapture log;
    const std::string runaway(20'000'000, 'x');
    // The ellipsis is one character but three bytes in UTF-8, so the shown string is
    // MaxShownCharacters + 3 bytes long.
    const std::string shown = std::string(MaxShownCharacters, 'x') + "…";
    ASSERT_EQ(arrive(3, runaway, now), 2u);
    EXPECT_EQ(bubbles.content.back().text, shown);
    // Its live repeat is still refused.
    EXPECT_EQ(arrive(3, runaway, now), 0u);

    const std::string group = "<color=#008B8B>VaruR0e</color>:  " + runaway;
    ASSERT_GE(arrive(9, group, now), 1u);
    EXPECT_EQ(bubbles.content.back().kind, BubbleKind::GroupText);
    EXPECT_EQ(bubbles.content.back().text, shownText(group));
    // The colour markup has to count towards the limit: the part before the x's is 33 bytes, so a
    // cut that spared it would end at MaxShownCharacters + 33 plus the ellipsis and break this
    // bound of 16 spare bytes.
    EXPECT_LT(bubbles.content.back().text.size(), MaxShownCharacters + 16);

    list.loadList();
    // The bound leaves 64 spare bytes for markup in a preview, yet fails at once if the 20 million
    // characters reach a row.
    for (const auto& row : list.rows) EXPECT_LE(row.preview.size(), shown.size() + 64) << row.origin;
}

TEST_F(InitDialogueTest, PictureVoiceAndNewsDetails) {
    arrive(3, "$image$images\\wide.png, image", now);
    arrive(3, "$image$images\\tall.png, image", now);
    arrive(3, "$image$sounds\\tone.ogg, image", now);
    arrive(3, "Луна близко|https://news.example/moon|images\\news|Подробнее. Читать далее...", now);
    arrive(3, "$image$images\\missing.png, image", now);
    // One date label at index 0 and five messages of the same day after it, so the first message
    // is at index 1 and the last at index 5.
    ASSERT_EQ(bubbles.content.size(), 6u);

    const Bubble& wide = bubbles.content[1];
    EXPECT_EQ(wide.picture, "images\\wide");
    EXPECT_EQ(wide.pictureName, "wide");
    EXPECT_FLOAT_EQ(wide.pictureWidth, 540);  // half the screen, 400 x 200 kept in proportion
    EXPECT_FLOAT_EQ(wide.pictureHeight, 270);
    EXPECT_TRUE(wide.opensViewer);
    // At the same width of 540 this is a picture three times as high as it is wide. The height
    // follows the proportions even where it exceeds the 1080 pixels of the screen's width.
    EXPECT_FLOAT_EQ(bubbles.content[2].pictureHeight, 1620);

    const Bubble& voice = bubbles.content[3];
    EXPECT_EQ(voice.clip, "sounds\\tone");
    EXPECT_EQ(voice.clipName, "tone");
    EXPECT_DOUBLE_EQ(voice.clipSeconds, 1.5);
    // The fraction is dropped, not rounded: 1.5 seconds show as 00:01.
    EXPECT_EQ(voice.duration, "00:01");

    const Bubble& news = bubbles.content[4];
    EXPECT_EQ(news.address, "https://news.example/moon");
    EXPECT_EQ(news.picture, "images\\news");
    EXPECT_EQ(news.readMore, "Подробнее. Читать далее...");
    EXPECT_FLOAT_EQ(news.pictureWidth, 756);  // 0.7 of the screen, 500 x 250 in proportion
    EXPECT_FLOAT_EQ(news.pictureHeight, 378);

    const Bubble& missing = bubbles.content[5];
    // A picture that cannot be found still gets its bubble, so the indexes of the entries after it
    // stay the same; it just has no name and no height.
    EXPECT_EQ(missing.pictureName, "");
    EXPECT_FLOAT_EQ(missing.pictureHeight, 0);
}

TEST_F(InitDialogueTest, TextWidthsFollowTheMeasuredLines) {
    struct Case {
        const char* name;
        std::string stored;
        float textWidth;
    };
    std::string thirty;
    // Builds 30 two-letter words with single spaces, 89 characters in all. Eight words with their
    // spaces make 23 characters, and a ninth would not fit in a line of 24 places.
    for (int i = 0; i < 30; ++i) thirty += i ? " ab" : "ab";
    // The widest line counts its characters plus one, as a share of 24.5 places across the full
    // 702 pixels. "Да" takes 3 places, about 86 pixels, and "Три слова тут" with 13 characters
    // takes 14. The marker $p$ and the later news fields are left out of the measure, and a link
    // skips it altogether.
    const Case cases[] = {
        {"two letters", "Да", Full * 3 / 24.5f},
        {"two letters sent", "$p$Ок", Full * 3 / 24.5f},
        {"thirty short words wrap at 24 places", thirty, Full * 24 / 24.5f},
        {"link keeps the full width", "https://a.b", Full},
        {"news measures its first field", "Три слова тут|https://n|images\\news|Читать далее...",
         Full * 14 / 24.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubbles.clear();
        arrive(3, c.stored, now);
        // The message is the last entry whether or not a date label came before it, so the stored
        // maps can keep the earlier cases here.
        const Bubble& b = bubbles.content.back();
        EXPECT_FLOAT_EQ(b.textWidth, c.textWidth);
        // The bubble is wider than its text by a tenth and 25 pixels: a text width of 100 would
        // give 135.
        EXPECT_FLOAT_EQ(b.width, 25 + 1.1f * c.textWidth);
    }
}

TEST_F(InitDialogueTest, DateLabels) {
    // Now is Friday 15 March 2024, 12:00.
    struct Case {
        const char* name;
        DateTime time;
        std::string label;
    };
    // Yesterday is a matter of the calendar, not of hours: 20:00 is 16 hours ago and 08:00 is 28,
    // and both are "вчера". Two to six days back show the weekday, from the seventh day on only
    // the date remains, and another year is written out.
    const Case cases[] = {
        {"today", DateTime::fromLocal(2024, 3, 15, 9, 0), "сегодня, 15 марта"},
        {"yesterday evening, under a day ago", DateTime::fromLocal(2024, 3, 14, 20, 0), "вчера, 14 марта"},
        {"yesterday morning, over a day ago", DateTime::fromLocal(2024, 3, 14, 8, 0), "вчера, 14 марта"},
        {"two days ago", DateTime::fromLocal(2024, 3, 13, 10, 0), "среда, 13 марта"},
        {"six days ago", DateTime::fromLocal(2024, 3, 9, 10, 0), "суббота, 9 марта"},
        {"a week ago", DateTime::fromLocal(2024, 3, 8, 10, 0), "8 марта"},
        {"last year", DateTime::fromLocal(2023, 3, 5, 10, 0), "5 марта 2023"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubbles.clear();
        CsGlobals::allMessage.clear();
        CsGlobals::allTime.clear();
        arrive(3, "первое", c.time);
        ASSERT_EQ(bubbles.content.size(), 2u);
        EXPECT_EQ(bubbles.content[0].kind, BubbleKind::DateLabel);
        EXPECT_EQ(bubbles.content[0].name, "Date");
        EXPECT_EQ(bubbles.content[0].templateName, "DateClassic");
        EXPECT_EQ(bubbles.content[0].text, c.label);
    }
}

TEST_F(InitDialogueTest, ALabelOnlyWhereTheDayOfTheMonthChanges) {
    store(3, "a", DateTime::fromLocal(2024, 3, 5, 10, 0));
    store(3, "b", DateTime::fromLocal(2024, 3, 5, 23, 0));
    store(3, "c", DateTime::fromLocal(2024, 3, 6, 1, 0));
    store(3, "d", DateTime::fromLocal(2024, 4, 6, 9, 0));  // same day of another month
    store(3, "e", now);
    // Draws the last 5 messages of conversation 3 from the history; store alone has drawn nothing
    // so far.
    bubbles.addContent(5, 3);
    std::vector<std::string> shown;
    for (const auto& b : bubbles.content)
        shown.push_back(b.kind == BubbleKind::DateLabel ? "[" + b.text + "]" : b.text);
    // Five messages give three labels: before a as the first entry, before c where the day goes
    // from 5 to 6, and before e where it goes from 6 to 15.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"[5 марта]", "a", "b", "[6 марта]", "c", "d", "[сегодня, 15 марта]", "e"}));
}

TEST_F(InitDialogueTest, TheLiveRepeatOfTheLastBubbleIsRefused) {
    struct Case {
        const char* name;
        std::string stored;
        std::string logged;
    };
    // What follows the prefix differs by kind: a sent message is logged with its $p$, a picture by
    // its path without .png, a voice message by its path with .ogg, and news with all its fields.
    const Case cases[] = {
        {"received", "Привет", "полученное сообщение или ссылка = Привет"},
        {"link", "https://a.b", "полученное сообщение или ссылка = https://a.b"},
        {"sent", "$p$Да", "отправленное сообщение = $p$Да"},
        {"picture", "$image$images\\wide.png, image", "картинка = images\\wide"},
        {"voice", "$image$sounds\\tone.ogg, image", "голосове сообщение = sounds\\tone.ogg"},
        {"news", "Н|https://n|images\\news|Читать далее...",
         "новостное сообщение = Н|https://n|images\\news|Читать далее..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubbles.clear();
        CsGlobals::allMessage.clear();
        CsGlobals::allTime.clear();
        platform::LogCapture log;
        EXPECT_EQ(arrive(3, c.stored, now), 2u);
        // Only the drawing is refused. The message is still stored, which the count from the
        // history at the end of the loop depends on.
        EXPECT_EQ(arrive(3, c.stored, now), 0u);
        EXPECT_TRUE(log.contains(std::string(Refused) + c.logged));

        // Another bubble in between: drawn again. From the history, repeats are drawn too.
        EXPECT_EQ(arrive(3, "другое", now), 1u);
        EXPECT_EQ(arrive(3, c.stored, now), 1u);
        bubbles.clear();
        bubbles.addContent(4, 3);
        // Four messages were stored, the refused one among them, and the date label makes five
        // entries.
        EXPECT_EQ(bubbles.content.size(), 5u);
    }
}

TEST_F(InitDialogueTest, TheOpeningHistorysLastLineGetsNoLabelLive) {
    // The first message of a conversation would normally return 2, for the label and the bubble.
    // This line of conversation 1 is the exception when it arrives live; drawn from the history
    // below, it has its label again.
    EXPECT_EQ(arrive(1, "Хм, хороший вопрос)", now), 1u);
    EXPECT_EQ(bubbles.content[0].kind, BubbleKind::ReceivedText);
    bubbles.clear();
    bubbles.addContent(1, 1);
    ASSERT_EQ(bubbles.content.size(), 2u);
    EXPECT_EQ(bubbles.content[0].kind, BubbleKind::DateLabel);
}

TEST_F(InitDialogueTest, TapsOpenPicturesAndLinks) {
    arrive(3, "$image$images\\wide.png, image", now);
    arrive(3, "$image$images\\receipt[s].png, image", now);
    arrive(3, "https://example.org/x", now);
    arrive(3, "Н|https://n.example|images\\news|Читать далее...", now);
    ASSERT_EQ(bubbles.content.size(), 5u);
    // The receipt picture is drawn like the others but is marked as not opening the viewer, so the
    // tap on index 2 below must leave the list of viewed pictures unchanged.
    EXPECT_FALSE(bubbles.content[2].opensViewer);

    platform::LogCapture log;
    bubbles.tapBubble(1);
    bubbles.tapBubble(2);
    EXPECT_EQ(viewerPictures(), (std::vector<std::string>{"images\\wide"}));

    bubbles.tapBubble(3);
    bubbles.tapBubble(4);  // the card itself opens nothing, its read-more line does
    bubbles.tapReadMore(4);
    EXPECT_EQ(p.browser.opened, (std::vector<std::string>{"https://example.org/x", "https://n.example"}));
    EXPECT_TRUE(log.contains("LINK https://example.org/x"));

    // Opens the viewer by path alone, without a bubble, so the picture need not belong to any
    // message.
    bubbles.ImageExpand("photos\\Анна");
    EXPECT_EQ(viewerPictures().back(), "photos\\Анна");
    EXPECT_TRUE(log.contains("fdg"));
}

TEST_F(InitDialogueTest, VoiceDuration) {
    struct Case {
        double seconds;
        std::string text;
    };
    // Seconds are cut to whole ones (9.99 gives 00:09) and minutes run past 59 instead of turning
    // into hours: 3725 = 62 * 60 + 5 gives 62:05.
    for (const Case& c : {Case{0, "00:00"}, Case{9.99, "00:09"}, Case{75.4, "01:15"}, Case{599.9, "09:59"},
                         Case{605, "10:05"}, Case{3725, "62:05"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(InitDialogue::getDurationVoiceMessage(c.seconds), c.text);
    }
    EXPECT_EQ(InitDialogue::getTime(DateTime::fromLocal(2024, 1, 2, 7, 5)), "07:05");
}

TEST_F(InitDialogueTest, TemplatesFollowTheColourMode) {
    // The mode is set before the message arrives, since an entry gets its template name when it is
    // drawn.
    bubbles.useTemplates(CsGlobals::Mode::Special);
    arrive(3, "$p$Да", now);
    EXPECT_EQ(bubbles.content[0].templateName, "DateSpecial");
    EXPECT_EQ(bubbles.content[1].templateName, "SentSpecial");
    EXPECT_EQ(bubbles.templateLinkGroup, "LinkMessageGroupSpecial");
}

TEST_F(InitDialogueTest, LeavingKeepsTheFirstFiftyEntries) {
    for (int i = 0; i < 80; ++i) store(3, "m" + std::to_string(i), now);
    bubbles.addContent(80, 3);
    ASSERT_EQ(bubbles.content.size(), 81u);
    bubbles.trim(50);
    ASSERT_EQ(bubbles.content.size(), 50u);
    // Trimming cuts from the end, so the newest messages go. Entry 0 is the date label and m0 is
    // entry 1, which puts m48 at index 49, the last one kept.
    EXPECT_EQ(bubbles.content.back().text, "m48");
}

}  // namespace
}  // namespace parlevo::chat
