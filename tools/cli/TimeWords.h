#pragma once
// The words of a story line that name a time of day, and the hours at which such a line reads right.
#include <string>
#include <string_view>
#include <vector>

namespace parlevo::cli {

// The lower-case words of a text (Cyrillic and Latin letters) and its clock times such as 23:52,
// in the order they stand.
std::vector<std::string> lineTokens(std::string_view text);

// The words of a text that name a time of day: the forms of утро, вечер, ночь, полночь (also
// утренний, вечерний, ночной, полуночный) and clock times.
std::vector<std::string> timeOfDayWords(std::string_view text);

// A phrase or word of a line that fits only some hours: the line reads right when it arrives from
// `from` (inclusive) to `to` (exclusive), in minutes of the local day; a span may run past midnight.
struct HourWindow {
    std::string words;  // as found in the line, lower case
    int from = 0;
    int to = 0;
    bool fits(int minuteOfDay) const {
        return from <= to ? minuteOfDay >= from && minuteOfDay < to : minuteOfDay >= from || minuteOfDay < to;
    }
    std::string span() const;  // "HH:MM-HH:MM"
};

// The windows of the time-of-day words of a line: greetings («доброе утро», «спокойной ночи», «добрый
// вечер») keep to their own hours, a bare word allows the hours around its part of the day from which
// one speaks of it. Clock times have none: a line may name any hour in passing.
std::vector<HourWindow> hourWindows(std::string_view text);

}  // namespace parlevo::cli
