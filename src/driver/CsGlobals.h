#pragma once
// The conversation store: everything the messenger shows, held process-wide without instances.
// Every member is read and written directly, on the main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AState.h"
#include "core/Pace.h"
#include "core/eventState.h"
#include "driver/StoreListener.h"
#include "persistence/StoreDefaults.h"
#include "platform/Changed.h"
#include "platform/DateTime.h"
#include "platform/ScreenMetrics.h"
#include "core/StoryNames.h"

namespace parlevo::driver {

class CsGlobals {
public:
    CsGlobals() = delete;

    // Colour mode of the screens.
    enum class Mode : int32_t { Classic = 0, Night = 1, Special = 2 };
    // Calendar month number; names come from monthName.
    enum class Month : int32_t {
        NotSet = 0, January, February, March, April, May, June,
        July, August, September, October, November, December
    };
    // Day of the week, Sunday first; names come from dayName and shortDayName.
    enum class Day : int32_t { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };
    enum class ShortDay : int32_t { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

    // The word shown for a month (genitive, as after a day number: "января"); 0 is "NotSet".
    // Throws std::out_of_range outside 0..12.
    static std::string_view monthName(int month);
    // "воскресенье" .. "суббота" for 0..6; throws std::out_of_range otherwise.
    static std::string_view dayName(int dayOfWeek);
    // "вс" .. "сб" for 0..6; throws std::out_of_range otherwise.
    static std::string_view shortDayName(int dayOfWeek);
    // The header line for a partner last seen at lastSeenTime ("В сети", "был(а) в сети ..."); the
    // group chat counts who is online.
    static std::string partnerStatus(platform::DateTime nowTime, platform::DateTime lastSeenTime, int32_t idDialog);
    static std::string groupStatus(platform::DateTime nowTime, platform::DateTime lastSeenTime);

    // The last line of the opening history in dialog 1; delivery never sends it a second time.
    static constexpr std::string_view OpeningHistoryLastLine = core::story::OpeningHistoryLastLine;

    // An event marked as the end of the game has been delivered.
    static inline bool endGame = false;
    // Per thread: the time for answer, seconds, of the last event whose delivery started.
    static inline std::map<int32_t, int32_t> delays;
    // Font size factor chosen by the player: 0.85, 1 or 1.15.
    static inline float FontCoefficient = 1.0f;
    static inline platform::PlatformSettings platformSettings;
    // Whether the opening history, which lies two weeks back, has been closed off.
    static inline bool TwoWeeksPast = false;
    // Per thread: what is left of the event being delivered.
    static inline std::map<int32_t, core::eventState> states;
    // Threads whose event is being delivered; the queue holds back their further events. The
    // engine's own record, which it reads.
    static inline std::vector<int32_t>& processedThreads = core::pace().busyThreads;
    // Dialogs in order of last activity, most recent last.
    static inline std::vector<int32_t> allDialogs;
    // Per dialog: the stored message texts, oldest first.
    static inline std::map<int32_t, std::vector<std::string>> allMessage;
    // Per dialog: the time of each stored message, parallel to allMessage.
    static inline std::map<int32_t, std::vector<platform::DateTime>> allTime;
    // Per dialog: the thread that asks and its answers, answer text to next state.
    static inline std::map<int32_t, std::map<int32_t, std::map<std::string, int32_t>>> allCurrentChoices;
    // Per thread: the chosen next state, not yet applied by the queue task.
    static inline std::map<int32_t, int32_t> answer;
    // Per dialog: unread partner messages.
    static inline std::map<int32_t, int32_t> unreadMessage;
    // The open conversation's dialog, or -1 dialog list, -2 settings, -3 achievements; the screen in
    // front, announced to whoever draws it.
    static inline platform::Watched<int32_t> currentDialog{-1};
    // Per dialog: the partner's last-seen time; online until 5 minutes after it.
    static inline std::map<int32_t, platform::DateTime> lastSeen;
    // The story characters, copied from the game context at start-up.
    static inline std::vector<core::NPC> names;
    // The player's typing speed; the engine's own record, which it reads, and which announces a change
    // to whoever shows it.
    static inline platform::Watched<float>& speedTyping = core::pace().typingSpeed;
    static inline bool pushNotification = true;
    static inline bool vibrationNotification = true;
    static inline bool soundNotification = false;
    static inline Mode mode = Mode::Classic;
    // Desktop: closing the window hides it to the tray and the story goes on in the background.
    static inline bool backgroundPlay = true;
    // Desktop: the game starts hidden in the tray when the player logs in.
    static inline bool startAtLogin = false;
    // Desktop: while the game plays on in the tray, its messages make no sound and no window alert
    // in the quiet hours; their notifications are still updated.
    static inline bool quietHours = true;
    // The quiet hours in minutes after local midnight; a start later than the end runs over midnight.
    static constexpr int32_t QuietFromDefault = persistence::QuietFromDefault;
    static constexpr int32_t QuietUntilDefault = persistence::QuietUntilDefault;
    static inline int32_t quietFrom = QuietFromDefault;
    static inline int32_t quietUntil = QuietUntilDefault;
    // Some play-through has reached an ending; the settings then offer the fast mode.
    static inline bool endingReached = false;
    // Fast mode for another play-through: the story's pauses take one second. Switched through
    // mainComposition::setFastMode, which refuses it while no ending was reached.
    static inline bool& fastMode = core::pace().fastMode;

