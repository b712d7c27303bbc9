#pragma once
// The width a message text needs in its bubble.
#include <string_view>

namespace parlevo::chat {

// Narrows numberPixel, the full bubble text width, to what the text needs: the text is laid out
// word by word on lines of 24.5 character places, and the width becomes the share of a line taken
// by the longest closed line (or by the only line, when nothing wrapped).
void calculateLines(std::string_view message, float& numberPixel);

}  // namespace parlevo::chat
