/*
 * Pins the text format of stored messages from both sides. Tables feed well-formed and broken
 * texts to readStored, which splits a message for the conversation, and to readPreview, which
 * reads the same format under different rules. The last test builds texts with the stored...
 * functions and reads them back. The group flag matters throughout, since the same text can give
 * another kind, sender or path in the group chat.
 */
#include "driver/StoredMessage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace parlevo::driver {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// StoredMessage and outside the unnamed one below. Without it a failed comparison would print the
// raw bytes of the object.
void PrintTo(const StoredMessage& m, std::ostream* os) {
    *os << "kind " << static_cast<int>(m.kind) << " sender \"" << m.sender << "\" text \"" << m.text << "\" path \""
        << m.path << "\" resource \"" << m.resource << "\" address \"" << m.address << "\" picture \"" << m.picture
        << "\" readMore \"" << m.readMore << "\"";
}

namespace {

using Kind = StoredMessage::Kind;

// The arguments follow the member order of StoredMessage, which the brace initialisation relies
// on. Parts left out are empty, so an expected value also states which parts must not be filled.
StoredMessage make(Kind kind, std::string sender = {}, std::string text = {}, std::string path = {},
                   std::string resource = {}, std::string address = {}, std::string picture = {},
                   std::string readMore = {}) {
    return StoredMessage{kind, sender, text, path, resource, address, picture, readMore};
}

// Compares the whole message, so a broken text must give exactly the parts shown and leave the
// rest empty. No text is refused: what fits no marker comes back as plain text.
TEST(StoredMessage, TheConversationReadsEveryKindAndEveryMalformedText) {
    struct Case {
        std::string stored;
        bool group;
        StoredMessage read;
    };
    // Media texts lose their last 7 characters as if ", image" were there, and the resource loses
    // 4 more for the extension. Without the ending, "images\wide.png" (15 characters) leaves
    // "images\w" and then "imag". In the group a name other than DEVO is taken as 7 characters,
    // counted as letters and not bytes: "x Читать далее..." gives the sender "x Читат", and the
    // remaining 10 letters less 7 give the path "ь д". A group link's address starts after the 3
    // characters that follow the name tag.
    const Case cases[] = {
        {"", false, make(Kind::Text)},
        {"ok", false, make(Kind::Text, "", "ok")},
        {"Хм, хороший вопрос)", false, make(Kind::Text, "", "Хм, хороший вопрос)")},
        {"$p$Привет", false, make(Kind::Sent, "", "Привет")},
        {"$p$", false, make(Kind::Sent)},
        {"$p", false, make(Kind::Text, "", "$p")},
        {"https://example.org", false, make(Kind::Link, "", "https://example.org", "", "", "https://example.org")},
        {"http", false, make(Kind::Link, "", "http", "", "", "http")},
        {"htt", false, make(Kind::Text, "", "htt")},
        // News: the ending wins over every marker; missing parts are empty, parts beyond four dropped.
        {"Новость|https://n.example|images\\news|Читать далее...", false,
         make(Kind::News, "", "Новость", "", "", "https://n.example", "images\\news", "Читать далее...")},
        {"Читать далее...", false, make(Kind::News, "", "Читать далее...")},
        {"a|b|Читать далее...", false, make(Kind::News, "", "a", "", "", "b", "Читать далее...")},
        {"a|b|c|d|e Читать далее...", false, make(Kind::News, "", "a", "", "", "b", "c", "d")},
        {"$p$x Читать далее...", false, make(Kind::News, "", "$p$x Читать далее...")},
        // Pictures and voices by the first letter of the path.
        {"$image$images\\wide.png, image", false,
         make(Kind::Picture, "", "", "images\\wide.png", "images\\wide")},
        {"$image$images\\receipt[s].png, image", false,
         make(Kind::Picture, "", "", "images\\receipt[s].png", "images\\receipt[s]")},
        {"$image$sounds\\tone.ogg, image", false, make(Kind::Voice, "", "", "sounds\\tone.ogg", "sounds\\tone")},
        {"$image$videos\\clip.ogg, image", false, make(Kind::Voice, "", "", "videos\\clip.ogg", "videos\\clip")},
        {"$image$images\\wide.png", false, make(Kind::Picture, "", "", "images\\w", "imag")},  // no ", image"
        {"$image$", false, make(Kind::Voice)},
        {"$image$i", false, make(Kind::Picture)},
        {"$image$DEVOimages\\a.png, image", false,
         make(Kind::Voice, "", "", "DEVOimages\\a.png", "DEVOimages\\a")},  // senders only in the group
        // The group chat: "$image$" and the name tags come first.
        {"$image$DEVOimages\\group.png, image", true,
         make(Kind::Picture, "DEVO", "", "images\\group.png", "images\\group")},
        {"$image$VaruR0esounds\\tone.ogg, image", true,
         make(Kind::Voice, "VaruR0e", "", "sounds\\tone.ogg", "sounds\\tone")},
        {"$image$Someoneimages\\x.png, image", true, make(Kind::Picture, "Someone", "", "images\\x.png", "images\\x")},
        {"$image$DEVO", true, make(Kind::Voice, "", "", "", "")},
        {"$image$", true, make(Kind::Voice)},
        {"$image$x Читать далее...", true, make(Kind::Voice, "x Читат", "", "ь д", "")},
        {"<color=#B22222>DEVO</color> — привет", true, make(Kind::GroupText, "DEVO", " — привет")},
        {"<color=#008B8B>VaruR0e</color>", true, make(Kind::GroupText, "VaruR0e")},
        {"<color=#B22222>DEVO</color> — https://a", true,
         make(Kind::GroupLink, "DEVO", " — https://a", "", "", "https://a")},
        {"<color=#B22222>DEVO</color> — http", true, make(Kind::GroupText, "DEVO", " — http")},  // needs one more
        {"<color=#B22222>DEVO</color> — httpx", true, make(Kind::GroupLink, "DEVO", " — httpx", "", "", "httpx")},
        {"<color=#008B8B>VaruR0e</color>:  http://v", true,
         make(Kind::GroupLink, "VaruR0e", ":  http://v", "", "", "http://v")},
        {"<color=#B22222>DEVO</color>http://x", true, make(Kind::GroupText, "DEVO", "http://x")},  // no gap
        {"<color=#B22222>DEVO</color> — a", false, make(Kind::Text, "", "<color=#B22222>DEVO</color> — a")},
        {"<color=#B22222>DEV", true, make(Kind::Text, "", "<color=#B22222>DEV")},
        {"$p$Я здесь", true, make(Kind::Sent, "", "Я здесь")},
        {"https://g", true, make(Kind::Link, "", "https://g", "", "", "https://g")},
    };
    for (const auto& c : cases) {
        // The rows share one assertion, so the trace is what tells which text failed, and whether
        // it was read as group text.
        SCOPED_TRACE(c.stored + (c.group ? " (group)" : ""));
        EXPECT_EQ(readStored(c.stored, c.group), c.read);
    }
}

// Differences from the conversation: the sent marker is tested before the news ending, news stays
// one plain text with its bars, and name tags are read outside the group too. In the group a
// picture from an unknown sender stays plain text instead of giving its first 7 letters as a name.
TEST(StoredMessage, ThePreviewReadsInItsOwnOrder) {
    struct Case {
        std::string stored;
        bool group;
        Kind kind;
        std::string sender;
        std::string text;
    };
    // After a known name in the group, one letter decides: "$image$DEVOs" is a voice, and
    // "$image$DEVO" with nothing behind the name is a picture. The conversation reads that last
    // text as a voice without a sender.
    const Case cases[] = {
        {"", false, Kind::Text, "", ""},
        {"$p", false, Kind::Text, "", "$p"},
        {"$p$", false, Kind::Sent, "", ""},
        {"$p$x Читать далее...", false, Kind::Sent, "", "x Читать далее..."},  // the marker wins here
        {"$image$images\\a.png, image", false, Kind::Picture, "", ""},
        {"$image$sounds\\a.ogg, image", false, Kind::Voice, "", ""},
        {"$image$videos\\a.ogg, image", false, Kind::Picture, "", ""},  // voice only from "sounds\"
        {"$image$", false, Kind::Picture, "", ""},
        {"<color=#B22222>DEVO</color> — a", false, Kind::GroupText, "DEVO", " — a"},
        {"<color=#008B8B>VaruR0e</color>", true, Kind::GroupText, "VaruR0e", ""},
        {"$image$DEVOimages\\a.png, image", true, Kind::Picture, "DEVO", ""},
        {"$image$DEVO", true, Kind::Picture, "DEVO", ""},
        {"$image$DEVOs", true, Kind::Voice, "DEVO", ""},
        {"$image$VaruR0esounds\\a.ogg, image", true, Kind::Voice, "VaruR0e", ""},
        {"$image$Someoneimages\\x.png, image", true, Kind::Text, "", "$image$Someoneimages\\x.png, image"},
        {"$image$", true, Kind::Text, "", "$image$"},
        {"Новость|a|b|Читать далее...", false, Kind::Text, "", "Новость|a|b|Читать далее..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + (c.group ? " (group)" : ""));
        // Just kind, sender and text are compared, so the rows say nothing about the path,
        // resource or link parts of a preview.
        const StoredMessage m = readPreview(c.stored, c.group);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.sender, c.sender);
        EXPECT_EQ(m.text, c.text);
    }
}

TEST(StoredMessage, WrittenTextsReadBackAsWhatWasWritten) {
    EXPECT_EQ(storedSent("Да"), "$p$Да");
    EXPECT_EQ(readStored(storedSent("Да"), false), make(Kind::Sent, "", "Да"));
    EXPECT_EQ(storedMedia("images\\a.png, image"), "$image$images\\a.png, image");
    // The resource is the path without ", image" and then without ".png".
    EXPECT_EQ(readStored(storedMedia("images\\a.png, image"), false).resource, "images\\a");
    // The sender stands between the marker and the path with nothing to separate them. Such a text
    // has to be read with the group flag set; without it the name would stay part of the path.
    EXPECT_EQ(storedMedia("sounds\\b.ogg, image", "VaruR0e"), "$image$VaruR0esounds\\b.ogg, image");
    EXPECT_EQ(readStored(storedMedia("sounds\\b.ogg, image", "VaruR0e"), true),
              make(Kind::Voice, "VaruR0e", "", "sounds\\b.ogg", "sounds\\b"));
    // The colour follows from the name, and the separator is passed in as part of the line because
    // it differs between lines.
    EXPECT_EQ(storedGroupLine("DEVO", " — hi"), "<color=#B22222>DEVO</color> — hi");
    EXPECT_EQ(storedGroupLine("VaruR0e", ":  hi"), "<color=#008B8B>VaruR0e</color>:  hi");
    EXPECT_EQ(readStored(storedGroupLine("VaruR0e", ":  hi"), true), make(Kind::GroupText, "VaruR0e", ":  hi"));
    // The parts are joined by bars in the order text, address, picture, ending. The ending is what
    // makes readStored see news at all, so a news text written without it would not be read as
    // news.
    const std::string news = storedNews("Текст", "https://n", "images\\news", "Читать далее...");
    EXPECT_EQ(news, "Текст|https://n|images\\news|Читать далее...");
    EXPECT_EQ(readStored(news, false), make(Kind::News, "", "Текст", "", "", "https://n", "images\\news", "Читать далее..."));
    EXPECT_EQ(nameTag("DEVO", "323232"), "<color=#323232>DEVO</color>");
    // resourceName gives the part behind the folder. The path is empty here, so the name has to
    // come from resource.
    EXPECT_EQ(make(Kind::Picture, "", "", "", "images\\wide").resourceName(), "wide");
}

}  // namespace
}  // namespace parlevo::driver
