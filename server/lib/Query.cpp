/*
 * Turns a raw query string into checked records for the server, or into a Refusal carrying an
 * HTTP-style status and a reason. parseQuery splits and percent-decodes the string into Params, a
 * list of name and value pairs in which no name occurs twice. readUpload and readErrorReport then
 * look up their parameters in that list, check each one's form and fill an Upload or an
 * ErrorReport. The first failed check ends the work, so the order of the checks decides which
 * reason the caller sees. The helpers in the unnamed namespace keep no state between calls.
 */
#include "Query.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_set>

#include "statistic/WebTextFileChecker.h"

namespace parlevo::server {
namespace {

// Takes both cases of hex digit; -1 marks any other character, so callers must test the sign
// before using the result.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "%41" becomes "A"; "+" stays "+" (the game writes a blank as "%20"). nullopt for a "%" without two
// hex digits after it.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4" i is 0 and 0 + 2 >= 2, so it is refused
        // before text[i + 2] is read.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// A parameter name as a refusal may quote it: printable ASCII only, and not too long for a log line.
std::string quoted(std::string_view name) {
    // Counts characters of the name; the quotes and the trailing "..." come on top.
    constexpr size_t Most = 40;
    std::string out = "\"";
    for (size_t i = 0; i < name.size() && i < Most; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        out += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? static_cast<char>(c) : '?';
    }
    if (name.size() > Most) out += "...";
    return out + "\"";
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, and no NUL (a database
// text cannot hold one).
bool validText(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == 0) return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t cp;
        // n is the number of continuation bytes and cp starts with the payload bits of the lead
        // byte. 0xC0 and 0xC1 are left out because they could only begin overlong forms, and
        // nothing above 0xF4 can begin a code point up to U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07u;
        } else {
            return false;
        }
        // The last continuation byte sits at i + n, so a sequence cut off by the end of the text
        // is refused before the loop reads it.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // The length is only known to be right once cp is complete: E0 80 80 gives cp 0, which is
        // below 0x800 and so overlong. ED A0 80 gives 0xD800, a surrogate.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// A decimal 32-bit signed integer with nothing around it.
std::optional<int32_t> int32Of(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const bool negative = s[0] == '-';
    const std::string_view digits = negative ? s.substr(1) : s;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int32_t v = 0;
    // The digits are already checked, so what can still fail here is the range: "2147483648" is
    // refused, while "-2147483648" passes. Leading zeros are accepted, so "007" is 7.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool isSession(std::string_view s) {
    return s.size() == 32 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Compares in a time that depends only on the length of `expected`.
bool sameText(std::string_view given, std::string_view expected) {
    // A difference in length is recorded here rather than returned at once, which would make the
    // time depend on `given`. It also catches a `given` that merely begins with `expected`, since
    // the loop never looks past the end of `expected`.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : '\0';
        diff |= static_cast<unsigned char>(g ^ expected[i]);
    }
    return diff == 0;
}

// Linear search for the decoded name. The result points into `params`, so it must not outlive that
// list; nullptr means the parameter is absent, whereas one with an empty value is found.
const std::string* find(const Params& params, std::string_view name) {
    for (const auto& [n, v] : params)
        if (n == name) return &v;
    return nullptr;
}

Refusal bad(const std::string& reason) { return Refusal{400, reason}; }

}  // namespace

bool constantTimeEqual(std::string_view given, std::string_view expected) { return sameText(given, expected); }

std::variant<Params, Refusal> parseQuery(std::string_view rawQuery) {
    Params params;
    std::unordered_set<std::string> seen;
    size_t at = 0;
    // After the last piece `at` becomes size + 1, which ends the loop. Empty pieces are skipped,
    // so "a=1&&b=2&" gives just a and b.
    while (at <= rawQuery.size()) {
        size_t amp = rawQuery.find('&', at);
        if (amp == std::string_view::npos) amp = rawQuery.size();
        const std::string_view piece = rawQuery.substr(at, amp - at);
        at = amp + 1;
        if (piece.empty()) continue;
        // Splitting comes before decoding, so "%26" and "%3D" can stand for "&" and "=" inside a
        // value. Only the first "=" separates: "a=b=c" has the value "b=c", and "a" alone has an
        // empty value.
        const size_t eq = piece.find('=');
        const std::string_view rawName = piece.substr(0, eq);
        const std::string_view rawValue = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        auto name = percentDecode(rawName);
        if (!name) return bad("bad escape in the name of parameter " + quoted(rawName));
        auto value = percentDecode(rawValue);
        if (!value) return bad("bad escape in parameter " + quoted(*name));
        // Compares decoded names, so "a=1&%61=2" is refused as a repeat. The set takes a copy,
        // which leaves *name intact for the move below.
        if (!seen.insert(*name).second) return bad("parameter " + quoted(*name) + " given twice");
        params.emplace_back(std::move(*name), std::move(*value));
    }
    return params;
}

// Reads items of the form key:previous:reached joined by "_". "12:0:1_13:1:1" gives {12, false,
// true} and {13, true, true}. Empty text is a valid empty list, but an empty item, as after a
// trailing "_", makes the whole text invalid.
std::optional<std::vector<AchievementFlags>> parseAchievementString(std::string_view text) {
    std::vector<AchievementFlags> out;
    if (text.empty()) return out;
    std::unordered_set<int32_t> keys;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('_', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(at, end - at);
        at = end + 1;
        const size_t c1 = item.find(':');
        if (c1 == std::string_view::npos) return std::nullopt;
        const size_t c2 = item.find(':', c1 + 1);
        // Exactly one character must follow the second colon, which also makes item[c2 + 1] below
        // a valid read. In "12:0:1" c2 is 4 and the size is 6.
        if (c2 == std::string_view::npos || c2 + 2 != item.size()) return std::nullopt;
        const auto key = int32Of(item.substr(0, c1));
        const std::string_view previous = item.substr(c1 + 1, c2 - c1 - 1);
        const char reached = item[c2 + 1];
        if (!key || (previous != "0" && previous != "1") || (reached != '0' && reached != '1')) return std::nullopt;
        // One key twice would count one session twice.
        if (!keys.insert(*key).second) return std::nullopt;
        out.push_back({*key, previous == "1", reached == '1'});
    }
    return out;
}

std::variant<Upload, Refusal> readUpload(const Params& params, std::string_view digestText, int64_t now) {
    static constexpr const char* Required[] = {"session",       "achiv",         "hash", "start", "track",
                                               "minimizations", "maximizations", "end",  "p",     "r"};
    // Must run before everything below, which dereferences find() without testing it again.
    // Parameters not in the list are ignored.
    for (const char* name : Required)
        if (!find(params, name)) return bad(std::string("parameter \"") + name + "\" is missing");
    for (const char* name : Required)
        if (!validText(*find(params, name))) return bad(std::string("parameter \"") + name + "\" is not UTF-8 text");

    Upload u;
    u.session = *find(params, "session");
    if (!isSession(u.session)) return bad("parameter \"session\" is not 32 upper-case hexadecimal digits");
    u.achiv = *find(params, "achiv");
    auto flags = parseAchievementString(u.achiv);
    if (!flags) return bad("parameter \"achiv\" is not an achievement string");
    u.flags = std::move(*flags);

    // The hash is computed from the decoded session and achiv together with digestText, so both
    // must be read first. A mismatch gives 403, where malformed input gives 400.
    const std::string expected = statistic::WebTextFileChecker::uploadHash(u.session, u.achiv, digestText);
    if (!sameText(*find(params, "hash"), expected)) return Refusal{403, "parameter \"hash\" does not match"};

    const std::string& track = *find(params, "track");
    // A std::runtime_error from trackFromText becomes a refusal here; other exceptions pass on to
    // the caller.
    try {
        u.track = trackFromText(track);
    } catch (const std::runtime_error&) {
        return bad("parameter \"track\" is not a list of state identifiers");
    }
    const std::string& p = *find(params, "p");
    if (p != "0" && p != "1" && p != "2") return bad("parameter \"p\" is not 0, 1 or 2");
    // The check above leaves a single digit, so subtracting '0' gives 0, 1 or 2.
    u.platform = p[0] - '0';
    const std::string& r = *find(params, "r");
    if (r != "0" && r != "1") return bad("parameter \"r\" is not 0 or 1");
    u.restart = r[0] - '0';
    u.start = *find(params, "start");
    u.end = *find(params, "end");
    u.minimizations = *find(params, "minimizations");
    u.maximizations = *find(params, "maximizations");
    u.receivedAt = now;
    return u;
}

std::variant<ErrorReport, Refusal> readErrorReport(const Params& params, int64_t now) {
    // Both names are checked for presence and valid text before the form of the session is looked
    // at, so the find() calls below cannot return nullptr. An empty "text" is accepted.
    for (const char* name : {"session", "text"}) {
        const std::string* v = find(params, name);
        if (!v) return bad(std::string("parameter \"") + name + "\" is missing");
        if (!validText(*v)) return bad(std::string("parameter \"") + name + "\" is not UTF-8 text");
    }
    ErrorReport e;
    e.session = *find(params, "session");
    if (!isSession(e.session)) return bad("parameter \"session\" is not 32 upper-case hexadecimal digits");
    e.text = *find(params, "text");
    e.receivedAt = now;
    return e;
}

}  // namespace parlevo::server
