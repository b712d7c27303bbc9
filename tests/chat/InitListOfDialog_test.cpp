/*
 * Checks the list of conversations: the order of its rows and, for each row, the template, name,
 * avatar, preview and time. Rows are built by loadList from the global CsGlobals maps, so tests
 * store messages, load the list and then read list.rows. Preview and time can also be asked for
 * one conversation at a time, without any rows. The last tests go the other way, from a character
 * to its row and from a tapped row to the opened conversation.
 */
#include "chat/InitListOfDialog.h"

#include <gtest/gtest.h>

#include "ChatTest.h"
#include "driver/mainComposition.h"

namespace parlevo::chat {
namespace {

using Mode = CsGlobals::Mode;

// An empty fixture that gives the suite its own name; the list, the dialogue and the fixed time
// come from ChatTest.
class InitListOfDialogTest : public ChatTest {};

TEST_F(InitListOfDialogTest, RowsRunFromTheNewestConversationDownWithTemplatesByUnreadNeighbours) {
    // Stored out of number order and with different ages, so that sorting by character number or
    // by order of storing would give a different result.
    store(5, "старое", now.addSeconds(-3 * 3600));
    store(3, "среднее", now.addSeconds(-2 * 3600));
    store(4, "новое", now.addSeconds(-3600));
    // Indexing creates the empty entries. The conversation gets its key in both maps, as texts and
    // times are kept side by side.
    CsGlobals::allMessage[15];  // offers a choice, no messages yet
    CsGlobals::allTime[15];
    CsGlobals::unreadMessage = {{3, 2}, {4, 1}, {5, 0}};

    // setLine orders from the oldest to the newest, the reverse of the rows. A conversation
    // without messages counts as being at the current time, so 15 comes last here and on top of
    // the list.
    EXPECT_EQ(InitListOfDialog::setLine(), (std::vector<int32_t>{5, 3, 4, 15}));
    const auto before = list.changed.announcements();
    list.loadList();
    EXPECT_GT(list.changed.announcements(), before);

    struct Row {
        int32_t origin;
        std::string templateName;
        bool unread;
        std::string name;
        std::string preview;
        std::string time;
    };
    // The template depends on the row's own unread state and on the row below. 15 is read and
    // stands above unread 4, so it goes without a line; 4 is unread above unread 3 and has the
    // line form; 3 is unread above read 5 and takes the plain unread form; 5 is read and last.
    const Row expected[] = {
        {15, "DialogueInListWithoutLineClassic", false, "Фонд", "", "12:00"},
        {4, "UnreadDialogueWithLineClassic", true, "Борис", "новое", "11:00"},
        {3, "UnreadDialogueInListClassic", true, "Анна", "среднее", "10:00"},
        {5, "DialogueInListClassic", false, "Вика", "старое", "09:00"},
    };
    ASSERT_EQ(list.rows.size(), std::size(expected));
    for (size_t i = 0; i < list.rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& row = list.rows[i];
        EXPECT_EQ(row.origin, expected[i].origin);
        EXPECT_EQ(row.templateName, expected[i].templateName);
        EXPECT_EQ(row.unread, expected[i].unread);
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.avatar, "photos\\" + expected[i].name + "Circle");
        EXPECT_EQ(row.preview, expected[i].preview);
        EXPECT_EQ(row.time, expected[i].time);
        EXPECT_FLOAT_EQ(row.nameWidth, row.previewWidth / 3);
    }

    list.useTemplates(Mode::Night);
    // Rows carry their template names, so the list is loaded again after the switch. The choice by
    // neighbours stays the same and only the ending changes, from Classic to Night.
    list.loadList();
    EXPECT_EQ(list.rows[1].templateName, "UnreadDialogueWithLineNight");
    EXPECT_EQ(list.rows[3].templateName, "DialogueInListNight");
}

TEST_F(InitListOfDialogTest, AnUnknownPartnerShowsErrorWithoutAvatar) {
    // No character has the number 77, yet its messages still make a row, so the list has to cope
    // with a partner it cannot name.
    store(77, "кто это", now);
    list.loadList();
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].name, "error");
    EXPECT_EQ(list.rows[0].avatar, "");
}

