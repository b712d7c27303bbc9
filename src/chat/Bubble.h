#pragma once
// One entry of the conversation: a message bubble or a date label, as the player sees it.
#include <cstdint>
#include <string>

namespace parlevo::chat {

enum class BubbleKind : int32_t {
    DateLabel,
    ReceivedText,
    Sent,
    ReceivedLink,
    News,
    Voice,
    Image,
    GroupText,
    GroupLink,
    GroupVoice,
    GroupImage,
};

struct Bubble {
    BubbleKind kind = BubbleKind::ReceivedText;
    // The entry's own name; the repeat guards recognise the kind of the last entry by its prefix:
    // "News", "MessageSent", "ImageMessage", "AudioMessage", "MessageReceived", "LinkReceived".
    std::string name;
    // The look it was made from, stem and colour mode: "ReceivedNight", "DateClassic".
    std::string templateName;
    // The text shown: the message, the sent text, the address of a link, the preview of a news
    // card, the whole group line with its coloured name, the text of a date label.
    std::string text;
    // "HH:MM"; empty for pictures and date labels.
    std::string time;
    // The measured text width of a text bubble (before widening), pixels.
    float textWidth = 0;
    // Preferred width of a text, link or news bubble (its body and footer take the same), pixels.
    float width = 0;

    // Pictures (picture bubbles, news cards): the resource, the name of the picture shown (empty
    // when the resource is missing) and its preferred size.
    std::string picture;
    std::string pictureName;
    float pictureWidth = 0;
    float pictureHeight = 0;
    // A tap on the picture opens it in the picture viewer.
    bool opensViewer = false;

    // What a tap opens in the browser: a link's address, a news card's read-more address.
    std::string address;
    // The read-more line of a news card.
    std::string readMore;

    // Voice messages: the clip resource, its name (empty when missing) and the length as "MM:SS".
    std::string clip;
    std::string clipName;
    std::string duration;
    double clipSeconds = 0;

    // Group chat: the sender, the round avatar, the photo a tap on the avatar opens (empty: the tap
    // does nothing), and for voice messages the coloured name line.
    std::string sender;
    std::string avatar;
    std::string avatarPhoto;
    std::string senderLine;

    bool operator==(const Bubble&) const = default;
};

}  // namespace parlevo::chat
