#pragma once
// One row of the dialog list, as the player sees it.
#include <cstdint>
#include <string>

namespace parlevo::chat {

struct DialogRow {
    // The dialog the row stands for.
    int32_t origin = 0;
    // The look it was made from, stem and colour mode: "UnreadDialogueWithLineClassic".
    std::string templateName;
    // Round avatar resource ("photos\\" + name + "Circle"); empty when the partner is unknown.
    std::string avatar;
    // The partner's name, "error" when unknown; a tap opens the dialog of the character so named.
    std::string name;
    // Last message, or the typing line while the partner types.
    std::string preview;
    // "HH:MM", "вчера", a short weekday or "dd.MM.yyyy".
    std::string time;
    // The dialog has unread messages.
    bool unread = false;
    // Preferred widths of the name and the preview line, pixels.
    float nameWidth = 0;
    float previewWidth = 0;

    bool operator==(const DialogRow&) const = default;
};

}  // namespace parlevo::chat
