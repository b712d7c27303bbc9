/*
 * Prepares message text for layout: shownText cuts it at a whole UTF-8 character, and
 * calculateLines walks its words to turn a full width into the one needed.
 */
#include "chat/calculateLines.h"

#include <algorithm>

#include "platform/Text.h"

namespace parlevo::chat {

std::string shownText(std::string_view message) {
    // Fewer bytes than the limit are fewer characters too.
    if (message.size() <= MaxShownCharacters) return std::string(message);
    size_t characters = 0;
    for (size_t at = 0; at < message.size(); ++at) {
        if ((static_cast<unsigned char>(message[at]) & 0xC0) == 0x80) continue;  // inside a character
        // The count passes the limit at the first byte of character 8193, so the cut falls between
        // characters.
        if (characters++ == MaxShownCharacters) return std::string(message.substr(0, at)) + "…";
    }
    return std::string(message);
}

void calculateLines(std::string_view message, float& numberPixel) {
    constexpr float Line = 24.5f;  // character places on one line of a bubble
    float remaining = Line;
    float longest = 0;
    bool wrapped = false;
    for (const auto& word : platform::text::split(message, ' ')) {
        const auto length = static_cast<float>(platform::text::length(word));
        if (remaining >= length) {
            // A word also takes one place for its space: words of 10, 8 and 9 close the first line
            // at 20 places, so 490 pixels become 400.
            remaining -= length + 1;
        } else {
            longest = std::max(longest, Line - remaining);
            wrapped = true;
            remaining = Line - length - 1;
        }
    }
    if (!wrapped) longest = Line - remaining;
    numberPixel = numberPixel * longest / Line;
}

}  // namespace parlevo::chat
