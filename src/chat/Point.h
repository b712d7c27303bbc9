#pragma once
// A position on the screen, in pixels from the top-left corner, y downwards.
namespace parlevo::chat {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

}  // namespace parlevo::chat
