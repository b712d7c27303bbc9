#pragma once
// Uploads as the game sends them, made up for many sessions: the query the game builds and the
// Upload the server reads from it, and the percentages a set of sessions must produce.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Store.h"
#include "Upload.h"

namespace parlevo::bench {

class UploadMaker {
public:
    // digest: the digest text shared by the game's build and the server.
    explicit UploadMaker(std::string digest, int variants = 4);

    // The session identifier of a session number: 32 upper-case hex digits.
    static std::string session(int64_t index);
    // Later variants of a session have played further: more states, more achievements, more
    // minimisations. Variant 0 is the first upload of a session.
    server::Upload upload(int64_t index, int variant, int64_t receivedAt) const;
    // The variant a session's only upload has in a filled store.
    int fillVariant(int64_t index) const;
    // The request target the game sends for the upload: "/statistic.php?session=...&r=0".
    std::string target(const server::Upload& upload) const;

    int variants() const { return variants_; }

private:
    std::string digest_;
    int variants_;
};

// Per achievement: sessions whose latest upload reached it, and those that reached it or its
// previous state.
struct ExpectedCounts {
    std::map<int32_t, server::AchievementCount> byKey;
    void add(const std::vector<server::AchievementFlags>& latest);
    // A session's latest upload replaced by a later one.
    void remove(const std::vector<server::AchievementFlags>& replaced);
    void merge(const ExpectedCounts& other);
};

// Reads "<name> <time> key:share_key:share..." and compares every share with the counts (one decimal,
// so a difference up to 0.05 is rounding). Returns what is wrong, or nothing.
std::optional<std::string> checkPercentageText(std::string_view text, const ExpectedCounts& expected);

}  // namespace parlevo::bench
