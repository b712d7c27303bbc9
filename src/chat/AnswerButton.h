#pragma once
// One answer button under the conversation, as the player sees it.
#include <cstdint>
#include <string>

namespace parlevo::chat {

struct AnswerButton {
    // The look it was made from: "answerClassic", "answerNight", "answerSpecial".
    std::string templateName;
    // The answer as shown; a tap sends exactly this text.
    std::string text;
    // The dialog the button answers in.
    int32_t dialog = 0;
    // The button that invites the player to support the project instead of answering.
    bool support = false;
    // Preferred width and vertical paddings, pixels.
    float width = 0;
    int32_t paddingTop = 0;
    int32_t paddingBottom = 0;

    bool operator==(const AnswerButton&) const = default;
};

}  // namespace parlevo::chat
