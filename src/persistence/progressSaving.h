#pragma once
// The progress file: thread positions, pending events, lock records, the conversation store and
// the typing indicators, as encrypted JSON in the data folder, so a game goes on after a restart.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AState.h"
#include "core/eventQueue.h"
#include "core/eventState.h"
#include "core/stateLocking.h"
#include "core/storyRelease.h"
#include "persistence/ScheduleEntry.h"
#include "persistence/StoreDefaults.h"
#include "persistence/TypingInfo.h"
#include "platform/DateTime.h"

namespace parlevo::core {
class gameContext;
}

namespace parlevo::persistence {

// Where every thread stands, by thread identifier.
class contextData {
public:
    // Thread identifier to its current state; null when the thread has none.
    std::map<int32_t, std::optional<int32_t>> currentStates;
    // Thread identifier to its lock flag.
    std::map<int32_t, bool> locks;

    template <class V>
    void fields(V& v) {
        v("currentStates", currentStates);
        v("locks", locks);
    }
};

// The conversation store as it is saved: one member per store member, under the store's names.
class globalData {
public:
    std::map<int32_t, core::eventState> states;
    std::vector<int32_t> processedThreads;
    std::vector<int32_t> allDialogs;
    std::map<int32_t, std::vector<std::string>> allMessage;
    std::map<int32_t, std::vector<platform::DateTime>> allTime;
    std::map<int32_t, std::map<int32_t, std::map<std::string, int32_t>>> allCurrentChoices;
    std::map<int32_t, int32_t> answer;
    std::map<int32_t, int32_t> unreadMessage;
    int32_t currentDialog = 0;
    std::map<int32_t, platform::DateTime> lastSeen;
    std::vector<core::NPC> names;
    float speedTyping = 0;
    bool pushNotification = false;
    bool vibrationNotification = false;
    bool soundNotification = false;
    // The colour mode (driver::CsGlobals::Mode) by its number.
    int32_t mode = 0;
    bool TwoWeeksPast = false;
    int32_t FontSizeText = 0;
    int32_t FontSizeNavigationBar = 0;
    int32_t FontSizeForTime = 0;
    int32_t HeightStatusBar = 0;
    int32_t HeightTopPanel = 0;
    int32_t HeightBottomPanel = 0;
    float FontCoefficient = 0;
    int32_t HeightStatuBarImage = 0;
    std::map<int32_t, int32_t> delays;
    bool endGame = false;
    // Settings that outlive a restart of the story; a file written before them has their defaults.
    bool backgroundPlay = true;
    bool startAtLogin = false;
    bool quietHours = true;
    int32_t quietFrom = QuietFromDefault;
    int32_t quietUntil = QuietUntilDefault;
    bool endingReached = false;
    bool fastMode = false;

