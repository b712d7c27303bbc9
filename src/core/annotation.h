#pragma once
// The date annotation that ends every line of a history state: "text[days;HH:mm]" or "text[days]".
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace parlevo::core {

// A history line split at its date annotation.
struct AnnotatedLine {
    std::string text;
    int days = 0;
    std::optional<std::pair<int, int>> timeOfDay;  // hours, minutes
};

// Splits "text[days;HH:mm]"; throws std::invalid_argument when the annotation is malformed.
AnnotatedLine splitAnnotation(std::string_view message);

}  // namespace parlevo::core
