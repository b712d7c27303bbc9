/*
 * Translates between the single string kept for each message and a StoredMessage with its kind,
 * sender, text and paths. readStored gives the full reading and readPreview a simpler one; both
 * try the markers in a fixed order, the first match wins, and a string that matches no marker
 * keeps its whole text. The group flag decides whether a media string is expected to carry a
 * sender's name. The storing functions build strings from the same markers and separators that the
 * readers look for.
 */
#include "driver/StoredMessage.h"

#include "platform/Text.h"

namespace parlevo::driver {
namespace {

namespace text = platform::text;
using Kind = StoredMessage::Kind;

// The folder and its separator before a resource's name.
constexpr size_t FolderLength = 7;
constexpr size_t ExtensionLength = 4;
// Between a group line's name tag and its text.
constexpr size_t GapLength = 3;

std::string dropLast(std::string_view s, size_t count) {
    // Asking to drop more than there is gives an empty string; without the test the unsigned
    // subtraction would wrap to a huge length.
    const size_t length = text::length(s);
    return text::left(s, length > count ? length - count : 0);
}

// The name tag a group line starts with, if any.
std::string_view tagOf(std::string_view stored, std::string_view& sender) {
    if (text::startsWith(stored, marker::DevoTag)) {
        sender = marker::Devo;
        return marker::DevoTag;
    }
    if (text::startsWith(stored, marker::VaruTag)) {
        sender = marker::Varu;
        return marker::VaruTag;
    }
    return {};
}

StoredMessage media(std::string path, bool picture, std::string sender) {
    StoredMessage m;
    m.kind = picture ? Kind::Picture : Kind::Voice;
    m.sender = std::move(sender);
    // Must be read from path before the next line moves it away. The path keeps its extension, the
    // resource loses it.
    m.resource = dropLast(path, ExtensionLength);
    m.path = std::move(path);
    return m;
}

}  // namespace

// The path "sounds\a.wav" has the resource "sounds\a", and skipping 7 characters leaves "a".
std::string StoredMessage::resourceName() const { return text::mid(resource, FolderLength); }

StoredMessage readStored(std::string_view stored, bool groupChat) {
    StoredMessage m;
    if (groupChat) {
        if (text::startsWith(stored, marker::Media)) {
            // ", image" goes first, whether or not it is there.
            const std::string body = text::mid(dropLast(stored, marker::MediaEnd.size()), marker::Media.size());
            // A body that does not start with Devo is taken to start with Varu: that many
            // characters become the sender without a comparison.
            const std::string sender =
                text::startsWith(body, marker::Devo) ? std::string(marker::Devo) : text::left(body, marker::Varu.size());
            std::string path = text::mid(body, text::length(sender));
            const bool picture = text::startsWith(path, "i");
            return media(std::move(path), picture, sender);
        }
        std::string_view sender;
        if (const std::string_view tag = tagOf(stored, sender); !tag.empty()) {
            m.sender = std::string(sender);
            // The text keeps its three-character gap; only the address of a link skips it.
            m.text = text::mid(stored, text::length(tag));
            // "http" right after the gap, with at least one more character.
            if (text::length(m.text) >= GapLength + marker::Link.size() + 1 &&
                text::mid(m.text, GapLength, marker::Link.size()) == marker::Link) {
                m.kind = Kind::GroupLink;
                m.address = text::mid(m.text, GapLength);
            } else {
                m.kind = Kind::GroupText;
            }
            return m;
        }
    }
    // Tested before the player and link markers, so a news item whose text begins with a link is
    // still news.
    if (text::endsWith(stored, marker::ReadMore)) {
        const auto fields = text::split(stored, '|');
        // Fields missing at the end come back empty instead of being read out of range; a '|'
        // inside the text would shift the fields after it.
        const auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
        m.kind = Kind::News;
        m.text = field(0);
        m.address = field(1);
        m.picture = field(2);
        m.readMore = field(3);
        return m;
    }
    if (text::startsWith(stored, marker::Player)) {
        m.kind = Kind::Sent;
        m.text = std::string(stored.substr(marker::Player.size()));
        return m;
    }
    if (text::startsWith(stored, marker::Media)) {
        const std::string rest = text::mid(stored, marker::Media.size());
        return media(dropLast(rest, marker::MediaEnd.size()), text::startsWith(rest, "i"), {});
    }
    m.text = std::string(stored);
    if (text::startsWith(stored, marker::Link)) {
        m.kind = Kind::Link;
        m.address = m.text;
    }
    return m;
}

StoredMessage readGroupMediaPreview(std::string_view stored) {
    const std::string rest = text::mid(stored, marker::Media.size());
    const std::string_view sender = text::startsWith(rest, marker::Devo) ? marker::Devo : marker::Varu;
    std::string path = text::mid(rest, sender.size());
    const bool picture = path.empty() || text::startsWith(path, "i");
    return media(std::move(path), picture, std::string(sender));
}

StoredMessage readPreview(std::string_view stored, bool groupChat) {
    StoredMessage m;
    if (text::length(stored) < 3) {
        m.text = std::string(stored);
        return m;
    }
    if (text::startsWith(stored, marker::Player)) {
        m.kind = Kind::Sent;
        m.text = std::string(stored.substr(marker::Player.size()));
        return m;
    }
    if (!groupChat && text::startsWith(stored, marker::Media)) {
        const std::string rest = text::mid(stored, marker::Media.size());
        return media(dropLast(rest, marker::MediaEnd.size()), !text::contains(stored, "sounds\\"), {});
    }
    std::string_view sender;
    // Tags are tried whatever groupChat says, and a link after the tag stays plain GroupText in a
    // preview.
    if (const std::string_view tag = tagOf(stored, sender); !tag.empty()) {
        m.kind = Kind::GroupText;
        m.sender = std::string(sender);
        m.text = text::mid(stored, text::length(tag));
        return m;
    }
    if (text::startsWith(stored, std::string(marker::Media) + std::string(marker::Devo)) ||
        text::startsWith(stored, std::string(marker::Media) + std::string(marker::Varu)))
        return readGroupMediaPreview(stored);
    m.text = std::string(stored);
    return m;
}

// Any kind other than Picture gets the voice wording, so the result is meaningful for media kinds
// only.
std::string_view mediaWord(StoredMessage::Kind kind) {
    return kind == StoredMessage::Kind::Picture ? "Фотография" : "Голосовое сообщение";
}

std::string storedSent(std::string_view text) { return std::string(marker::Player) + std::string(text); }

std::string storedMedia(std::string_view path, std::string_view sender) {
    return std::string(marker::Media) + std::string(sender) + std::string(path);
}

std::string storedGroupLine(std::string_view sender, std::string_view rest) {
    // The rest is added as it is, so it must bring the gap that readStored expects after the tag.
    return nameTag(sender, senderColour(sender)) + std::string(rest);
}

std::string storedNews(std::string_view text, std::string_view address, std::string_view picture,
                       std::string_view readMore) {
    std::string out(text);
    // The separator is written even before an empty part, which keeps each field at its position:
    // "a", "", "", "b" gives "a|||b".
    for (const std::string_view part : {address, picture, readMore}) {
        out += '|';
        out += part;
    }
    return out;
}

std::string nameTag(std::string_view sender, std::string_view colour) {
    return "<color=#" + std::string(colour) + ">" + std::string(sender) + "</color>";
}

std::string_view senderColour(std::string_view sender) { return sender == marker::Devo ? "B22222" : "008B8B"; }

std::string colorizeLine(const std::string& line) {
    // Only a name at the very start counts, and it is replaced by its coloured tag; what follows
    // it is kept unchanged.
    for (const std::string_view name : {marker::Devo, marker::Varu})
        if (line.starts_with(name)) return storedGroupLine(name, std::string_view(line).substr(name.size()));
    return line;
}

}  // namespace parlevo::driver