TEST_F(InitListOfDialogTest, TextAreaWidthLeavesRoomForTheAvatar) {
    CsGlobals::platformSettings.FontSizeText = 32;  // avatar int(32 * 4.25) = 136, holder 151
    store(3, "a", now);
    list.loadList();
    // The holder is the avatar's 136 pixels plus 15, which leaves 929 pixels for the preview and a
    // third of that, about 310, for the name.
    EXPECT_FLOAT_EQ(list.rows[0].previewWidth, 1080.0f - 151.0f);
    EXPECT_FLOAT_EQ(list.rows[0].nameWidth, (1080.0f - 151.0f) / 3);
    // The settings are global and would carry the font size into whatever runs next, so they go
    // back to their defaults.
    CsGlobals::platformSettings = {};
}

TEST_F(InitListOfDialogTest, PreviewOfEveryStoredKind) {
    struct Case {
        const char* name;
        int32_t origin;
        Mode mode;
        std::string last;
        std::string preview;
    };
    // In the group conversation 9 the author's stored colour gives way to the colour of the mode:
    // #323232 in Classic, #C8C8C8 in Night, #D2D2D2 in Special. Group media carry the author's
    // name between $image$ and the path, and the preview puts that name on a line of its own. News
    // and links appear as stored.
    const Case cases[] = {
        {"short", 3, Mode::Classic, "ok", "ok"},
        {"own", 3, Mode::Classic, "$p$Привет", "Привет"},
        {"own short marker only", 3, Mode::Classic, "$p$", ""},
        {"picture", 3, Mode::Classic, "$image$images\\wide.png, image", "Фотография"},
        {"voice", 3, Mode::Classic, "$image$sounds\\tone.ogg, image", "Голосовое сообщение"},
        {"news", 3, Mode::Classic, "Новость|https://n.example|images\\news|Читать далее...",
         "Новость|https://n.example|images\\news|Читать далее..."},
        {"link", 3, Mode::Classic, "https://example.org/a", "https://example.org/a"},
        {"group DEVO line classic", 9, Mode::Classic, "<color=#B22222>DEVO</color>:  Привет",
         "<color=#323232>DEVO</color>:  Привет"},
        {"group DEVO line night", 9, Mode::Night, "<color=#B22222>DEVO</color>:  Привет",
         "<color=#C8C8C8>DEVO</color>:  Привет"},
        {"group VaruR0e line special", 9, Mode::Special, "<color=#008B8B>VaruR0e</color>:  Эй",
         "<color=#D2D2D2>VaruR0e</color>:  Эй"},
        {"group DEVO picture", 9, Mode::Classic, "$image$DEVOimages\\wide.png, image",
         "<color=#323232>DEVO</color>\nФотография"},
        {"group VaruR0e voice night", 9, Mode::Night, "$image$VaruR0esounds\\tone.ogg, image",
         "<color=#C8C8C8>VaruR0e</color>\nГолосовое сообщение"},
        {"group DEVO voice special", 9, Mode::Special, "$image$DEVOsounds\\tone.ogg, image",
         "<color=#D2D2D2>DEVO</color>\nГолосовое сообщение"},
        {"group own", 9, Mode::Classic, "$p$Я здесь", "Я здесь"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsGlobals::allMessage.clear();
        CsGlobals::allTime.clear();
        // The preview reads the mode at the moment of the call, so no templates have to be
        // switched and no rows loaded.
        CsGlobals::mode = c.mode;
        // An older message comes first to show that the preview takes the last one.
        store(c.origin, "раньше", now.addSeconds(-60));
        store(c.origin, c.last, now);
        EXPECT_EQ(list.previewText(c.origin), c.preview);
    }
}

TEST_F(InitListOfDialogTest, GroupMediaPreviewTellsPictureFromVoiceByThePathsFirstLetter) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Only an s right after the author's name means a voice message. Any other letter counts as a
    // picture, and so does a text that ends with the name, where there is no letter to look at.
    const Case cases[] = {
        {"$image$DEVO", "<color=#323232>DEVO</color>\nФотография"},
        {"$image$DEVOi", "<color=#323232>DEVO</color>\nФотография"},
        {"$image$DEVOs", "<color=#323232>DEVO</color>\nГолосовое сообщение"},
        {"$image$VaruR0e", "<color=#323232>VaruR0e</color>\nФотография"},
        {"$image$VaruR0ei", "<color=#323232>VaruR0e</color>\nФотография"},
        {"$image$VaruR0es", "<color=#323232>VaruR0e</color>\nГолосовое сообщение"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(InitListOfDialog::getLastMessageInGroup(c.input), c.expected);
    }
}

TEST_F(InitListOfDialogTest, ThePartnersTypingLineReplacesThePreview) {
    // Built on the same canvas as the list, which is how the list gets to see the driver's typing
    // state.
    driver::mainComposition driver(canvas);
    store(3, "последнее", now);
    auto& typing = driver.typingInfo;

    typing.typingDialogue[3] = true;
    typing.typingState[3] = "печатает...";
    EXPECT_EQ(list.previewText(3), "печатает...");

    // The flag and the text are both needed: with the flag set but an empty text, or a text but no
    // flag, the last message stays in the preview.
    typing.typingState[3] = "";
    EXPECT_EQ(list.previewText(3), "последнее");

    typing.typingDialogue[3] = false;
    typing.typingState[3] = "печатает...";
    EXPECT_EQ(list.previewText(3), "последнее");
}

TEST_F(InitListOfDialogTest, TimeOfTheLastMessage) {
    // 15 March 2024 is a Friday.
    struct Case {
        const char* name;
        DateTime last;
        std::string time;
    };
    // Here the elapsed time decides, not the calendar day as in the bubbles' date labels: 23 hours
    // ago was already the 14th, yet the row shows the clock. From one day on it is "вчера", then a
    // weekday up to six days, and the full date from the seventh. A time two days ahead also gives
    // a weekday.
    const Case cases[] = {
        {"23 hours ago, previous day", now.addSeconds(-23 * 3600), "13:00"},
        {"30 hours ago", now.addSeconds(-30 * 3600), "вчера"},
        {"3 days ago", now.addSeconds(-3 * 86400), "вт"},
        {"6 days ago", now.addSeconds(-6 * 86400), "сб"},
        {"7 days ago", now.addSeconds(-7 * 86400), "08.03.2024"},
        {"long ago", DateTime::fromLocal(2019, 11, 2, 7, 5), "02.11.2019"},
        {"2 days ahead", now.addSeconds(2 * 86400), "вс"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole list of times, so each case has exactly one message time.
        CsGlobals::allTime[3] = {c.last};
        EXPECT_EQ(InitListOfDialog::timeText(3), c.time);
    }
    p.clock.set(DateTime::fromLocal(2024, 3, 15, 9, 4));
    // 42 has no stored time, so the current clock is shown, with both parts padded to two digits.
    EXPECT_EQ(InitListOfDialog::timeText(42), "09:04");
}

TEST_F(InitListOfDialogTest, RowPositionOfACharacter) {
    store(3, "a", now.addSeconds(-10));
    store(4, "b", now);
    list.loadList();
    EXPECT_EQ(list.getNumberOfDialog(4), 0);
    EXPECT_EQ(list.getNumberOfDialog(3), 1);
    // A missing row gives the number of rows, 2 here, which is one past the last valid index and
    // not a negative value.
    EXPECT_EQ(list.getNumberOfDialog(5), 2);   // a character without a row
    EXPECT_EQ(list.getNumberOfDialog(99), 2);  // no such character

    const auto before = list.changed.announcements();
    list.setRowPreview(1, "печатает   ");
    EXPECT_EQ(list.rows[1].preview, "печатает   ");
    EXPECT_GT(list.changed.announcements(), before);
    // The index given for a missing row is accepted and ignored, so a caller can pass the result
    // of getNumberOfDialog straight on.
    list.setRowPreview(2, "x");
    EXPECT_EQ(list.rows[0].preview, "b");
}

TEST_F(InitListOfDialogTest, TappingARowOpensThatConversation) {
    store(3, "Привет", now);
    store(4, "Пока", now);
    CsGlobals::unreadMessage[4] = 1;
    list.loadList();

    // The argument is the character's number, not the row's position: the list has only two rows.
    list.tapRow(4);
    EXPECT_EQ(CsGlobals::currentDialog, 4);
    EXPECT_EQ(dialogue.name, "Борис");
    EXPECT_EQ(CsGlobals::unreadMessage[4], 0);
    ASSERT_FALSE(bubbles.content.empty());
    EXPECT_EQ(bubbles.content.back().text, "Пока");

    list.TaskOnClick("Никто");
    // A name that belongs to nobody sets the current dialog to 0 and does not keep the
    // conversation opened before.
    EXPECT_EQ(CsGlobals::currentDialog, 0);
}

}  // namespace
}  // namespace parlevo::chat
