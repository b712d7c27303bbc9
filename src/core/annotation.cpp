/*
 * Splits a history line into its text, a day offset and an optional time of day. The split works
 * from the end of the line, and both numeric parts go through one strict integer parser. Malformed
 * input throws std::invalid_argument quoting the whole line, so no partly filled result is
 * returned.
 */
#include "core/annotation.h"

#include <charconv>
#include <stdexcept>

namespace parlevo::core {
namespace {

int parseInt(std::string_view text, std::string_view whole) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // std::from_chars accepts a minus sign but not a plus, so "+3" needs this step.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing `end` rejects trailing characters: "3x" would otherwise read as 3.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("bad number \"" + std::string(text) + "\" in the date of \"" +
                                    std::string(whole) + "\"");
    return value;
}

}  // namespace

AnnotatedLine splitAnnotation(std::string_view message) {
    // The last bracket counts, so the text may hold others: "Hi [x][-2;09:30]" gives "Hi [x]", -2
    // and 09:30.
    const size_t open = message.rfind('[');
    if (open == std::string_view::npos || !message.ends_with(']'))
        throw std::invalid_argument("fast-event line without a date annotation: \"" + std::string(message) + "\"");
    AnnotatedLine line;
    line.text = std::string(message.substr(0, open));
    std::string_view inside = message.substr(open + 1, message.size() - open - 2);
    std::string_view clock;
    if (const size_t semi = inside.find(';'); semi != std::string_view::npos) {
        clock = inside.substr(semi + 1);
        inside = inside.substr(0, semi);
    }
    line.days = parseInt(inside, message);
    // An empty clock, as in "[3;]", counts as no time of day.
    if (!clock.empty()) {
        const size_t colon = clock.find(':');
        if (colon == std::string_view::npos)
            throw std::invalid_argument("bad time of day in \"" + std::string(message) + "\"");
        const int hours = parseInt(clock.substr(0, colon), message);
        const int minutes = parseInt(clock.substr(colon + 1), message);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
            throw std::invalid_argument("bad time of day in \"" + std::string(message) + "\"");
        line.timeOfDay = std::make_pair(hours, minutes);
    }
    // Far beyond any story, and keeps the calendar arithmetic in range.
    if (line.days < -36500 || line.days > 36500)
        throw std::invalid_argument("day offset out of range in \"" + std::string(message) + "\"");
    return line;
}

}  // namespace parlevo::core