    template <class V>
    void fields(V& v) {
        v("states", states);
        v("processedThreads", processedThreads);
        v("allDialogs", allDialogs);
        v("allMessage", allMessage);
        v("allTime", allTime);
        v("allCurrentChoices", allCurrentChoices);
        v("answer", answer);
        v("unreadMessage", unreadMessage);
        v("currentDialog", currentDialog);
        v("lastSeen", lastSeen);
        v("names", names);
        v("speedTyping", speedTyping);
        v("pushNotification", pushNotification);
        v("vibrationNotification", vibrationNotification);
        v("soundNotification", soundNotification);
        v("mode", mode);
        v("TwoWeeksPast", TwoWeeksPast);
        v("FontSizeText", FontSizeText);
        v("FontSizeNavigationBar", FontSizeNavigationBar);
        v("FontSizeForTime", FontSizeForTime);
        v("HeightStatusBar", HeightStatusBar);
        v("HeightTopPanel", HeightTopPanel);
        v("HeightBottomPanel", HeightBottomPanel);
        v("FontCoefficient", FontCoefficient);
        v("HeightStatuBarImage", HeightStatuBarImage);
        v("delays", delays);
        v("endGame", endGame);
        v("backgroundPlay", backgroundPlay);
        v("startAtLogin", startAtLogin);
        v("quietHours", quietHours);
        v("quietFrom", quietFrom);
        v("quietUntil", quietUntil);
        v("endingReached", endingReached);
        v("fastMode", fastMode);
    }
};

// The conversation store as the progress file reaches it. The driver owns the store and lends it
// through this; the record never touches the store otherwise.
class StoreAccess {
public:
    virtual ~StoreAccess() = default;
    // A fresh record of the store's values, without the collections.
    virtual void keepValues(globalData& record) const = 0;
    // The record's collections become copies of the store's.
    virtual void copyCollections(globalData& record) const = 0;
    // The record's collections and the store's change places (a save lends them and gives them back).
    virtual void swapCollections(globalData& record) = 0;
    // The store becomes what the record holds; the story's characters are appended to its names.
    virtual void restore(globalData&& record, const std::vector<core::NPC>& characters) = 0;
};

// The saved game and the operations that write and read it. The driver keeps one and calls save
// at every pause and load once at start-up, lending it the store.
class progressSaving {
public:
    // The file name the driver passes, without ".json".
    static constexpr std::string_view FileName = "Progress";

    persistence::contextData contextData;
    core::stateLocking sl;
    core::eventQueue events;
    persistence::globalData globalData;
    TypingInfo typingInfo;
    // Written for the record; never read back.
    std::vector<ScheduleEntry> schedule;
    // The story the game was saved with; a file without them was saved with the first release.
    int32_t release = core::storyRelease::FirstRelease;
    std::string fingerprint;

    template <class V>
    void fields(V& v) {
        v("contextData", contextData);
        v("sl", sl);
        v("events", events);
        v("globalData", globalData);
        v("typingInfo", typingInfo);
        v.out("schedule", schedule);
        // Older games skip them.
        v("Release", release);
        v("Fingerprint", fingerprint);
    }

    // Writes the whole game to data folder / (fileName + ".json"), encrypted under this device's key,
    // replacing the earlier file atomically. Trims the context's lock table. Throws
    // std::runtime_error naming the file when it cannot be written. The queue's events and the
    // store's collections are written where they are, not copied: afterwards the record's queue and
    // collections are empty.
    void save(StoreAccess& store, core::eventQueue& events, core::gameContext& context, TypingInfo& typinginfo,
              std::string fileName, const std::vector<ScheduleEntry>& schedule);

    // Reads data folder / "Progress.json" and replaces the queue's events, the context's lock table,
    // thread positions and lock flags, the conversation store and the typing maps; the context's
    // characters are appended to the store's names. Returns whether a game was loaded. A game saved
    // with another release of the story, or one that no longer fits it, is carried over first
    // (carryOver): the file as it was is kept beside as "Progress.json.release-N" and the log says
    // what moved where. A file that exists but cannot be decrypted or read changes nothing: it is
    // moved aside under a timestamped name, a warning names both files, and the game starts from the
    // story. The name of the file is fixed; `path` and `schedule` are not used.
    bool load(StoreAccess& store, core::eventQueue& events, core::gameContext& context, TypingInfo& typingInfo,
              std::string_view path = FileName, const std::vector<ScheduleEntry>& schedule = {});

    // The parts of save.
    void saveCore(core::gameContext& context);
    void saveStore(const StoreAccess& store);
    void saveTypingInfo(const TypingInfo& typinginfo);
    // Trims the table (deleteDublicate) and keeps it.
    void saveSL(core::stateLocking& inputSL);
    void saveQueue(const core::eventQueue& queue);
    void saveSchedule(const std::vector<ScheduleEntry>& entries);

    // The file save writes for a name.
    static std::filesystem::path fileFor(std::string_view fileName);
    // The JSON text of the record, without a byte-order mark; what save encrypts.
    std::string toJson() const;
};

}  // namespace parlevo::persistence
