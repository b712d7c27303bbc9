/*
 * Keeps the table of achievements by story state: loads and saves it as JSON, marks entries as
 * states are reached, and turns flags and shares into and out of the server's text form. During
 * play checkCurrentAchiev marks at most one entry and uploads; intersectTrackAndAchiv marks the
 * table from a list of states without an upload. The flags and dates set here decide what
 * getReachedAchiev lists.
 */
#include "statistic/managerAchievements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "platform/Language.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "scene/Canvas.h"
#include "statistic/statistic.h"

namespace parlevo::statistic {
namespace {

// Null without a canvas or a server; checkCurrentAchiev then still marks entries but sends
// nothing.
scene::ServerExchange* serverOf(const statistic& st) {
    return st.canvas() ? st.canvas()->server : nullptr;
}

// The number rules of en-US as the server writes them: blanks around the text allowed, an optional
// sign, "." before the fraction.
std::string_view numberText(std::string_view part) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both go first.
    part = platform::text::trim(part);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    return part;
}

template <class N>
bool parseWhole(std::string_view part, N& out) {
    const std::string_view s = numberText(part);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The number must fill the text: "12x" fails although 12 was read, as do empty text and values
    // too large for N.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

[[noreturn]] void badText(std::string_view text, std::string_view why) {
    throw std::runtime_error("achievement percentages \"" + std::string(text) + "\": " + std::string(why));
}

}  // namespace

void managerAchievements::loadAchievFromFile(const std::string& name) {
    const std::string resource = "achievements/" + name + "_" + platform::storyLanguage();
    const auto res = platform::current().resources->text(resource);
    if (!res) throw std::runtime_error("achievement definitions: resource \"" + resource + "\" not found");
    // Reading into a separate manager keeps the present table when parsing throws or the new table
    // is empty.
    managerAchievements loaded;
    platform::json::fromText(res->text, loaded, "achievement definitions " + res->file);
    if (loaded.achievements.empty())
        throw std::runtime_error("achievement definitions " + res->file + ": no achievement in \"achievements\"");
    lastUpdate = loaded.lastUpdate;
    newAchievements = loaded.newAchievements;
    achievements = std::move(loaded.achievements);
}

void managerAchievements::saveAchievToFile(const std::string& name) const {
    platform::files::writeAtomic(platform::current().device->dataFolder() / (name + ".json"),
                                 platform::json::toText(*this, true));
}

void managerAchievements::generateEmptyAchievments(int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        achievements.try_emplace(i, "title #" + std::to_string(i), "description #" + std::to_string(i));
}

void managerAchievements::checkCurrentAchiev(int32_t stateID, statistic& st) {
    scene::ServerExchange* server = serverOf(st);
    // Percentages are asked for on every reached state until one download has succeeded.
    if (!firstDataLoad && server) server->start(*this);

    if (const auto it = achievements.find(stateID); it != achievements.end()) {
        it->second.Reached(true);
        it->second.ReachedDate(platform::now());
        newAchievements = true;
        // The upload takes the flags as they are at the call, so it follows the marking.
        if (server) server->sendAchivToServer(*this, st);
        // A state with its own entry ends here, so entries naming it as their previous state stay
        // unmarked.
        return;
    }
    // While playing only the first entry that names the state as its previous one is marked.
    for (auto& [key, entry] : achievements) {
        if (entry.IDPrevious() != stateID) continue;
        entry.ReachedPrevious(true);
        if (server) server->sendAchivToServer(*this, st);
        return;
    }
}

// Leaves dates and newAchievements alone, so entries marked here keep the date they had.
void managerAchievements::intersectTrackAndAchiv(const std::vector<int32_t>& track) {
    for (const int32_t id : track)
        if (const auto it = achievements.find(id); it != achievements.end()) it->second.Reached(true);
    for (auto& [key, entry] : achievements)
        if (std::find(track.begin(), track.end(), entry.IDPrevious()) != track.end()) entry.ReachedPrevious(true);
}

void managerAchievements::moveStates(const std::function<int32_t(int32_t)>& moved) {
    // Keys cannot change in place, so a new table is built. The function must give distinct keys,
    // since emplace drops an entry whose key is taken; -1 stays, as it means no previous state.
    Table table;
    for (auto& [key, entry] : achievements) {
        if (entry.IDPrevious() != -1) entry.IDPrevious(moved(entry.IDPrevious()));
        table.emplace(moved(key), std::move(entry));
    }
    achievements = std::move(table);
}

std::vector<std::pair<int32_t, const achievement*>> managerAchievements::getReachedAchiev() const {
    std::vector<std::pair<int32_t, const achievement*>> reachedList;
    for (const auto& [key, entry] : achievements)
        if (entry.Reached()) reachedList.emplace_back(key, &entry);
    // Earliest first; equal dates, such as those of entries never dated, keep the table's order.
    // The pointers lead into the table, so they must not be used after loadAchievFromFile or
    // moveStates replaces it.
    std::stable_sort(reachedList.begin(), reachedList.end(),
                     [](const auto& a, const auto& b) { return a.second->ReachedDate() < b.second->ReachedDate(); });
    return reachedList;
}

// Key, previous flag, own flag: key 5 with only its previous state reached and key 9 with only its
// own give "5:1:0_9:0:1".
std::string managerAchievements::buildAchivStr() const {
    std::string out;
    for (const auto& [key, entry] : achievements) {
        out += std::to_string(key);
        out += entry.ReachedPrevious() ? ":1" : ":0";
        out += entry.Reached() ? ":1" : ":0";
        out += '_';
    }
    if (!out.empty()) out.pop_back();
    return out;
}

void managerAchievements::updateAchievments(std::string_view text) {
    const auto pieces = platform::text::split(text, ' ');
    if (pieces.size() < 3) badText(text, "fewer than three words");
    // The whole text is checked before any share is taken, so a rejected text changes nothing.
    std::vector<std::pair<int32_t, int32_t>> shares;
    // Only the third word counts: in "a b 5:12.7_9:100" key 5 gets 12 and key 9 gets 100.
    for (const auto& item : platform::text::split(pieces[2], '_')) {
        const auto parts = platform::text::split(item, ':');
        if (parts.size() < 2) badText(text, "item \"" + item + "\" has no \":\"");
        int32_t key = 0;
        if (!parseWhole(parts[0], key)) badText(text, "key \"" + parts[0] + "\" is not a whole number");
        double share = 0;
        // std::from_chars also reads "nan", which would pass both range comparisons below and make
        // the cast undefined.
        if (!parseWhole(parts[1], share) || !std::isfinite(share))
            badText(text, "percentage \"" + parts[1] + "\" is not a number");
        if (share < 0 || share > 100) badText(text, "percentage \"" + parts[1] + "\" is not from 0 to 100");
        shares.emplace_back(key, static_cast<int32_t>(std::trunc(share)));
    }
    // Keys without an entry are ignored; for a repeated key the last share wins.
    for (const auto& [key, percent] : shares)
        if (const auto it = achievements.find(key); it != achievements.end()) it->second.Percent(percent);
}

// Shares and the newAchievements flag survive the reset.
void managerAchievements::resetAchivs() {
    for (auto& [key, entry] : achievements) {
        entry.Reached(false);
        entry.ReachedPrevious(false);
        entry.ReachedDate(platform::DateTime());
    }
}

void managerAchievements::resetNewAchiv(statistic& st) {
    newAchievements = false;
    st.saveStatistic();
}

}  // namespace parlevo::statistic
