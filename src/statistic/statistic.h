#pragma once
// Play statistics: the states reached, the run's dates, pauses and resumes, the reset mark and the
// session identifier, kept in the encrypted file "statistic.json" together with the achievements.
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Json.h"
#include "statistic/managerAchievements.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::statistic {

class statistic {
public:
    // Empty, started now; `canvas` leads to the server exchange (none: nothing is sent).
    explicit statistic(scene::Canvas* canvas = nullptr);

    // Start-up: achievement definitions, a fresh session identifier, then the saved record.
    void init();
    void addStateID(int32_t id);
    void checkCurrentAchiev(int32_t stateID);
    // Keeps the first occurrence of each identifier, in order.
    void deleteTrackDuplicates();
    void saveStatistic() const;
    // Takes over the saved record. A file that cannot be decrypted or parsed is moved aside and
    // the record keeps its start-up values.
    void loadStatistic();
    void intersectTrackAndAchiv();
    std::vector<std::pair<int32_t, const achievement*>> getReachedAchiev() const;
    void resetNewAchiv();
    // Progress reset: every unlock and the track are forgotten, the file is written.
    void resetAchivs();
    void addMinimization();
    void addMaximization();
    const std::string& getSession() const { return sessionHash; }
    // MD5 of the device identifier and the local year, month, day and hour.
    std::string generateSessionHash() const;
    // 32 upper-case hex digits of the MD5 of the text's ASCII form (other characters become "?").
    static std::string CreateMD5(std::string_view input);
    // " 3 7 12": each identifier after one blank.
    std::string getStringTrack() const;

    // data folder / "statistic.json"
    static std::filesystem::path filePath();

    const std::vector<platform::DateTime>& Minimizations() const { return minimizations; }
    const std::vector<platform::DateTime>& Maximizations() const { return maximizations; }
    const std::string& SessionHash() const { return sessionHash; }
    void SessionHash(std::string v) { sessionHash = std::move(v); }
    int32_t Restart() const { return restart; }
    void Restart(int32_t v) { restart = v; }
    bool NewAchievements() const { return ma.NewAchievements(); }
    platform::DateTime EndDate() const { return endDate; }
    void EndDate(platform::DateTime v) { endDate = v; }
    platform::DateTime StartDate() const { return startDate; }
    const std::vector<int32_t>& Track() const { return track; }
    void Track(std::vector<int32_t> v) {
        track = std::move(v);
        uniqueTrack = 0;
    }
    bool FirstLoadAchiv() const { return ma.FirstDataLoad(); }
    void FirstLoadAchiv(bool v) { ma.FirstDataLoad(v); }
    managerAchievements& Ma() { return ma; }
    const managerAchievements& Ma() const { return ma; }
    scene::Canvas* canvas() const { return canvas_; }
    // The story release the record's state identifiers belong to; a file without it is of the first.
    int32_t Release() const { return release; }
    void Release(int32_t v) { release = v; }
    // Gives every state identifier of the track and of the achievement table the one `moved` names.
    void moveStates(const std::function<int32_t(int32_t)>& moved);

    // The file's members, in the order of the properties.
    template <class V>
    void fields(V& v) {
        v("Minimizations", minimizations);
        v("Maximizations", maximizations);
        v("SessionHash", sessionHash);
        v("Restart", restart);
        v.out("NewAchievements", ma.newAchievements);
        v("EndDate", endDate);
        v.out("StartDate", startDate);
        v("Track", track);
        v("FirstLoadAchiv", ma.firstDataLoad);
        v("Ma", ma);
        // Older games skip it.
        v("Release", release);
    }

private:
    scene::Canvas* canvas_;
    managerAchievements ma;
    std::vector<int32_t> track;
    platform::DateTime startDate;
    platform::DateTime endDate;
    std::string sessionHash;
    std::vector<platform::DateTime> minimizations;
    std::vector<platform::DateTime> maximizations;
    int32_t restart = 0;
    int32_t release = 1;
    // How many of the first identifiers of `track` are known to have no repeats, so the duplicate
    // removal after each reached state only looks at what was added since.
    size_t uniqueTrack = 0;
};

}  // namespace parlevo::statistic
