#pragma once
// The width a message text needs in its bubble.
#include <cstddef>
#include <string>
#include <string_view>

namespace parlevo::chat {

// The most characters of one message that a bubble or a dialog row lays out: above the longest line
// a story may have, so that only a runaway message is cut (the progress file may hold any), and it
// cannot hold up the frame loop.
constexpr size_t MaxShownCharacters = 8192;

// The message as a bubble or a row shows it: whole, or its first MaxShownCharacters characters
// followed by "…".
std::string shownText(std::string_view message);

// Narrows numberPixel, the full bubble text width, to what the text needs: the text is laid out
// word by word on lines of 24.5 character places, and the width becomes the share of a line taken
// by the longest closed line (or by the only line, when nothing wrapped).
void calculateLines(std::string_view message, float& numberPixel);

}  // namespace parlevo::chat
