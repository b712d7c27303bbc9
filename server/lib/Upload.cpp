/*
 * Turns tracks into text and back, so that trackFromText reads what trackText wrote unchanged; the
 * empty track and the empty text stand for each other.
 */
#include "Upload.h"

#include <charconv>
#include <stdexcept>

namespace parlevo::server {

void appendTrackText(std::string& out, const std::vector<int32_t>& track) {
    // The longest identifier, -2147483648, takes 11 characters, so to_chars cannot run out of
    // room.
    char digits[16];
    for (size_t i = 0; i < track.size(); ++i) {
        if (i > 0) out += ';';
        const auto written = std::to_chars(digits, digits + sizeof digits, track[i]);
        out.append(digits, written.ptr);
    }
}

std::string trackText(const std::vector<int32_t>& track) {
    std::string out;
    out.reserve(track.size() * 5);
    appendTrackText(out, track);
    return out;
}

std::vector<int32_t> trackFromText(std::string_view text) {
    std::vector<int32_t> track;
    if (text.empty()) return track;
    const std::string_view whole = text;
    for (;;) {
        const size_t semicolon = text.find(';');
        // For the last item semicolon is npos, and substr then takes the rest.
        const std::string_view item = text.substr(0, semicolon);
        int32_t value = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        // from_chars stops at the first foreign character, so "12x" leaves end short of the item's
        // end; a value beyond 32 bits sets ec.
        if (item.empty() || ec != std::errc() || end != item.data() + item.size())
            throw std::runtime_error("not a track: " + std::string(whole.substr(0, 80)));
        track.push_back(value);
        if (semicolon == std::string_view::npos) return track;
        text.remove_prefix(semicolon + 1);
        // "1;" ends in an empty identifier.
        if (text.empty()) throw std::runtime_error("not a track: " + std::string(whole.substr(0, 80)));
    }
}

}  // namespace parlevo::server
