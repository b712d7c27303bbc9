/*
 * Changes the conversation store and answers questions about it. A new message has its text
 * appended to allMessage and its time to allTime before the listeners are told its index, so the
 * two lists stay parallel and a listener can read both. While TwoWeeksPast is false, times passed
 * in are moved 14 days back; SubtractTwoWeeks ends that stretch. The rest keeps the per-thread and
 * per-dialog maps, resets them, and words a partner's last-seen time for display.
 */
#include "driver/CsGlobals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <stdexcept>

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/ScreenMetrics.h"

namespace parlevo::driver {
namespace {

std::string twoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

constexpr std::array<std::string_view, 13> MonthNames = {
    "NotSet", "января", "февраля", "марта", "апреля", "мая", "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря"};
constexpr std::array<std::string_view, 7> DayNames = {
    "воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};
constexpr std::array<std::string_view, 7> ShortDayNames = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};

template <size_t N>
std::string_view nameOf(const std::array<std::string_view, N>& names, int value, const char* what) {
    if (value < 0 || static_cast<size_t>(value) >= N)
        throw std::out_of_range(std::string(what) + " " + std::to_string(value) + " has no name");
    return names[static_cast<size_t>(value)];
}

// The opening history is told as if it happened two weeks before the game starts.
platform::DateTime twoWeeksBack(platform::DateTime t) { return t.addDays(-14); }

}  // namespace

std::string_view CsGlobals::monthName(int month) { return nameOf(MonthNames, month, "month"); }
std::string_view CsGlobals::dayName(int dayOfWeek) { return nameOf(DayNames, dayOfWeek, "day of the week"); }
std::string_view CsGlobals::shortDayName(int dayOfWeek) { return nameOf(ShortDayNames, dayOfWeek, "day of the week"); }

bool CsGlobals::AddMessage(int32_t origin, const std::string& message, platform::DateTime publishTime) {
    auto& list = allMessage[origin];
    // Only the last text is compared: "a", "b", "a" is stored in full, while "a", "a" keeps one.
    if (!list.empty() && list.back() == message) {
        platform::Log::debug("В CsGlobals заблокировано добавление дублирующегося состояния: " + message);
        return false;
    }
    list.push_back(message);
    AddMessageTime(origin, publishTime);
    storeListeners.messageAppended(origin, list.size() - 1);
    return true;
}

void CsGlobals::StoreMessage(int32_t dialog, const std::string& message, platform::DateTime time) {
    auto& list = allMessage[dialog];
    list.push_back(message);
    AddMessageTime(dialog, time);
    storeListeners.messageAppended(dialog, list.size() - 1);
}

void CsGlobals::AddMessageTime(int32_t dialog, platform::DateTime time) {
    allTime[dialog].push_back(TwoWeeksPast ? time : twoWeeksBack(time));
}

void CsGlobals::AddLastSeen(int32_t dialog, platform::DateTime time) {
    // The fixed starts below apply only while the dialog has no entry; a later call for the same
    // dialog stores the given time.
    if (const auto it = lastSeen.find(dialog); it != lastSeen.end()) {
        it->second = time;
        return;
    }
    platform::DateTime start = time;
    switch (dialog) {
        case 7: start = platform::now().addSeconds(-43 * 60); break;
        // This comes to -32400 + 2040 = -30360 seconds, so the partner was last seen 8 hours 26
        // minutes ago.
        case 6: start = platform::now().addSeconds(-9 * 3600 + 34 * 60); break;
        // The partner who was last online long ago.
        case 2: start = platform::DateTime::fromLocal(2017, 8, 23); break;
        default: break;
    }
    lastSeen.emplace(dialog, start);
}

// Sets the count instead of adding to it: 5 followed by 2 leaves 2.
void CsGlobals::AddUnreadMessage(int32_t dialog, int32_t count) { unreadMessage.insert_or_assign(dialog, count); }

int32_t CsGlobals::getNumberOfUnreadMessage() {
    int32_t sum = 0;
    for (const auto& [dialog, count] : unreadMessage) sum += count;
    return sum;
}

void CsGlobals::AddToStates(const core::eventState& event) { states.insert_or_assign(event.Th, event); }

void CsGlobals::RemoveFromStates(int32_t thread) { states.erase(thread); }

void CsGlobals::AddDelay(int32_t thread, int32_t seconds) { delays.insert_or_assign(thread, seconds); }

int32_t CsGlobals::GetDelay() {
    int32_t smallest = 0;
    // Zero in smallest means nothing found yet, so delays of 0, 30 and 12 give 12.
    for (const auto& [thread, seconds] : delays)
        if (seconds > 0 && (smallest == 0 || seconds < smallest)) smallest = seconds;
    return smallest;
}

bool CsGlobals::ChoiceExists() { return !allCurrentChoices.empty(); }

const CsGlobals::Offer* CsGlobals::offered(int32_t dialog) {
    const auto it = allCurrentChoices.find(dialog);
    // The map is ordered, so begin() is the lowest asking thread when several ask. The pointer
    // leads into allCurrentChoices and must not be used once that dialog's entry has been erased.
    return it == allCurrentChoices.end() || it->second.empty() ? nullptr : &*it->second.begin();
}

void CsGlobals::SubtractTwoWeeks() {
    auto& messages = allMessage[1];
    // Before dialog 1 has any message the line still arrives there: the dialog is created and listed.
    if (messages.empty() && std::find(allDialogs.begin(), allDialogs.end(), 1) == allDialogs.end())
        allDialogs.push_back(1);
    messages.emplace_back(OpeningHistoryLastLine);
    allTime[1].push_back(twoWeeksBack(platform::now()));
    TwoWeeksPast = true;
    storeListeners.messageAppended(1, messages.size() - 1);
}

void CsGlobals::GoForwardCsGlobals() {
    if (const auto it = delays.find(0); it != delays.end()) it->second = 0;
    // A state under thread 0 takes the states of all other threads with it; without one they all
    // stay.
    if (states.contains(0)) states.clear();
    processedThreads.clear();
    // The dialog's whole entry goes when thread 0 is among those asking, answers of other threads
    // included.
    std::erase_if(allCurrentChoices, [](const auto& entry) { return entry.second.contains(0); });
    answer.erase(0);
    names.clear();
}

void CsGlobals::resetCsGlobals() {
    endGame = false;
    delays.clear();
    TwoWeeksPast = false;
    states.clear();
    processedThreads.clear();
    allDialogs.clear();
    allMessage.clear();
    allTime.clear();
    allCurrentChoices.clear();
    answer.clear();
    unreadMessage.clear();
    currentDialog = -1;
    lastSeen.clear();
    names.clear();
    speedTyping = 0.5f;
    pushNotification = true;
    vibrationNotification = true;
    soundNotification = false;
    mode = Mode::Classic;
    storeListeners.storeReset();
}

void CsGlobals::resetAllCsGlobals() {
    backgroundPlay = true;
    startAtLogin = false;
    quietHours = true;
    quietFrom = QuietFromDefault;
    quietUntil = QuietUntilDefault;
    endingReached = false;
    fastMode = false;
    // Comes after the settings above because it ends by notifying the listeners, who then find
    // those defaults in place too.
    resetCsGlobals();
}

bool CsGlobals::inQuietHours(platform::DateTime t) {
    if (!quietHours) return false;
    const auto local = t.local();
    const int32_t minute = local.hour * 60 + local.minute;
    // The end minute is outside the range, and equal times give no quiet minute at all. With 1320
    // to 480 the second form applies: 23:30 is 1410 and passes the first half, 07:00 is 420 and
    // passes the second, 12:00 is 720 and passes neither.
    if (quietFrom <= quietUntil) return minute >= quietFrom && minute < quietUntil;
    return minute >= quietFrom || minute < quietUntil;
}

void CsGlobals::InitializePlatform() {
    const auto screen = platform::current().device->screen();
    platformSettings = platform::platformMetrics(screen.height, screen.statusBar, screen.navigationBar);
}

std::string CsGlobals::partnerStatus(platform::DateTime nowTime, platform::DateTime lastSeenTime,
                                     int32_t idDialog) {
    if (idDialog == core::story::GroupChat) return groupStatus(nowTime, lastSeenTime);
    const double s = nowTime.secondsSince(lastSeenTime);
    const double minutes = s / 60;
    const auto now = nowTime.local();
    const auto seen = lastSeenTime.local();
    const std::string at = twoDigits(seen.hour) + ":" + twoDigits(seen.minute);

    if (now.year != seen.year) return "был(а) в сети очень давно";
    if (minutes <= 5) return "В сети";
    // Each test relies on the shorter spans having returned already, so 5.5 minutes gives 5 here
    // and 59.5 falls through to the hour wording.
    if (minutes <= 59)
        return "был(а) в сети " + std::to_string(static_cast<int64_t>(std::floor(minutes)) % 60) + " минут назад";
    if (minutes <= 119) return "был(а) в сети час назад";
    if (minutes <= 179) return "был(а) в сети два часа назад";
    if (minutes <= 239) return "был(а) в сети три часа назад";
    constexpr double Day = 86400;
    // More than 239 minutes have passed here. With now at 15:00, 09:00 today is the same day;
    // 20:00 the evening before is 19 hours back on another day; 09:00 the day before is 30 hours
    // back and is caught by comparing with the day before now.
    if (s < Day && now.day == seen.day) return "был(а) в сети в " + at;
    if ((s < Day && now.day != seen.day) || (s < 2 * Day && nowTime.addDays(-1).local().day == seen.day))
        return "был(а) в сети вчера в " + at;
    return "был(а) в сети " + std::to_string(seen.day) + " " + std::string(monthName(seen.month)) + " в " +
           at;
}

std::string CsGlobals::groupStatus(platform::DateTime nowTime, platform::DateTime lastSeenTime) {
    return nowTime.secondsSince(lastSeenTime) <= 5 * 60 ? "3 участника, 3 в сети" : "3 участника, 2 в сети";
}

}  // namespace parlevo::driver
