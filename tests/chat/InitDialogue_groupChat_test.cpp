// The group chat's bubbles, drawn by the bubble factory.
#include <gtest/gtest.h>

#include "ChatTest.h"
#include "chat/InitDialogue.h"
#include "driver/mainComposition.h"
#include "platform/Log.h"

namespace parlevo::chat {
namespace {

// The tests append the kind of message and its content to this prefix, so its wording has to match
// the logged text exactly, trailing space included.
constexpr std::string_view GroupRefused =
    "В InitDialogue заблокирована отрисовка дублирующегося состояния в групповом чате: ";
constexpr float Full = 0.65f * 1080;
// The colour tag, name and closing tag take 15 + 4 + 8 = 27 characters here and the gap ":  "
// three more, so DEVO's own text starts at index 30. VaruR0e's name is three letters longer, which
// puts the end of the tag at 30 and the text at 33. Several expectations below rest on these two
// numbers.
const std::string Devo = "<color=#B22222>DEVO</color>:  ";
const std::string Varu = "<color=#008B8B>VaruR0e</color>:  ";

class GroupChatTest : public ChatTest {
protected:
    // Valid only once something has been drawn, since back() on an empty list is undefined.
    // Reading from the end also skips the date label that precedes the first message.
    const Bubble& lastBubble() const { return bubbles.content.back(); }
};

// The sender and the rest of the stored line together pick the kind, the entry name and the
// template. Lines that carry no group sender fall back to the ordinary kinds, with sender and
// avatar both empty.
TEST_F(GroupChatTest, EachGroupLineBecomesItsBubble) {
    struct Case {
        const char* name;
        std::string stored;
        BubbleKind kind;
        std::string entryName;
        std::string templateName;
        std::string sender;
        // Empty for DEVO's text and link but set for DEVO's picture, so the value depends on the
        // kind of bubble as well as on the sender.
        std::string avatarPhoto;  // what a tap on the avatar opens
    };
    const Case cases[] = {
        {"DEVO text", Devo + "Привет", BubbleKind::GroupText, "MessageReceivedGroup", "MessageReceivedGroupClassic",
         "DEVO", ""},
        {"VaruR0e text", Varu + "Привет", BubbleKind::GroupText, "MessageReceivedGroup", "MessageReceivedGroupClassic",
         "VaruR0e", "photos\\VaruR0e"},
        {"DEVO link", Devo + "http://a.b", BubbleKind::GroupLink, "LinkReceivedGroup", "LinkMessageGroupClassic",
         "DEVO", ""},
        {"VaruR0e link", Varu + "https://c.d", BubbleKind::GroupLink, "LinkReceivedGroup", "LinkMessageGroupClassic",
         "VaruR0e", "photos\\VaruR0e"},
        {"DEVO link too short", Devo + "http", BubbleKind::GroupText, "MessageReceivedGroup",
         "MessageReceivedGroupClassic", "DEVO", ""},
        {"DEVO picture", "$image$DEVOimages\\wide.png, image", BubbleKind::GroupImage, "ImageMessageGroup",
         "ImageMessageGroupClassic", "DEVO", "photos\\DEVO"},
        {"VaruR0e voice", "$image$VaruR0esounds\\tone.ogg, image", BubbleKind::GroupVoice, "AudioMessageGroup",
         "VoiceMessageGroupClassic", "VaruR0e", "photos\\VaruR0e"},
        {"player's answer", "$p$Я с вами", BubbleKind::Sent, "MessageSent", "SentClassic", "", ""},
        {"line without a sender", "Система: чат создан", BubbleKind::ReceivedText, "MessageReceived",
         "ReceivedClassic", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bubbles and the stored history are global to the loop, so both are emptied to make
        // each case the first message of its conversation.
        bubbles.clear();
        CsGlobals::allMessage.clear();
        CsGlobals::allTime.clear();
        arrive(9, c.stored, now);
        const Bubble& b = lastBubble();
        EXPECT_EQ(b.kind, c.kind);
        EXPECT_EQ(b.name, c.entryName);
        EXPECT_EQ(b.templateName, c.templateName);
        EXPECT_EQ(b.sender, c.sender);
        // The small round avatar follows from the sender alone: DEVO gives photos\DEVOCircle, and
        // no sender gives an empty path.
        EXPECT_EQ(b.avatar, c.sender.empty() ? "" : "photos\\" + c.sender + "Circle");
        EXPECT_EQ(b.avatarPhoto, c.avatarPhoto);
    }
}

// A line of n characters is measured as n + 1 places out of 24.5. "Привет как дела у тебя" has 22,
// so DEVO gets 23. With VaruR0e's three-character gap it would be 25, so the last word wraps and
// the first line keeps 20 characters, giving 21.
TEST_F(GroupChatTest, TextWidths) {
    struct Case {
        const char* name;
        std::string stored;
        float textWidth;
    };
    const Case cases[] = {
        // From index 30: DEVO's text proper, but VaruR0e's ":  " too, which makes "тебя" wrap.
        {"DEVO measured from its text", Devo + "Привет как дела у тебя", Full * 23 / 24.5f},
        {"VaruR0e measured with the gap", Varu + "Привет как дела у тебя", Full * 21 / 24.5f},
        {"a narrow reply is at least 160", Devo + "Да", 160},
        {"a link takes the full width", Devo + "http://example.org/page", Full},
    };
    // Stored messages pile up over the cases, which does no harm here because only the newest
    // bubble is read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubbles.clear();
        arrive(9, c.stored, now);
        EXPECT_FLOAT_EQ(lastBubble().textWidth, c.textWidth);
        // The narrowest group bubble is therefore 10 + 1.1 * 160 = 186 wide. The fixed part is 10
        // here, against 25 for ordinary bubbles.
        EXPECT_FLOAT_EQ(lastBubble().width, 10 + 1.1f * c.textWidth);
        // The text keeps its coloured name prefix; only the measuring skips part of it.
        EXPECT_EQ(lastBubble().text, c.stored);
        EXPECT_EQ(lastBubble().time, "12:00");
    }
}

TEST_F(GroupChatTest, PictureAndVoiceDetails) {
    driver::mainComposition driver(canvas);  // the voice bubble's name line is coloured by the driver
    arrive(9, "$image$DEVOimages\\wide.png, image", now);
    arrive(9, "$image$VaruR0eimages\\receipt[s].png, image", now);
    arrive(9, "$image$DEVOsounds\\tone.ogg, image", now);
    // Three arrivals and the day's label at index 0. The assertion stops the test before the
    // indexed reads below could run past the end.
    ASSERT_EQ(bubbles.content.size(), 4u);

    const Bubble& picture = bubbles.content[1];
    // The sender's name in front and the extension with its ", image" tail are both cut from the
    // stored string.
    EXPECT_EQ(picture.picture, "images\\wide");
    EXPECT_FLOAT_EQ(picture.pictureWidth, 486);  // 0.45 of the screen
    EXPECT_FLOAT_EQ(picture.pictureHeight, 243);
    EXPECT_TRUE(picture.opensViewer);
    EXPECT_EQ(picture.time, "");
    // The picture named receipt[s] is drawn like the others but does not open the viewer.
    EXPECT_FALSE(bubbles.content[2].opensViewer);

    const Bubble& voice = bubbles.content[3];
    // The voice bubble shows the coloured name without the ":  " gap that text messages carry.
    EXPECT_EQ(voice.senderLine, "<color=#B22222>DEVO</color>");
    EXPECT_EQ(voice.clip, "sounds\\tone");
    EXPECT_EQ(voice.duration, "00:01");
    EXPECT_EQ(voice.time, "12:00");
}

// The numbers beside the arrivals are their bubble indexes, since the day's label takes index 0.
TEST_F(GroupChatTest, AvatarAndBubbleTaps) {
    driver::mainComposition driver(canvas);
    arrive(9, Devo + "Привет", now);                          // 1
    arrive(9, Varu + "Привет", now);                          // 2
    arrive(9, "$image$DEVOimages\\wide.png, image", now);     // 3
    arrive(9, "$image$DEVOsounds\\tone.ogg, image", now);     // 4
    // The link begins at 33 + 7 = 40, so the message stays plain group text. In the next line
    // DEVO's link begins at 30 + 7 = 37, with the same result.
    arrive(9, Varu + "смотри https://v.example/x", now);      // 5: the link starts later than index 33
    arrive(9, Devo + "глянь: http://d.example", now);          // 6
    arrive(9, Varu + "https://v.example/y", now);             // 7
    ASSERT_EQ(bubbles.content.size(), 8u);
    EXPECT_EQ(bubbles.content[5].kind, BubbleKind::GroupText);
    EXPECT_EQ(bubbles.content[6].kind, BubbleKind::GroupText);

    // Four taps open three pictures: bubble 1 is DEVO's text, whose avatar has no photo to open.
    for (size_t i = 1; i <= 4; ++i) bubbles.tapAvatar(i);
    EXPECT_EQ(viewerPictures(),
              (std::vector<std::string>{"photos\\VaruR0e", "photos\\DEVO", "photos\\DEVO"}));
    // Tapping the bubble itself opens the picture that was sent, not the sender's photo.
    bubbles.tapBubble(3);
    EXPECT_EQ(viewerPictures().back(), "images\\wide");

    bubbles.tapBubble(7);
    // The address is passed on without the coloured name. Comparing the whole list also shows that
    // no earlier tap reached the browser.
    EXPECT_EQ(p.browser.opened, (std::vector<std::string>{"https://v.example/y"}));
}

TEST_F(GroupChatTest, RepeatsAreRefusedLiveAndDrawnFromHistory) {
    driver::mainComposition driver(canvas);
    platform::LogCapture log;
    const std::string line = Devo + "Привет";
    // The count is of entries added: the day's label and the bubble make 2, and a refused repeat
    // adds 0.
    EXPECT_EQ(arrive(9, line, now), 2u);
    EXPECT_EQ(arrive(9, line, now), 0u);
    EXPECT_TRUE(log.contains(std::string(GroupRefused) + "полученное сообщение или ссылка = " + line));

    EXPECT_EQ(arrive(9, "$image$DEVOimages\\wide.png, image", now), 1u);
    // The sender differs from the line before, yet the picture is refused, so the guard looks at
    // the path and not at who sent it.
    EXPECT_EQ(arrive(9, "$image$VaruR0eimages\\wide.png, image", now), 0u);
    EXPECT_TRUE(log.contains(std::string(GroupRefused) + "картинка = images\\wide.png"));

    // Voice messages have no guard.
    EXPECT_EQ(arrive(9, "$image$DEVOsounds\\tone.ogg, image", now), 1u);
    EXPECT_EQ(arrive(9, "$image$DEVOsounds\\tone.ogg, image", now), 1u);

    // An ordinary bubble is not mistaken for a group one with the same prefix.
    bubbles.clear();
    arrive(9, "Привет", now);
    EXPECT_EQ(arrive(9, Devo + "Привет", now), 1u);

    bubbles.clear();
    // Refused lines were still stored, so drawing the whole history must show them as well.
    bubbles.addContent(static_cast<int32_t>(CsGlobals::allMessage[9].size()), 9);
    size_t shown = 0;
    // Labels are left out because their number depends on the days covered, not on the number of
    // messages.
    for (const auto& b : bubbles.content) shown += b.kind != BubbleKind::DateLabel;
    EXPECT_EQ(shown, CsGlobals::allMessage[9].size());
}

TEST_F(GroupChatTest, AVoiceMessageGetsItsDateLabelOnlyFromHistory) {
    driver::mainComposition driver(canvas);
    store(9, Devo + "поздно", DateTime::fromLocal(2024, 3, 14, 23, 50));
    bubbles.addContent(1, 9);
    // The clock passes midnight before the voice message comes, so a new day has begun since the
    // last bubble. The live arrival still adds just 1 entry, without a label.
    p.clock.set(DateTime::fromLocal(2024, 3, 15, 0, 10));
    EXPECT_EQ(arrive(9, "$image$DEVOsounds\\tone.ogg, image", DateTime::fromLocal(2024, 3, 15, 0, 5)), 1u);

    bubbles.clear();
    bubbles.addContent(2, 9);
    // Redrawn from history, the same two messages give label, text, label, voice.
    ASSERT_EQ(bubbles.content.size(), 4u);
    EXPECT_EQ(bubbles.content[2].kind, BubbleKind::DateLabel);
    EXPECT_EQ(bubbles.content[2].text, "сегодня, 15 марта");
    EXPECT_EQ(bubbles.content[3].kind, BubbleKind::GroupVoice);
}

}  // namespace
}  // namespace parlevo::chat
