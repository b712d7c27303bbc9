#pragma once
// Numbers as they stand in command lines and scripts: the whole text or nothing.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace parlevo::cli {

inline std::optional<int64_t> wholeNumber(std::string_view s) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

inline std::optional<double> decimalNumber(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace parlevo::cli
