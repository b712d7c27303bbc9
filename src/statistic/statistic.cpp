/*
 * Keeps one run's play record in memory and moves it to and from an encrypted JSON file. Reached
 * states are appended to the track, then stripped of repeats, and the achievement manager works
 * from that same track to rebuild its flags. Calls about achievements pass on to the manager, some
 * with this object as an argument so that the manager can save the whole record. Start-up has a
 * fixed order: definitions first, then the saved record over them, then the clean-up of what was
 * loaded. Changes to the track or the pause lists reach the disk only with a later save.
 */
#include "statistic/statistic.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "platform/cryptor.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace parlevo::statistic {
using platform::Log;

// The canvas is held as a plain pointer and is not deleted here.
statistic::statistic(scene::Canvas* canvas) : canvas_(canvas), startDate(platform::now()) {}

std::filesystem::path statistic::filePath() { return platform::current().device->dataFolder() / "statistic.json"; }

// The definitions and the new hash are the values that stay when there is no readable record;
// otherwise loadStatistic replaces both. The last two steps must follow it, because they work on
// the loaded track and the loaded table.
void statistic::init() {
    ma.loadAchievFromFile("achievements");
    sessionHash = generateSessionHash();
    Log::info("SessionHash = " + sessionHash);
    loadStatistic();
    deleteTrackDuplicates();
    intersectTrackAndAchiv();
}

// Appends even a state that is already there; deleteTrackDuplicates takes the repeat out again.
void statistic::addStateID(int32_t id) { track.push_back(id); }

void statistic::checkCurrentAchiev(int32_t stateID) { ma.checkCurrentAchiev(stateID, *this); }

// With track 3 7 12 and uniqueTrack 3, adding 7 gives size 4, so only the last entry is compared
// with the three before it and is dropped. When more than one entry is unchecked, the whole track
// is filtered.
void statistic::deleteTrackDuplicates() {
    // A track shorter than the checked count was replaced or cut, so the count says nothing about
    // it and checking starts again.
    if (uniqueTrack > track.size()) uniqueTrack = 0;
    if (uniqueTrack + 1 == track.size()) {
        // One state reached since the last removal: it stays when it is new.
        const auto known = track.end() - 1;
        if (std::find(track.begin(), known, track.back()) != known) track.pop_back();
    } else if (uniqueTrack < track.size()) {
        std::unordered_set<int32_t> seen;
        std::vector<int32_t> kept;
        for (const int32_t id : track)
            if (seen.insert(id).second) kept.push_back(id);
        track = std::move(kept);
    }
    uniqueTrack = track.size();
}

// The file is a byte order mark followed by the encrypted JSON. A failed write is logged and not
// reported to the caller.
void statistic::saveStatistic() const {
    Log::debug("запустился saveStatistic");
    const std::string json = platform::json::toText(*this, false);
    Log::debug(json);
    std::string content(platform::text::Bom);
    content += platform::cryptor::encrypt(json);
    try {
        platform::files::writeAtomic(filePath(), content);
    } catch (const std::runtime_error& e) {
        // A full disk or a read-only folder must not stop the story: the file keeps its last state.
        Log::warning(std::string("The statistics were not saved (") + e.what() +
                     "); the previous file stays as it was and the next save tries again");
    }
}

void statistic::loadStatistic() {
    Log::debug("loadStatistic: сработала проверка на мобильную платформу, читаем файл из папки данных");
    const std::filesystem::path file = filePath();
    // Parsing fills a separate object, so a file that fails halfway leaves this record untouched.
    statistic loaded(canvas_);
    std::string decoded;
    try {
        const auto content = platform::files::read(file);
        // No file, as on a first start, is not an error: the start-up values stay.
        if (!content) return;
        // Read line by line and joined without line breaks.
        std::string text(platform::text::stripBom(*content));
        std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
        if (text.empty()) return;
        // Text that is not Base64 is taken as plain JSON and parsed as it stands.
        decoded = platform::cryptor::IsBase64String(text) ? platform::cryptor::decode(text) : text;
        platform::json::fromText(decoded, loaded, file.string());
    } catch (const std::exception& e) {
        // Keep what the player had under another name (a folder of that name too) and go on with a
        // fresh record.
        try {
            const std::filesystem::path aside = platform::files::moveAside(file, platform::now());
            Log::warning(file.string() + " cannot be read (" + e.what() + "); moved aside to " + aside.string() +
                         ", statistics start afresh");
        } catch (const std::exception& moveError) {
            Log::warning(file.string() + " cannot be read (" + e.what() + ") nor moved aside (" + moveError.what() +
                         "); statistics start afresh");
        }
        return;
    }

    track = std::move(loaded.track);
    // The saved track may hold repeats, so none of it counts as checked.
    uniqueTrack = 0;
    sessionHash = std::move(loaded.sessionHash);
    ma = std::move(loaded.ma);
    startDate = loaded.startDate;  // the new record's own creation time: "StartDate" is never read
    release = loaded.release;
    endDate = loaded.endDate;
    // Appended rather than assigned, so entries this object already holds stay, in front of the
    // saved ones.
    minimizations.insert(minimizations.end(), loaded.minimizations.begin(), loaded.minimizations.end());
    maximizations.insert(maximizations.end(), loaded.maximizations.begin(), loaded.maximizations.end());
    // Files written before the reset mark existed have no "Restart".
    if (decoded.find("Restart") != std::string::npos) {
        restart = loaded.restart;
        Log::debug("Restart field was found");
    } else {
        restart = 0;
        Log::debug("Restart field not found");
    }
    Log::info("statistic loaded!");
}

void statistic::intersectTrackAndAchiv() { ma.intersectTrackAndAchiv(track); }

// Two old states may become one: if 9 moves to 4, track 4 9 5 turns into 4 4 5 and then 4 5. That
// is why the checked count goes back to zero before the removal.
void statistic::moveStates(const std::function<int32_t(int32_t)>& moved) {
    for (int32_t& id : track) id = moved(id);
    uniqueTrack = 0;
    deleteTrackDuplicates();
    ma.moveStates(moved);
}

std::vector<std::pair<int32_t, const achievement*>> statistic::getReachedAchiev() const {
    return ma.getReachedAchiev();
}

void statistic::resetNewAchiv() { ma.resetNewAchiv(*this); }

// The manager's own reset leaves the flags alone, so the new-achievement flag is cleared
// separately. That step already saves, but with the old track; the save at the end writes the
// empty one.
void statistic::resetAchivs() {
    ma.resetAchivs();
    resetNewAchiv();
    track.clear();
    uniqueTrack = 0;
    saveStatistic();
}

void statistic::addMinimization() { minimizations.push_back(platform::now()); }

void statistic::addMaximization() { maximizations.push_back(platform::now()); }

// The numbers are joined without padding, so 15 March 2024 at 19 h adds "202431519" to the device
// identifier. Calls within the same local hour on one device give the same hash.
std::string statistic::generateSessionHash() const {
    const auto t = platform::now().local();
    return CreateMD5(platform::current().device->uniqueId() + std::to_string(t.year) + std::to_string(t.month) +
                     std::to_string(t.day) + std::to_string(t.hour));
}

std::string statistic::CreateMD5(std::string_view input) { return platform::crypto::md5HexUpper(input); }

// An empty track gives an empty string.
std::string statistic::getStringTrack() const {
    std::string out;
    for (const int32_t id : track) out += " " + std::to_string(id);
    return out;
}

}  // namespace parlevo::statistic
