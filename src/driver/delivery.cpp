// Delivery: released events become stored messages, bubbles, unread counts and offered choices.
#include <algorithm>
#include <stdexcept>

#include "core/AState.h"
#include "core/gameContext.h"
#include "core/thread.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "driver/mainComposition.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Scheduler.h"
#include "statistic/ErrorController.h"

namespace parlevo::driver {
using platform::DateTime;
using platform::Log;

namespace {

constexpr std::string_view Online = "В сети";
constexpr std::string_view TypingStart = "печатает";
constexpr std::string_view Devo = marker::Devo;
constexpr std::string_view Varu = marker::Varu;
constexpr std::string_view GroupAllOnline = "3 участника, 3 в сети";
constexpr std::string_view GroupTwoOnline = "3 участника, 2 в сети";

// The random source leaves out its upper bound, so hi + 1 is passed on and randomBetween(0, 4) can
// give 4.
int randomBetween(int lo, int hi) { return platform::current().random->range(lo, hi + 1); }

// Story lines of the player start with '@'. The emptiness test must come first, as front() on an
// empty view is undefined.
bool isPlayerLine(std::string_view message) { return !message.empty() && message.front() == '@'; }

bool dialogExists(int32_t origin) { return CsGlobals::allMessage.contains(origin); }

std::string boolText(bool b) { return b ? "True" : "False"; }

// Lists the thread as busy, once even when a delivery is dispatched again. finishDelivery takes it
// off; until then queueWorkHint gives no release time for an event of this thread.
void markInDelivery(int32_t th) {
    auto& busy = CsGlobals::processedThreads;
    if (std::find(busy.begin(), busy.end(), th) == busy.end()) busy.push_back(th);
}

// Erasing first keeps one entry per dialog, so the newest activity stands last: {1, 5, 7} with
// origin 5 becomes {1, 7, 5}.
void moveToEnd(std::vector<int32_t>& dialogs, int32_t origin) {
    std::erase(dialogs, origin);
    dialogs.push_back(origin);
}

float typingDelay(const core::eventState& ev, size_t i) {
    return i < ev.DelayForTyping.size() ? ev.DelayForTyping[i] : 0.0f;
}

void logStart(std::string_view method, const core::eventState& ev) {
    Log::debug("Вызван метод " + std::string(method) + " для треда = " + std::to_string(ev.Th) +
               " и origin = " + std::to_string(ev.Origin));
    Log::debug("Обрабатываемые сообщения: ");
    for (const auto& m : ev.Messages) Log::debug(m);
}

}  // namespace

// ---- handlers ----

void mainComposition::eventHandler(const core::eventState& ev) {
    setStarNewAchievements();
    // Listed before the task starts, because a delivery spans several waits during which the queue
    // goes on being polled.
    markInDelivery(ev.Th);
    // The ending selects the path: no ImagePath means text, one such as "images/a.png, image"
    // becomes a chat message, and anything else is shown full screen.
    if (ev.ImagePath.empty()) {
        startTask(ev.Origin == GroupChat ? processingGroupDialogueCoroutine(ev) : proccesingDialogueCoroutine(ev));
    } else if (ev.ImagePath.ends_with("image")) {
        startTask(processingImageCoroutine(ev));
    } else {
        proccesingFullScreen(ev);
    }
    reloadDialogList();
}

// Puts the event into the chats in one call, with no typing, waits or sounds. It then redraws the
// last-seen times and clears the unread counts of all dialogs, not just this event's.
void mainComposition::fastEventHandler(const core::eventState& ev) {
    if (ev.ImagePath.empty())
        proccesingDialogue(ev);
    else
        proccesingFullScreen(ev);
    // The partners of the history were all around a while ago.
    const DateTime now = platform::now();
    for (auto& [origin, seen] : CsGlobals::lastSeen) {
        if (origin == 2) continue;
        if (origin == 1 || origin == 2004) {
            seen = now;
            continue;
        }
        const int hours = randomBetween(0, 4);
        const int minutes = randomBetween(0, 58);
        seen = now.addSeconds(-hours * 3600.0 - minutes * 60.0);
    }
    // The history arrives read; the list then shows it so.
    for (auto& [origin, count] : CsGlobals::unreadMessage) count = 0;
    reloadDialogList();
    progressChanged();
}

// ---- the delivery tasks ----

void mainComposition::afterStored(int32_t th) {
    // The loop walks its own copy of the event, so shortening the record in states does not shift
    // its index. The shortened record is what startQuestBody dispatches again after an
    // interruption.
    if (const auto it = CsGlobals::states.find(th); it != CsGlobals::states.end()) it->second.removeMessage();
    setUnreadMessages();
    reloadDialogList();
}

// The choice is offered while the thread still counts as busy, so it is in place before the
// thread's next event can be released. progressChanged stays last, since it may save at once and
// should then find the delivery closed.
void mainComposition::finishDelivery(const core::eventState& ev) {
    checkChoice(ev);
    std::erase(CsGlobals::processedThreads, ev.Th);
    if (ev.EndGame) processEndGame();
    CsGlobals::RemoveFromStates(ev.Th);
    progressChanged();
}

// Types the lines of a one-to-one dialog one after another. The event is taken by value because
// the task goes on after eventHandler has returned, when the caller's event may be gone.
platform::Task mainComposition::proccesingDialogueCoroutine(core::eventState ev) {
    logStart("proccesingDialogueCoroutine", ev);
    // Registered before the first wait, so that a task stopped halfway leaves a record from which
    // the delivery can start again.
    CsGlobals::AddToStates(ev);
    CsGlobals::AddDelay(ev.Th, ev.TimeForAnswer);
    const int32_t origin = ev.Origin;
    for (size_t i = 0; i < ev.Messages.size(); ++i) {
        const std::string message = ev.Messages[i];
        // An empty line for a dialog that does not exist yet comes here too; InstantMessage
        // returns at once on it, so the dialog is still new for the next line.
        if (!dialogExists(origin) && !isPlayerLine(message)) {
            // A new partner's first message comes without typing.
            stopTyping(origin, std::string(Online));
            InstantMessage(message, platform::now(), origin, ev.Th, true);
        } else if (message.empty()) {
            continue;
        } else if (isPlayerLine(message)) {
            InstantMessage(message, platform::now(), origin, ev.Th, false);
        } else if (message == CsGlobals::OpeningHistoryLastLine) {
            continue;
        } else {
            startTyping(origin, std::string(TypingStart));
            co_await platform::WaitForSeconds{typingDelay(ev, i)};
            stopTyping(origin, std::string(Online));
            InstantMessage(message, platform::now(), origin, ev.Th, true);
        }
        afterStored(ev.Th);
        // One second separates two lines even where the typing delay is 0, so a message with a
        // delay of 3 arrives about 4 seconds after the one before.
        co_await platform::WaitForSeconds{1};
    }
    finishDelivery(ev);
}

// Same course as proccesingDialogueCoroutine, except that the typing text names the participant,
// the header shows how many are online, and names at the start of lines are coloured.
platform::Task mainComposition::processingGroupDialogueCoroutine(core::eventState ev) {
    logStart("processingGroupDialogueCoroutine", ev);
    CsGlobals::AddToStates(ev);
    CsGlobals::AddDelay(ev.Th, ev.TimeForAnswer);
    const int32_t origin = ev.Origin;
    for (size_t i = 0; i < ev.Messages.size(); ++i) {
        const std::string message = ev.Messages[i];
        if (!dialogExists(origin) && !isPlayerLine(message)) {
            stopTyping(origin, std::string());
            InstantMessage(colorizeLine(message), platform::now(), origin, ev.Th, true);
        } else if (message.empty()) {
            continue;
        } else if (isPlayerLine(message)) {
            // In the group the player's scripted line waits its typing delay too, but without an
            // indicator.
            co_await platform::WaitForSeconds{typingDelay(ev, i)};
            InstantMessage(message, platform::now(), origin, ev.Th, false);
        } else {
            std::string typing;
            if (message.starts_with(Devo))
                typing = std::string(Devo) + " печатает   ";
            else if (message.starts_with(Varu))
                typing = std::string(Varu) + " печатает   ";
            if (CsGlobals::currentDialog == origin) setHeaderStatus(typing);
            startTyping(origin, typing);
            co_await platform::WaitForSeconds{typingDelay(ev, i)};

            // A participant counts as present until 5 minutes after last seen.
            const DateTime now = platform::now();
            const auto seen = CsGlobals::lastSeen.find(origin);
            // A missing entry counts as absent. InstantMessage sets last seen 1 to 9 minutes
            // ahead, which gives a negative difference and counts as present: with 9 minutes set
            // at 12:00, the full count can show until 12:14.
            const bool allOnline = seen != CsGlobals::lastSeen.end() && now.secondsSince(seen->second) <= 5 * 60.0;
            const std::string status(allOnline ? GroupAllOnline : GroupTwoOnline);
            if (CsGlobals::currentDialog == origin) setHeaderStatus(status);
            stopTyping(origin, status);
            InstantMessage(colorizeLine(message), now, origin, ev.Th, true);
        }
        afterStored(ev.Th);
        co_await platform::WaitForSeconds{1};
    }
    finishDelivery(ev);
}

platform::Task mainComposition::processingImageCoroutine(core::eventState ev) {
    Log::debug("Вызван метод processingImageCoroutine для треда = " + std::to_string(ev.Th) +
               " и origin = " + std::to_string(ev.Origin));
    Log::debug("Обрабатываемая картинка: " + ev.ImagePath);
    CsGlobals::AddToStates(ev);
    CsGlobals::AddDelay(ev.Th, ev.TimeForAnswer);
    co_await platform::WaitForSeconds{2};
    // Stored before the thread leaves states: if the task is stopped during the wait, the picture
    // is still on record and can be sent again.
    InstantMessage(storedMedia(ev.ImagePath), platform::now(), ev.Origin, ev.Th, true);
    if (ev.EndGame) processEndGame();
    CsGlobals::RemoveFromStates(ev.Th);
    std::erase(CsGlobals::processedThreads, ev.Th);
    setUnreadMessages();
    reloadDialogList();
    progressChanged();
}

// ---- full-screen pictures ----

bool mainComposition::isFullScreen(const core::eventState& ev) {
    return ev.ImagePath.size() >= 11 && ev.ImagePath.starts_with("fullscreens");
}

// Peels the options off from the right: "fullscreens/a.png, fullscreen, zoom, slide" loses ",
// slide", then ", zoom", then ", fullscreen" and the extension, which gives "fullscreens/a" with
// true.
std::pair<std::string, bool> mainComposition::fullScreenResource(std::string_view path) {
    // P + ", fullscreen" [+ ", zoom"] [+ ", slide"], where P ends with a four-character extension.
    // Only ", zoom" makes the picture grow while fading in; ", slide" alone shows it plainly.
    auto drop = [&path](std::string_view suffix) {
        // A missing suffix leaves the path as it is, so an option may be absent, but the calls
        // must go from the end of the text inwards. With ", zoom" tried before ", slide", a path
        // carrying both would report no zoom.
        if (!path.ends_with(suffix)) return false;
        path.remove_suffix(suffix.size());
        return true;
    };
    drop(", slide");
    const bool zoom = drop(", zoom");
    drop(", fullscreen");
    // The dot must stand fourth from the end: ".png" goes, ".jpeg" stays.
    if (path.size() >= 4 && path[path.size() - 4] == '.') path.remove_suffix(4);
    return {std::string(path), zoom};
}

void mainComposition::proccesingFullScreen(const core::eventState& ev) {
    CsGlobals::AddToStates(ev);
    const auto [resource, zoom] = fullScreenResource(ev.ImagePath);
    canvas_.screens.tell([&](scene::ScreenListener& s) { s.fullScreenShown(resource, 5, zoom); });
    if (ev.EndGame) processEndGame();
}

// ---- fast events ----

AnnotatedLine mainComposition::splitAnnotation(std::string_view message) { return core::splitAnnotation(message); }

// Shifts now by the line's days and, if the line names a time, puts that local time on the shifted
// date. With now on the 10th at 15:30, days 1 and 9:05 give the 11th at 9:05; without a time, the
// 11th at 15:30.
DateTime mainComposition::annotatedTime(const AnnotatedLine& line, DateTime now) {
    const DateTime day = now.addDays(line.days);
    if (!line.timeOfDay) return day;
    const auto local = day.local();
    return DateTime::fromLocal(local.year, local.month, local.day, line.timeOfDay->first, line.timeOfDay->second);
}

void mainComposition::proccesingDialogue(const core::eventState& ev) {
    if (!CsGlobals::TwoWeeksPast) CsGlobals::SubtractTwoWeeks();
    const int32_t origin = ev.Origin;
    // Lines are stored directly, not through InstantMessage, so this path brings no bubble,
    // notification or sound.
    for (const auto& message : ev.Messages) {
        AnnotatedLine line;
        try {
            line = splitAnnotation(message);
        } catch (const std::invalid_argument& e) {
            // The story tools refuse such lines; one that slips through is reported and left out.
            statistic::ErrorController::sendErrorStack(e, gameSession(), &canvas_);
            continue;
        }
        const DateTime now = platform::now();
        const DateTime time = annotatedTime(line, now);
        const std::string text = GenerateMessagePrefix(line.text);
        // The dialog is set up before its first line is stored, because storing makes dialogExists
        // true. emplace leaves entries that are already there untouched.
        if (!dialogExists(origin)) {
            CsGlobals::unreadMessage.emplace(origin, 0);
            typingInfo.typingDialogue.emplace(origin, false);
            if (!CsGlobals::lastSeen.contains(origin)) CsGlobals::AddLastSeen(origin, now.addSeconds(3 * 60.0));
            CsGlobals::allDialogs.push_back(origin);
            CsGlobals::StoreMessage(origin, text, time);
            continue;
        }
        CsGlobals::StoreMessage(origin, text, time);
        CsGlobals::AddLastSeen(origin, now.addSeconds(3 * 60.0));
        moveToEnd(CsGlobals::allDialogs, origin);
    }
}

// ---- storing one message ----

std::string mainComposition::GenerateMessagePrefix(const std::string& message) {
    if (isPlayerLine(message)) return storedSent(std::string_view(message).substr(1));
    return message;
}

DateTime mainComposition::GenerateLastSeen(int32_t origin, DateTime publishTime) {
    // Origin 2 gets a fixed date, which the online updates also leave alone. Other partners stay
    // around for 1 to 9 minutes past the message.
    if (origin == 2) return DateTime::fromLocal(2017, 8, 23);
    return publishTime.addSeconds(randomBetween(1, 9) * 60.0);
}

// Common way in for the delivery tasks and catchUp: it stores the line, updates last seen, the
// dialog order and the unread count, and notifies. isEffects governs sound and vibration alone,
// not the notification.
void mainComposition::InstantMessage(const std::string& message, DateTime publishTime, int32_t origin, int32_t th,
                                     bool isEffects) {
    Log::debug("Вызван метод InstantMessage message = " + message + "; publishTime = " + publishTime.toString() +
               "; origin = " + std::to_string(origin) + "; th = " + std::to_string(th) +
               ";isEffects = " + boolText(isEffects));
    if (message.empty()) return;
    const std::string text = GenerateMessagePrefix(message);
    if (!dialogExists(origin)) resetTyping(origin);
    // Set before AddMessage, which reads this time for the header when the dialog is open.
    CsGlobals::AddLastSeen(origin, GenerateLastSeen(origin, publishTime));
    AddMessage(origin, text, publishTime);
    moveToEnd(CsGlobals::allDialogs, origin);
    // Comes after the message is stored, because messageNotification takes its body from the
    // dialog's last stored text.
    if (!text.starts_with(marker::Player)) notifyDialog(origin, isRefusal(text));
    if (!isEffects) return;
    // Out of sight the night stays quiet; the notifications still follow the story.
    if (inBackground_ && CsGlobals::inQuietHours(platform::now())) return;
    if (CsGlobals::soundNotification)
        if (platform::Audio* audio = platform::current().audio) audio->playSound(std::string(MessageSound));
    if (CsGlobals::vibrationNotification)
        if (platform::Vibration* vibration = platform::current().vibration) vibration->vibrate();
}

void mainComposition::AddMessage(int32_t origin, const std::string& message, DateTime publishTime) {
    Log::debug("Вызван метод AddMessage message = " + message + "; publishTime = " + publishTime.toString() +
               "; origin = " + std::to_string(origin));
    CsGlobals::AddMessage(origin, message, publishTime);
    const bool own = message.starts_with(marker::Player);
    // The player is looking at this dialog, so the line becomes a bubble and the unread count
    // stays as it is. The bubble's id is the message's index: with 5 messages stored, the new one
    // is 4.
    if (origin == CsGlobals::currentDialog) {
        CreateMessage(origin, message, static_cast<int32_t>(CsGlobals::allMessage[origin].size()) - 1);
        setHeaderStatus(CsGlobals::partnerStatus(platform::now(), CsGlobals::lastSeen[origin], origin));
        return;
    }
    const auto it = CsGlobals::unreadMessage.find(origin);
    if (it == CsGlobals::unreadMessage.end())
        CsGlobals::unreadMessage.emplace(origin, own ? 0 : 1);
    else if (!own)
        ++it->second;
}

void mainComposition::CreateMessage(int32_t origin, const std::string& message, int32_t messageId) {
    Log::debug("Вызван метод CreateMessage message = " + message + "; messageId = " + std::to_string(messageId) +
               "; origin = " + std::to_string(origin));
    canvas_.screens.tell([&](scene::ScreenListener& s) { s.messageShown(origin, message, messageId, origin == GroupChat); });
}

// ---- choices ----

void mainComposition::checkChoice(const core::eventState& ev) {
    const int32_t origin = ev.Origin;
    Log::debug("Вызван метод checkChoice для origin = " + std::to_string(origin) +
               " и количество вариантов = " + std::to_string(ev.Choices ? ev.Choices->size() : 0));
    if (!dialogExists(origin)) {
        // A dialog exists as soon as it offers a choice, even before any message.
        resetTyping(origin);
        CsGlobals::AddUnreadMessage(origin, 0);
        moveToEnd(CsGlobals::allDialogs, origin);
        CsGlobals::AddLastSeen(origin, platform::now().addSeconds(randomBetween(1, 9) * 60.0));
        CsGlobals::allMessage[origin] = {};
        CsGlobals::allTime[origin] = {};
    }
    if (!ev.Choices || ev.Choices->empty()) return;
    // Replaces the dialog's whole offer, including one from another thread: a dialog offers one
    // thread's answers at a time.
    CsGlobals::allCurrentChoices[origin] = {{ev.Th, *ev.Choices}};
    if (origin == CsGlobals::currentDialog) canvas_.screens.tell([&](scene::ScreenListener& s) { s.dialogChanged(origin); });
    reloadDialogList();
    // The last message was announced when it was stored, before this offer existed; in the tray
    // this notification shows it with the answers.
    notifyDialog(origin);
    Log::debug("Метод checkChoice отработал для origin = " + std::to_string(origin) +
               ". Результат (количество выбора) = " + std::to_string(CsGlobals::allCurrentChoices[origin][ev.Th].size()));
}

// Takes the answer only if the dialog's current offer holds exactly this text, and returns the
// state it leads to. Otherwise it returns nullopt with nothing changed.
std::optional<int32_t> mainComposition::storeAnswer(int32_t dialog, const std::string& answer) {
    const CsGlobals::Offer* offer = CsGlobals::offered(dialog);
    if (!offer) return std::nullopt;
    const int32_t thread = offer->first;
    const auto chosen = offer->second.find(answer);
    if (chosen == offer->second.end()) return std::nullopt;
    // Copied out because the erase below destroys the map that chosen points into.
    const int32_t next = chosen->second;

    CsGlobals::StoreMessage(dialog, storedSent(answer), platform::now());
    CsGlobals::answer[thread] = next;
    CsGlobals::allCurrentChoices.erase(dialog);
    moveToEnd(CsGlobals::allDialogs, dialog);
    if (CsGlobals::soundNotification)
        if (platform::Audio* audio = platform::current().audio) audio->playSound(std::string(MessageSound));
    return next;
}

// ---- group lines ----

// ---- panel markers ----

PanelMarker mainComposition::computeMarker(bool newAchievements) {
    using Mode = CsGlobals::Mode;
    PanelMarker m;
    // The gold sprite outranks the one of the mode. Unread messages in turn outrank the "!", so 3
    // unread and a new achievement show "3" on gold.
    if (newAchievements)
        m.sprite = "icons/goldCircle";
    else
        m.sprite = CsGlobals::mode == Mode::Classic ? "icons/redCircle" : "icons/whiteCircle";
    constexpr PanelMarker::Rgb Dark{10, 10, 10};
    const int32_t unread = CsGlobals::getNumberOfUnreadMessage();
    if (unread > 0) {
        m.shown = true;
        // 99 is still written out; 100 becomes "...".
        m.text = unread > 99 ? "..." : std::to_string(unread);
        if (newAchievements || CsGlobals::mode == Mode::Night)
            m.color = Dark;
        else if (CsGlobals::mode == Mode::Special)
            m.color = {32, 46, 49};
        else
            m.color = {255, 255, 255};
    } else if (newAchievements) {
        m.shown = true;
        m.text = "!";
        m.color = Dark;
    }
    return m;
}

void mainComposition::setUnreadMessages() { panelMarker = computeMarker(isNewAchievements()); }

namespace {

// The texts of a choice state when they are exactly the answers offered.
std::optional<std::vector<std::string>> listedAnswers(const core::AState* state, const std::map<std::string, int32_t>& offered) {
    const auto* choice = dynamic_cast<const core::stateChoice*>(state);
    if (!choice) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& c : choice->mChoices) {
        std::string text(c.mText);
        if (!offered.contains(text)) return std::nullopt;
        // offered is keyed by text, so repeated texts count once: choices A, B, A give two texts
        // and match an offer of {A, B}.
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
    }
    // Each text is known to be in offered and is listed once, so equal sizes mean the two sets are
    // the same.
    if (texts.size() != offered.size()) return std::nullopt;
    return texts;
}

}  // namespace

std::vector<std::string> mainComposition::answerOrder(int32_t thread, const std::map<std::string, int32_t>& offered) const {
    // The store keeps the answers by their text; the thread's choice state that offers exactly these
    // (its current one first) lists them in the story's order.
    const core::thread* th = context ? context->getThreadByID(thread) : nullptr;
    if (!th) return {};
    if (auto listed = listedAnswers(th->state(th->MCurrentState()), offered)) return *listed;
    for (const auto& [id, state] : th->MIDToIState())
        if (auto listed = listedAnswers(state ? state->storyState() : nullptr, offered)) return *listed;
    return {};
}

}  // namespace parlevo::driver
