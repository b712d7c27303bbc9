/*
 * Lays the words out in one greedy pass, counting one extra place per word for the space after it.
 */
#include "chat/calculateLines.h"

#include <algorithm>

#include "platform/Text.h"

namespace parlevo::chat {

void calculateLines(std::string_view message, float& numberPixel) {
    constexpr float Line = 24.5f;  // character places on one line of a bubble
    float remaining = Line;
    float longest = 0;
    bool wrapped = false;
    for (const auto& word : platform::text::split(message, ' ')) {
        const auto length = static_cast<float>(platform::text::length(word));
        if (remaining >= length) {
            remaining -= length + 1;
        } else {
            // Words of 10, 10 and 5 characters close the first line at 22 places, so a width of
            // 490 becomes 440.
            longest = std::max(longest, Line - remaining);
            wrapped = true;
            remaining = Line - length - 1;
        }
    }
    if (!wrapped) longest = Line - remaining;
    numberPixel = numberPixel * longest / Line;
}

}  // namespace parlevo::chat
