#include "Upload.h"

#include <charconv>
#include <stdexcept>

namespace parlevo::server {

std::string trackText(const std::vector<int32_t>& track) {
    std::string out;
    for (size_t i = 0; i < track.size(); ++i) {
        if (i > 0) out += ';';
        out += std::to_string(track[i]);
    }
    return out;
}

std::vector<int32_t> trackFromText(std::string_view text) {
    std::vector<int32_t> track;
    while (!text.empty()) {
        const size_t semicolon = text.find(';');
        const std::string_view item = text.substr(0, semicolon);
        int32_t value = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (ec != std::errc() || end != item.data() + item.size())
            throw std::runtime_error("unexpected track in the database: " + std::string(text.substr(0, 80)));
        track.push_back(value);
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    return track;
}

}  // namespace parlevo::server
