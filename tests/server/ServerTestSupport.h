#pragma once
// Uploads as the game builds them, for the server's tests.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "Store.h"
#include "platform/Crypto.h"
#include "statistic/WebTextFileChecker.h"

namespace parlevo::servertest {

inline constexpr const char* Digest = "TESTS";

// A count that client threads add to and a test waits on, every wait with a deadline.
class Tally {
public:
    Tally& operator++() {
        {
            std::lock_guard lock(mutex_);
            ++n_;
        }
        changed_.notify_all();
        return *this;
    }
    operator int64_t() const {
        std::lock_guard lock(mutex_);
        return n_;
    }
    // False when the count did not reach `atLeast` within `most`.
    bool waitFor(int64_t atLeast, std::chrono::milliseconds most = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, most, [&] { return n_ >= atLeast; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int64_t n_ = 0;
};

inline constexpr const char* Session1 = "0123456789ABCDEF0123456789ABCDEF";

// Session number n: 32 upper-case hex digits.
inline std::string session(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%032X", static_cast<unsigned>(n));
    return buf;
}

inline std::string encode(const std::string& text) { return statistic::WebTextFileChecker::percentEncode(text); }

inline std::string digestOf(const std::string& session, const std::string& achiv, const std::string& digest) {
    return statistic::WebTextFileChecker::uploadHash(session, achiv, digest);
}

// The decoded parameters of an upload.
inline std::map<std::string, std::string> uploadValues(const std::string& session, const std::string& achiv,
                                                       const std::string& digest, int restart = 0,
                                                       const std::string& track = "1;2;200") {
    return {{"session", session},
            {"achiv", achiv},
            {"hash", digestOf(session, achiv, digest)},
            {"start", "15.03.2024_11:00:00"},
            {"track", track},
            {"minimizations", "15.03.2024_11:05:00;15.03.2024_11:07:00"},
            {"maximizations", "15.03.2024_11:06:00"},
            {"end", "15.03.2024 11:10:00"},
            {"p", "2"},
            {"r", std::to_string(restart)}};
}

// The query of an upload, percent-encoded in the game's order.
inline std::string uploadQuery(const std::string& session, const std::string& achiv, const std::string& digest,
                               int restart = 0, const std::string& track = "1;2;200") {
    const auto v = uploadValues(session, achiv, digest, restart, track);
    std::string q;
    for (const char* name :
         {"session", "achiv", "hash", "start", "track", "minimizations", "maximizations", "end", "p", "r"}) {
        if (!q.empty()) q += '&';
        q += std::string(name) + "=" + encode(v.at(name));
    }
    return q;
}

// The counts as the definition gives them, from every session's latest state; `known` are listed even
// where no session names them.
inline std::vector<server::AchievementCount> recount(server::Store& store, const std::vector<int32_t>& known) {
    std::map<int32_t, server::AchievementCount> byKey;
    for (const int32_t k : known) byKey[k] = {k, 0, 0};
    store.forEachLatest([&](const server::SessionState& s) {
        for (const auto& f : s.flags) {
            auto& c = byKey[f.key];
            c.key = f.key;
            c.reached += f.reached ? 1 : 0;
            c.forked += (f.reached || f.reachedPrevious) ? 1 : 0;
        }
    });
    std::vector<server::AchievementCount> out;
    for (const auto& [k, c] : byKey) out.push_back(c);
    return out;
}

}  // namespace parlevo::servertest
