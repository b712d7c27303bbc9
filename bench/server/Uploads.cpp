/*
 * Makes up uploads that depend on nothing but a session number and a variant, and computes the
 * percentages they must lead to. Since the same numbers give the same upload again, callers keep
 * only the variant and rebuild the flags when they need them. An upload is turned into a request
 * target for the load, or its flags go into the counts; the server's percentage text is then held
 * against those counts. The counts stay right only if each replaced upload is taken out with
 * exactly the flags it was added with.
 */
#include "Uploads.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "platform/Crypto.h"
#include "platform/DateTime.h"
#include "statistic/WebTextFileChecker.h"

namespace parlevo::bench {
namespace {

// The keys of the story's achievements, in the order of its achievement file.
constexpr std::array<int32_t, 22> Keys = {37,   108,  132,  150,  174,  251,  426,  431,  475,  1114, 1139,
                                          2111, 3107, 3149, 4110, 4170, 4215, 4232, 4251, 5118, 5147, 7103};

// A well-mixed 64-bit value of a session number and a salt (splitmix64).
uint64_t mix(int64_t index, uint64_t salt) {
    // Unsigned arithmetic wraps around, so any session number is fine. Each property drawn below
    // uses its own salt, which keeps the properties of one session unrelated to each other.
    uint64_t z = static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ULL + salt;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::string blanksToUnderscores(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}


std::string timeText(int64_t unixSeconds) { return platform::DateTime::fromUnixSeconds(unixSeconds).toString(); }

}  // namespace

UploadMaker::UploadMaker(std::string digest, int variants) : digest_(std::move(digest)), variants_(variants) {}

std::string UploadMaker::session(int64_t index) {
    return platform::crypto::md5HexUpper("parlevo bench session " + std::to_string(index));
}

// Salt 7 is not used in upload(), so how far a stored session got says nothing about its other
// properties. The variant count must be above zero.
int UploadMaker::fillVariant(int64_t index) const {
    return static_cast<int>(mix(index, 7) % static_cast<uint64_t>(variants_));
}

server::Upload UploadMaker::upload(int64_t index, int variant, int64_t receivedAt) const {
    const uint64_t h = mix(index, 1);
    // How far this player gets by the last variant, in achievements of the story's order.
    const auto furthest = static_cast<int>(h % (Keys.size() + 1));
    // Rounds up, so the last variant lands exactly on furthest. With furthest 10 and 4 variants
    // the levels are 3, 5, 8 and 10; with furthest 0 they all stay 0.
    const int level = (furthest * (variant + 1) + variants_ - 1) / variants_;
    const int64_t started = 1'766'000'000 + static_cast<int64_t>(mix(index, 2) % 2'000'000);

    server::Upload u;
    u.session = session(index);
    for (size_t j = 0; j < Keys.size(); ++j) {
        const bool previous = static_cast<int>(j) < level;
        // A quarter of the players who reach the fork take the other branch.
        const bool reached = previous && ((h >> (8 + 2 * j)) & 3U) != 0;
        u.flags.push_back({Keys[j], previous, reached});
        if (j > 0) u.achiv += '_';
        u.achiv += std::to_string(Keys[j]) + ':' + (previous ? '1' : '0') + ':' + (reached ? '1' : '0');
    }
    u.start = blanksToUnderscores(timeText(started));
    // About a dozen states per achievement reached, a few more for the first messages.
    const auto states = 3 + level * 12 + static_cast<int>(mix(index, 3) % 10);
    // Each step adds 1 to 9 and depends on the session and i alone, so states rise strictly and an
    // earlier variant's track is the start of a later one's. Level 3 gives 39 to 48 states. The
    // longest track has 276, below the 1000 that separates the seeds of neighbouring sessions.
    int32_t state = 100;
    for (int i = 0; i < states; ++i) {
        state += 1 + static_cast<int32_t>(mix(index * 1000 + i, 4) % 9);
        u.track.push_back(state);
    }
    std::string minimizations, maximizations;
    // Variant 0 has no pairs. Variant 3 has three, at 300, 600 and 900 seconds, each lasting 45
    // seconds and all well before its end at 3600.
    for (int i = 0; i < variant; ++i) {
        if (i > 0) {
            minimizations += ';';
            maximizations += ';';
        }
        minimizations += timeText(started + 300 * (i + 1));
        maximizations += timeText(started + 300 * (i + 1) + 45);
    }
    u.minimizations = blanksToUnderscores(minimizations);
    u.maximizations = blanksToUnderscores(maximizations);
    u.end = timeText(started + 900 * (variant + 1));
    const uint64_t device = mix(index, 5) % 20;
    // Of 20 equally likely values, 14 give platform 0, five give 2 and one gives 1.
    u.platform = device < 14 ? 0 : device < 19 ? 2 : 1;
    u.restart = mix(index, 6) % 20 == 0 ? 1 : 0;
    u.receivedAt = receivedAt;
    return u;
}

std::string UploadMaker::target(const server::Upload& u) const {
    using statistic::WebTextFileChecker;
    // The hash is taken over the plain session and achiv texts, before percent-encoding.
    const std::string hash = WebTextFileChecker::uploadHash(u.session, u.achiv, digest_);
    std::string t = "/statistic.php";
    t += "?session=" + WebTextFileChecker::percentEncode(u.session);
    t += "&achiv=" + WebTextFileChecker::percentEncode(u.achiv);
    t += "&hash=" + hash;
    t += "&start=" + WebTextFileChecker::percentEncode(u.start);
    t += "&track=" + WebTextFileChecker::percentEncode(server::trackText(u.track));
    t += "&minimizations=" + WebTextFileChecker::percentEncode(u.minimizations);
    t += "&maximizations=" + WebTextFileChecker::percentEncode(u.maximizations);
    t += "&end=" + WebTextFileChecker::percentEncode(u.end);
    t += "&p=" + std::to_string(u.platform);
    t += "&r=" + std::to_string(u.restart);
    return t;
}

void ExpectedCounts::add(const std::vector<server::AchievementFlags>& latest) {
    for (const auto& f : latest) {
        // The entry is created even when neither flag is set, so an achievement nobody reached is
        // still expected in the answer, with 0 %.
        auto& c = byKey[f.key];
        c.key = f.key;
        if (f.reached) ++c.reached;
        if (f.reached || f.reachedPrevious) ++c.forked;
    }
}

// Mirrors add() and keeps entries that fall to zero, because the achievement was uploaded and must
// stay listed.
void ExpectedCounts::remove(const std::vector<server::AchievementFlags>& replaced) {
    for (const auto& f : replaced) {
        auto& c = byKey[f.key];
        if (f.reached) --c.reached;
        if (f.reached || f.reachedPrevious) --c.forked;
    }
}

void ExpectedCounts::merge(const ExpectedCounts& other) {
    for (const auto& [key, c] : other.byKey) {
        auto& mine = byKey[key];
        mine.key = key;
        mine.reached += c.reached;
        mine.forked += c.forked;
    }
}

std::optional<std::string> checkPercentageText(std::string_view text, const ExpectedCounts& expected) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::vector<std::string_view> words;
    // The condition is <= so that the text after the last blank, even an empty one, becomes a
    // word; blank + 1 then passes the end and stops the loop.
    for (size_t at = 0; at <= text.size();) {
        const size_t blank = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    if (words.size() < 3) return "fewer than three words: \"" + std::string(text.substr(0, 80)) + "\"";
    std::set<int32_t> seen;
    const std::string_view items = words[2];
    for (size_t at = 0; at <= items.size();) {
        const size_t end = std::min(items.find('_', at), items.size());
        const std::string_view item = items.substr(at, end - at);
        at = end + 1;
        const size_t colon = item.find(':');
        int32_t key = 0;
        // An empty share, as in "37:", gets through the parsing below and leaves -1 here, which no
        // expected share comes near, so the comparison refuses it.
        double share = -1;
        if (colon == std::string_view::npos ||
            std::from_chars(item.data(), item.data() + colon, key).ptr != item.data() + colon ||
            std::from_chars(item.data() + colon + 1, item.data() + item.size(), share).ptr != item.data() + item.size())
            return "item \"" + std::string(item) + "\" is not key:share";
        const auto found = expected.byKey.find(key);
        if (found == expected.byKey.end()) return "achievement " + std::to_string(key) + " was never uploaded";
        if (!seen.insert(key).second) return "achievement " + std::to_string(key) + " listed twice";
        const auto& c = found->second;
        const double want = c.forked == 0 ? 0.0 : 100.0 * static_cast<double>(c.reached) / static_cast<double>(c.forked);
        // One of three is 33.33 %: 33.3 passes, 33.4 does not. The tiny extra absorbs
        // floating-point error when the difference is exactly half a step.
        if (std::fabs(share - want) > 0.05 + 1e-9)
            return "achievement " + std::to_string(key) + ": " + std::string(item.substr(colon + 1)) + " % instead of " +
                   std::to_string(want) + " % (" + std::to_string(c.reached) + " of " + std::to_string(c.forked) + ")";
    }
    // Listed keys are known and distinct by now, so equal sizes mean that none is left out.
    if (seen.size() != expected.byKey.size())
        return std::to_string(seen.size()) + " achievements listed instead of " + std::to_string(expected.byKey.size());
    return std::nullopt;
}

}  // namespace parlevo::bench