    // Hear of every message stored and of every replacement of the whole store. Code that writes
    // allMessage and allTime directly announces it here.
    static inline StoreListeners storeListeners;

    // Appends a message and its time to a dialog. Refuses, logs and returns false when the text
    // equals the dialog's last stored one.
    static bool AddMessage(int32_t origin, const std::string& message, platform::DateTime publishTime);
    // Appends a message and its time (through AddMessageTime) without the duplicate guard.
    static void StoreMessage(int32_t dialog, const std::string& message, platform::DateTime time);
    // Appends a time to the dialog's list, 14 days back while the opening history is open.
    static void AddMessageTime(int32_t dialog, platform::DateTime time);
    // Sets the partner's last-seen time; dialogs 2, 6 and 7 start from fixed values instead.
    static void AddLastSeen(int32_t dialog, platform::DateTime time);
    static void AddUnreadMessage(int32_t dialog, int32_t count);
    // The sum of all unread counts.
    static int32_t getNumberOfUnreadMessage();
    // Keeps a copy of the event under its thread, replacing an earlier one.
    static void AddToStates(const core::eventState& event);
    static void RemoveFromStates(int32_t thread);
    static void AddDelay(int32_t thread, int32_t seconds);
    // The smallest positive delay; 0 when there is none.
    static int32_t GetDelay();
    // Some dialog offers a choice.
    static bool ChoiceExists();
    // The quiet hours are switched on and the local time of `t` falls in them.
    static bool inQuietHours(platform::DateTime t);
    // What a dialog offers now: the thread that asks, with its answers (answer text to next state);
    // null when the dialog offers nothing. Every reader of the offered answers goes through here.
    using Offer = std::pair<const int32_t, std::map<std::string, int32_t>>;
    static const Offer* offered(int32_t dialog);
    // Closes the opening history with its last line in dialog 1.
    static void SubtractTwoWeeks();
    // Drops what belongs to the main thread's current position before a developer jump.
    static void GoForwardCsGlobals();
    // Back to the start of a story; the font factor, the layout metrics and the listeners stay, and
    // so do backgroundPlay, startAtLogin, the quiet hours, endingReached and fastMode, which hold
    // across play-throughs.
    static void resetCsGlobals();
    // A store as a fresh process has it: resetCsGlobals, and the settings that outlive a restart of
    // the story back to their defaults.
    static void resetAllCsGlobals();
    // Fills platformSettings from the device.
    static void InitializePlatform();
};

}  // namespace parlevo::driver
