#pragma once
// What the game sends to the statistics server, once its query has been read and checked.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlevo::server {

// One entry of the achievement string "key:reachedPrevious:reached", for example 7:1:0.
struct AchievementFlags {
    int32_t key = 0;
    bool reachedPrevious = false;
    bool reached = false;
    bool operator==(const AchievementFlags&) const = default;
};

// One statistics upload (statistic.php).
struct Upload {
    std::string session;                  // 32 upper-case hexadecimal digits
    std::string achiv;                    // the achievement string as sent
    std::vector<AchievementFlags> flags;  // read from achiv, in its order
    std::string start;                    // the game's start time as sent, blanks as "_"
    std::string end;                      // the game's clock at the upload, as sent
    std::vector<int32_t> track;           // reached state identifiers, in track order
    std::string minimizations;            // as sent: times joined by ";", blanks as "_"
    std::string maximizations;            // the same
    int platform = 0;                     // 0 other, 1 iPhone, 2 Android
    int restart = 0;                      // 0, or 1 once the player reset the progress
    int64_t receivedAt = 0;               // the server's clock, seconds since the epoch (UTC)
};

// One error report (errorController.php).
struct ErrorReport {
    std::string session;
    std::string text;
    int64_t receivedAt = 0;  // the server's clock, seconds since the epoch (UTC)
};

// A track as the stores keep it, and as the game sends it: identifiers joined by ";".
std::string trackText(const std::vector<int32_t>& track);
// The same, appended to `out`.
void appendTrackText(std::string& out, const std::vector<int32_t>& track);
// Reads a track: decimal 32-bit identifiers joined by ";", nothing else; throws std::runtime_error
// on any other text.
std::vector<int32_t> trackFromText(std::string_view text);

}  // namespace parlevo::server
