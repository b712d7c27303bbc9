#pragma once
// The stored message text: the one place that knows the markers a message carries in the store,
// how the conversation and the dialog list read them, and how delivery writes them.
//
//   "$p$" + text                                   the player's own message
//   "$image$" [+ sender] + path + ", image"         picture (path begins with the letter i) or voice
//   "<color=#B22222>DEVO</color>" + rest            a group participant's line (VaruR0e: 008B8B)
//   "http..."                                      a link
//   preview|address|picture|...Читать далее...     a news card
//
// Paths begin with a folder of six letters and a separator (7 characters) and end with a
// 4-character extension. The readers keep the game's own rules for malformed texts (short strings,
// markers alone, a missing ", image"): they never fail, and a text of no kind is plain text.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/StoryNames.h"

namespace parlevo::driver {

namespace marker {
inline constexpr std::string_view Player = "$p$";
inline constexpr std::string_view Media = "$image$";
inline constexpr std::string_view MediaEnd = ", image";
inline constexpr std::string_view ReadMore = "Читать далее...";
inline constexpr std::string_view Link = "http";
inline constexpr std::string_view Devo = core::story::Participants[0];
inline constexpr std::string_view Varu = core::story::Participants[1];
inline constexpr std::string_view DevoTag = "<color=#B22222>DEVO</color>";
inline constexpr std::string_view VaruTag = "<color=#008B8B>VaruR0e</color>";
}  // namespace marker

struct StoredMessage {
    enum class Kind : uint8_t { Text, Link, Sent, News, Picture, Voice, GroupText, GroupLink };

    Kind kind = Kind::Text;
    // The group participant of a group line or group picture or voice message.
    std::string sender;
    // Text and Link: the whole text; Sent: what the player sent; News: the card's text; GroupText
    // and GroupLink: what follows the name tag.
    std::string text;
    // Picture and Voice: the path between the marker (and sender) and ", image", extension kept.
    std::string path;
    // Picture and Voice: the resource, the path without its extension.
    std::string resource;
    // Link, GroupLink and News: the address opened.
    std::string address;
    // News: the card's picture resource and its last part.
    std::string picture;
    std::string readMore;

    // The resource's name without its folder (what a bubble's picture or clip is called).
    std::string resourceName() const;
    bool operator==(const StoredMessage&) const = default;
};

// How the conversation reads a stored text; in the group chat, "$image$" messages carry their
// sender and the coloured name tags make group lines.
StoredMessage readStored(std::string_view stored, bool groupChat);
// How the dialog list reads it for a preview. Its order differs: the player's marker wins over a
// news ending; a voice message is one whose text names the "sounds\" folder; name tags count in
// every dialog; in the group chat only "$image$DEVO..." and "$image$VaruR0e..." are media.
StoredMessage readPreview(std::string_view stored, bool groupChat);
// A group picture or voice message as the preview reads it: the sender DEVO when the text after
// "$image$" starts so, otherwise VaruR0e; a picture when nothing or the letter i follows the name.
StoredMessage readGroupMediaPreview(std::string_view stored);

// How the list and the notifications name a picture or a voice message.
std::string_view mediaWord(StoredMessage::Kind kind);

// The stored texts.
std::string storedSent(std::string_view text);
// `path` as the story gives it, ending in ", image"; `sender` only in the group chat.
std::string storedMedia(std::string_view path, std::string_view sender = {});
// A participant's line: the coloured name tag, then the rest of the story line after the name.
std::string storedGroupLine(std::string_view sender, std::string_view rest);
std::string storedNews(std::string_view text, std::string_view address, std::string_view picture,
                       std::string_view readMore);
// "<color=#" + colour + ">" + sender + "</color>".
std::string nameTag(std::string_view sender, std::string_view colour);
// The colour of a participant's name: B22222 for DEVO, 008B8B for VaruR0e.
std::string_view senderColour(std::string_view sender);
// A group line as the story gives it with the participant's name at its start coloured; any other
// line as it is.
std::string colorizeLine(const std::string& line);

// The clip played when a message arrives.
inline constexpr std::string_view MessageSound = "sounds/message";

}  // namespace parlevo::driver
