#pragma once
// The achievement table and its flags. Owned by the play statistics, saved inside their file.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Json.h"
#include "statistic/achievement.h"

namespace parlevo::statistic {

class statistic;

// A member that is written but never read back: reading it must not fall through to a field whose
// name differs only in letter case.
struct writtenOnly {};

}  // namespace parlevo::statistic

namespace parlevo::platform::json {
template <>
struct Codec<statistic::writtenOnly> {
    static void read(const Node&, statistic::writtenOnly&) {}
};
}  // namespace parlevo::platform::json

namespace parlevo::statistic {

class managerAchievements {
public:
    using Table = std::map<int32_t, achievement>;

    // Reads the definitions resource "achievements/" + name + "_" + the story language and takes
    // over its lastUpdate, newAchievements and table; throws naming the resource when it is
    // missing, not a manager object, or holds no entry.
    void loadAchievFromFile(const std::string& name);
    // Authoring aid: the manager as indented JSON in the data folder, name + ".json".
    void saveAchievToFile(const std::string& name) const;
    // Authoring aid: placeholder entries 0 .. count-1; entries already there are kept.
    void generateEmptyAchievments(int32_t count);

    // A state the story reached; `st` owns this manager and goes with the upload. Does not save.
    void checkCurrentAchiev(int32_t stateID, statistic& st);
    // Rebuilds the flags from the reached states (start-up); dates stay as they are.
    void intersectTrackAndAchiv(const std::vector<int32_t>& track);
    // Keys the table and the states leading towards its entries by the identifiers `moved` gives;
    // of two entries that come to one state, the first in key order stays.
    void moveStates(const std::function<int32_t(int32_t)>& moved);
    // The unlocked entries with their keys, earliest unlock first.
    std::vector<std::pair<int32_t, const achievement*>> getReachedAchiev() const;
    // "key:previous:reached" per entry joined by "_"; "" for an empty table.
    std::string buildAchivStr() const;
    // Applies the percentage text of the server ("a b 3:12.7_7:0.5"), each share from 0 to 100 cut
    // to a whole number. Throws std::runtime_error on a malformed text and then changes nothing.
    void updateAchievments(std::string_view text);
    // Forgets every unlock; shares, previous states, titles and the flags stay.
    void resetAchivs();
    // The player saw the new achievements: clears the flag and saves the statistics.
    void resetNewAchiv(statistic& st);

    bool FirstDataLoad() const { return firstDataLoad; }
    void FirstDataLoad(bool v) { firstDataLoad = v; }
    bool NewAchievements() const { return newAchievements; }
    const Table& Achievements() const { return achievements; }

    template <class V>
    void fields(V& v) {
        v("lastUpdate", lastUpdate);
        v("newAchievements", newAchievements);
        v("achievements", achievements);
        v("FirstDataLoad", firstDataLoad);
        v.out("NewAchievements", newAchievements);
        writtenOnly ignored;
        v.in("NewAchievements", ignored);
    }

private:
    friend class statistic;  // lists the two flags among its own members

    platform::DateTime lastUpdate;
    bool newAchievements = false;
    Table achievements;
    bool firstDataLoad = false;
};

}  // namespace parlevo::statistic
