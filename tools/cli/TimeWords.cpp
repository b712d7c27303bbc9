/*
 * Cuts a story line into lower-case words and clock times, then picks out those that name a time
 * of day and the hours they fit. The tokenizer feeds both public searches, and the word tables are
 * in lower-case UTF-8, so matching depends on the case folding done there. Nothing is kept between
 * calls except constant tables.
 */
#include "TimeWords.h"

#include <cctype>
#include <cstdint>
#include <set>

namespace parlevo::cli {

namespace {

enum class Part { Morning, Evening, Night, None };

// Nouns are matched as whole forms and adjectives by their stem: a bare prefix "утра" would also
// catch "утрата". The word must already be lower case.
Part partOfDay(const std::string& word) {
    static const std::set<std::string> morning = {"утро", "утра", "утру", "утром", "утрам", "утречко"};
    static const std::set<std::string> evening = {"вечер", "вечера", "вечеру", "вечером", "вечерам", "вечерок"};
    static const std::set<std::string> night = {"ночь",    "ночи",  "ночью",   "ночам",
                                                "ночка",   "полночь", "полночи", "полуночи"};
    if (morning.contains(word) || word.starts_with("утренн")) return Part::Morning;
    if (evening.contains(word) || word.starts_with("вечерн")) return Part::Evening;
    if (night.contains(word) || word.starts_with("ночн") || word.starts_with("полуночн")) return Part::Night;
    return Part::None;
}

// The first character is enough, because lineTokens lets digits into a token only as part of a
// clock time.
bool clockTime(const std::string& token) { return !token.empty() && std::isdigit(static_cast<unsigned char>(token[0])); }

// Holds for 0 to 99 only.
std::string twoDigits(int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

}  // namespace

std::vector<std::string> lineTokens(std::string_view text) {
    std::vector<std::string> found;
    std::string word;
    // Skipping an empty word keeps runs of spaces and punctuation from producing empty tokens.
    const auto flush = [&] {
        if (!word.empty()) found.push_back(word);
        word.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Tried only at the start of a run of digits, so "123:45" is not read as 23:45.
            if (std::isdigit(c) && (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])))) {
                size_t j = i;
                while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
                // Takes one or two digits, a colon and exactly two more: "9:05" passes, "12:345"
                // does not. The length test comes first and keeps the lookups inside the text.
                if (j - i <= 2 && j + 2 < text.size() && text[j] == ':' &&
                    std::isdigit(static_cast<unsigned char>(text[j + 1])) && std::isdigit(static_cast<unsigned char>(text[j + 2])) &&
                    (j + 3 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j + 3])))) {
                    flush();
                    found.emplace_back(text.substr(i, j + 3 - i));
                    i = j + 3;
                    continue;
                }
            }
            if (std::isalpha(c)) word += static_cast<char>(std::tolower(c));
            else flush();
            ++i;
            continue;
        }
        // two-byte Cyrillic letters: U+0400..U+04FF
        if ((c == 0xD0 || c == 0xD1) && i + 1 < text.size()) {
            // Folding can change the lead byte, so both bytes are rebuilt: "У" is D0 A3, or
            // U+0423, which becomes U+0443, or D1 83.
            uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            if (cp >= 0x410 && cp <= 0x42F) cp += 0x20;
            if (cp == 0x401) cp = 0x451;
            word += static_cast<char>(0xC0 | (cp >> 6));
            word += static_cast<char>(0x80 | (cp & 0x3F));
            i += 2;
            continue;
        }
        // Any other character, such as a dash or «, ends the word and is skipped with its
        // continuation bytes.
        flush();
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    // A word that runs to the end of the text has no separator to close it.
    flush();
    return found;
}

std::vector<std::string> timeOfDayWords(std::string_view text) {
    std::vector<std::string> found;
    for (auto& t : lineTokens(text))
        if (clockTime(t) || partOfDay(t) != Part::None) found.push_back(std::move(t));
    return found;
}

// The end hour wraps, so a window of 17 * 60 to 24 * 60 prints as "17:00-00:00".
std::string HourWindow::span() const {
    return twoDigits(from / 60) + ":" + twoDigits(from % 60) + "-" + twoDigits(to / 60 % 24) + ":" + twoDigits(to % 60);
}

std::vector<HourWindow> hourWindows(std::string_view text) {
    // Greetings and wishes that are said at that hour only.
    struct Phrase {
        const char* first;
        const char* second;
        int from, to;
    };
    // An end smaller than the start runs past midnight: 20 * 60 to 4 * 60 covers 23:00 and 03:00.
    static const Phrase phrases[] = {
        {"доброе", "утро", 4 * 60, 12 * 60},    {"доброго", "утра", 4 * 60, 12 * 60},
        {"добрым", "утром", 4 * 60, 12 * 60},   {"спокойной", "ночи", 20 * 60, 4 * 60},
        {"доброй", "ночи", 20 * 60, 4 * 60},    {"добрый", "вечер", 17 * 60, 24 * 60},
        {"доброго", "вечера", 17 * 60, 24 * 60}, {"добрый", "вечерок", 17 * 60, 24 * 60}};
    const auto tokens = lineTokens(text);
    std::vector<HourWindow> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        bool phrase = false;
        if (i + 1 < tokens.size())
            for (const auto& p : phrases)
                if (tokens[i] == p.first && tokens[i + 1] == p.second) {
                    out.push_back({tokens[i] + " " + tokens[i + 1], p.from, p.to});
                    phrase = true;
                    break;
                }
        // Steps over the second word too; otherwise "доброе утро" would add the wider window of a
        // bare "утро" to its own.
        if (phrase) {
            ++i;
            continue;
        }
        // A bare word: the part of the day, and the hours before it from which one speaks of it
        // ("утром напишу" at night, "вечером" in the afternoon) or after it ("ночью" in the morning).
        switch (partOfDay(tokens[i])) {
            // 23:00 fits, being after 20:00, and so does 08:00, being before 12:00; 13:00 does
            // not.
            case Part::Morning: out.push_back({tokens[i], 20 * 60, 12 * 60}); break;
            case Part::Evening: out.push_back({tokens[i], 11 * 60, 3 * 60}); break;
            case Part::Night: out.push_back({tokens[i], 17 * 60, 10 * 60}); break;
            case Part::None: break;
        }
    }
    return out;
}

}  // namespace parlevo::cli
