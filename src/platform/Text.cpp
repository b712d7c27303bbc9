#include "platform/Text.h"

#include <utf8.h>

#include <cstdint>
#include <cstring>

namespace parlevo::platform::text {
namespace {

// Byte offset of the character at index `chars`, or s.size() past the end.
size_t offsetOf(std::string_view s, size_t chars) {
    auto it = s.begin();
    while (chars > 0 && it != s.end()) {
        const auto before = it;
        try {
            utf8::next(it, s.end());
        } catch (const utf8::exception&) {
            it = before + 1;
        }
        --chars;
    }
    return static_cast<size_t>(it - s.begin());
}

}  // namespace

size_t length(std::string_view s) {
    size_t n = 0;
    for (size_t at = 0; at < s.size(); ++n) at = offsetOf(s.substr(at), 1) + at;
    return n;
}

std::string left(std::string_view s, size_t count) { return std::string(s.substr(0, offsetOf(s, count))); }

std::string mid(std::string_view s, size_t start, size_t count) {
    const size_t from = offsetOf(s, start);
    std::string_view rest = s.substr(from);
    return count == std::string::npos ? std::string(rest) : std::string(rest.substr(0, offsetOf(rest, count)));
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool endsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string> split(std::string_view s, char separator) { return splitAny(s, std::string_view(&separator, 1)); }

std::vector<std::string> splitAny(std::string_view s, std::string_view separators) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
    return s;
}

// The well-formed sequences of the standard: no overlong forms, no surrogates, nothing past
// U+10FFFF. Runs of ASCII are taken eight bytes at a time: every text read or written passes here.
bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    while (p < end) {
        if (end - p >= 8) {
            // Eight bytes at a time while they are ASCII and two-byte characters, as Russian text is.
            constexpr uint64_t High = 0x8080808080808080ULL;
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const uint64_t high = word & High;  // bit 7 of each byte
            if (high == 0) {
                p += 8;
                continue;
            }
            const uint64_t bit6 = (word << 1) & High, bit5 = (word << 2) & High;  // moved to bit 7
            const uint64_t lead = high & bit6 & ~bit5;                            // 110xxxxx
            const uint64_t continuation = high & ~bit6;                           // 10xxxxxx
            // A lead with none of bits 4..1 set is C0 or C1, an overlong form.
            const uint64_t bits41 = word & 0x1E1E1E1E1E1E1E1EULL;
            const uint64_t bits41Set = ((bits41 + 0x7F7F7F7F7F7F7F7FULL) | bits41) & High;
            // Each continuation right after a lead and each lead but the last byte's before one; a
            // lead in the last byte starts the next eight.
            if ((high & bit6 & bit5) == 0 && continuation == (lead << 8) && (lead & ~bits41Set) == 0) {
                p += (lead >> 63) ? 7 : 8;
                continue;
            }
        }
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // Two bytes, as every Cyrillic letter is, checked first.
        if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            p += 2;
            continue;
        }
        ptrdiff_t length = 0;
        unsigned low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high) return false;
        for (ptrdiff_t i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += length;
    }
    return true;
}

std::string toValidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (auto it = s.begin(); it != s.end();) {
        const auto start = it;
        try {
            utf8::next(it, s.end());
            out.append(start, it);
        } catch (const utf8::exception&) {
            out += "\xEF\xBF\xBD";
            it = start + 1;
        }
    }
    return out;
}

std::string_view stripBom(std::string_view s) { return s.starts_with(Bom) ? s.substr(Bom.size()) : s; }

}  // namespace parlevo::platform::text
