// Start-up, the repeating tasks, the whole-session operations and the per-frame work.
#include "driver/mainComposition.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "driver/CsGlobals.h"
#include "driver/StoreRecord.h"
#include "driver/StoredMessage.h"
#include "persistence/progressSaving.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Scheduler.h"
#include "statistic/ErrorController.h"

namespace parlevo::driver {
using platform::DateTime;
using platform::Log;

namespace {

// A whole number from lo to hi, both included.
int randomBetween(int lo, int hi) { return platform::current().random->range(lo, hi + 1); }

bool alwaysOnline(int32_t origin) { return origin == 1 || origin == 2004; }

// The partner who was last online long ago keeps that time.
constexpr int32_t LongGone = 2;

}  // namespace

// Registers the driver with the canvas, the frame loop and the notifications. There is no context
// until start() builds one, so methods that frames or callbacks can reach test for null.
mainComposition::mainComposition(scene::Canvas& canvas)
    : canvas_(canvas), progressSaving(std::make_unique<persistence::progressSaving>()) {
    canvas_.driver = this;
    if (platform::FrameLoop* loop = canvas_.platform.frameLoop)
        frameCallback_ = loop->addFrameCallback(
            [this](double delta) {
                inLoopFrame_ = true;
                frame(delta);
                inLoopFrame_ = false;
            },
            [this] { return frameBusy(); });
    hearNotifications();
}

mainComposition::~mainComposition() {
    // The handlers, the tasks and the frame callback hold this, so they go before the object does.
    stopHearingNotifications();
    // The services of the canvas, which outlive the driver even when another set is installed.
    if (platform::Scheduler* s = canvas_.platform.scheduler) s->stopAll(this);
    if (frameCallback_ != 0)
        if (platform::FrameLoop* loop = canvas_.platform.frameLoop) loop->removeFrameCallback(frameCallback_);
    // Another driver may have taken the place since; its pointer must stay.
    if (canvas_.driver == this) canvas_.driver = nullptr;
}

// ---- start-up ----

void mainComposition::start() {
    buildContext();
    context->init();
    Log::debug("JSON loaded");
    appendNames();
    // Needed before loadProgress, which returns without loading when there is no queue.
    events = std::make_unique<core::eventQueue>(&canvas_);
    if (isAutoSaving) {
        loadProgress(ProgressName);
        Log::debug("loadProgress отработал корректно");
        events->recalculateTime();
        reloadDialogList();
    }
    if (CsGlobals::fastMode) events->bringForward(platform::now());
    context->startGame(*events);
    if (isMobilePlatform) startQuest();
    canvas_.screens.tell([](scene::ScreenListener& s) { s.settingsChanged(); });
    setStarNewAchievements();
    RegisterForNotif();
}

void mainComposition::buildContext() {
    context = std::make_unique<core::gameContext>(canvas_);
    context->Load();
}

void mainComposition::appendNames() {
    // Adds without clearing, so names has to be empty beforehand, or characters are listed twice.
    for (const auto& npc : context->NPCs()) CsGlobals::names.push_back(npc);
}

void mainComposition::saveProgress(std::string_view path) {
    // Also makes saving a no-op while resetProgress or GoForward has let go of the old context and
    // queue.
    if (!context || !events) return;
    // A failed save too waits a gap before the next try.
    lastSave_ = platform::now();
    saveWaiting_ = false;
    // std::runtime_error and what derives from it, such as file system errors, is absorbed here;
    // other exceptions reach the caller. A failure sets saveWaiting_ again, so saveIfDue retries
    // after the gap.
    try {
        StoreRecord store;
        progressSaving->save(store, *events, *context, typingInfo, std::string(path), schedule);
    } catch (const std::runtime_error& e) {
        saveWaiting_ = true;
        // A full disk or a read-only folder must not stop the story: the file keeps its last state.
        Log::warning(std::string("The progress was not saved (") + e.what() +
                     "); the previous file stays as it was and the next save tries again");
    }
}

// Saves at once if the gap since the last try has passed. Otherwise the request stays set and
// checkQueueStep saves when the gap ends, so a burst of changes does not write the file each time.
void mainComposition::progressChanged() {
    saveWaiting_ = true;
    saveIfDue();
}

std::optional<DateTime> mainComposition::saveDueAt() const {
    if (!saveWaiting_) return std::nullopt;
    return lastSave_ ? lastSave_->addSeconds(SaveGapSeconds) : platform::now();
}

void mainComposition::saveIfDue() {
    if (const auto due = saveDueAt(); due && *due <= platform::now()) saveProgress(ProgressName);
}

void mainComposition::loadProgress(std::string_view path) {
    if (!context || !events) return;
    StoreRecord store;
    progressSaving->load(store, *events, *context, typingInfo, path, schedule);
}

// ---- startQuest ----

void mainComposition::startQuest() {
    try {
        startQuestBody();
    } catch (const std::exception& e) {
        statistic::ErrorController::sendErrorStack(e, gameSession(), &canvas_);
    }
}

void mainComposition::startQuestBody() {
    // startQuest runs again when the game regains focus, so the old polling and deliveries are
    // stopped first; otherwise two tasks would deliver the same messages.
    stopAllTasks();
    // catchUp must see states as the pause left them, so it runs before the deliveries below start
    // over, and schedule is cleared only once it has been read.
    if (!schedule.empty()) catchUp();
    updateOnlineAfterOpening();

    platform::scheduler().startPolling(this, checkQueue(), [this] { return queueWorkHint(); });
    startTask(updateOnline());

    // Interrupted deliveries start again with what the player has not received yet.
    std::vector<core::eventState> inFlight;
    // Copied out first, because eventHandler puts events back into states while they are being
    // dispatched.
    for (const auto& [th, ev] : CsGlobals::states) inFlight.push_back(ev);
    CsGlobals::states.clear();
    for (const auto& ev : inFlight) eventHandler(ev);

    schedule.clear();
    running_ = true;
}

// Delivers what the planned notifications announced while the game was paused. A due "Новых
// сообщений" entry completes the deliveries in states at that entry's time; failing that, a due
// "есть новое" entry releases the next queued event for a thread whose TimeForAnswer is above 0.
void mainComposition::catchUp() {
    const DateTime now = platform::now();
    std::optional<DateTime> catchUpTime;
    bool nextMessage = false;
    for (const auto& entry : schedule) {
        if (entry.FireTime > now) continue;
        // The last due entry in schedule order gives the time: with entries for 12:00 and 12:30,
        // listed in that order and both due, the messages are dated 12:30.
        if (entry.Text.find("Новых сообщений") != std::string::npos) catchUpTime = entry.FireTime;
        if (entry.Text.find("есть новое") != std::string::npos) nextMessage = true;
    }

    // The keys are collected first because the loop body can change states, and each one is looked
    // up again before use.
    std::vector<int32_t> threads;
    for (const auto& [th, ev] : CsGlobals::states) threads.push_back(th);
    std::vector<int32_t> finished;
    for (const int32_t th : threads) {
        const auto it = CsGlobals::states.find(th);
        if (it == CsGlobals::states.end()) continue;
        // A full-screen picture is shown again by the re-dispatch, not stored as a message.
        if (isFullScreen(it->second)) continue;
        // A copy, since the record's messages are removed below while checkChoice and the EndGame
        // test still need the event.
        const core::eventState ev = it->second;

        if (catchUpTime) {
            if (!ev.Messages.empty() && !ev.Messages.front().empty()) {
                for (const auto& message : ev.Messages)
                    InstantMessage(ev.Origin == GroupChat ? colorizeLine(message) : message, *catchUpTime, ev.Origin,
                                   th, false);
                auto& inFlight = CsGlobals::states[th];
                while (!inFlight.Messages.empty()) inFlight.removeMessage();
            }
            // A shorter ImagePath, the empty one included, counts as no picture.
            if (ev.ImagePath.size() >= 6)
                InstantMessage(storedMedia(ev.ImagePath), *catchUpTime, ev.Origin, th, false);
            std::erase(CsGlobals::processedThreads, th);
            checkChoice(ev);
            updateOnlineAfterOpening();
            if (ev.Origin == CsGlobals::currentDialog)
                if (const auto seen = CsGlobals::lastSeen.find(ev.Origin); seen != CsGlobals::lastSeen.end())
                    setHeaderStatus(CsGlobals::partnerStatus(platform::now(), seen->second, ev.Origin));
            if (ev.EndGame) processEndGame();
            finished.push_back(th);
        } else if (nextMessage && ev.TimeForAnswer > 0 && events) {
            // An event of another thread goes back exactly where it was, so nothing is lost and the
            // lines of a split event keep their order.
            const std::vector<core::eventState> before = events->Queue();
            const std::optional<core::eventState> next = events->getNextStateFromQueue();
            if (!next) continue;
            if (next->Th != th) {
                events->Queue() = before;
                continue;
            }
            if (next->ImagePath.size() >= 6) {
                InstantMessage(storedMedia(next->ImagePath), next->PublishTime, next->Origin, th, false);
                finished.push_back(th);
            } else {
                for (const auto& message : next->Messages)
                    InstantMessage(next->Origin == GroupChat ? colorizeLine(message) : message, next->PublishTime,
                                   next->Origin, th, false);
            }
            checkChoice(*next);
        }
    }
    for (const int32_t th : finished) {
        CsGlobals::RemoveFromStates(th);
        std::erase(CsGlobals::processedThreads, th);
    }
}

// ---- the repeating tasks ----

void mainComposition::stopAllTasks() {
    if (platform::Scheduler* s = platform::current().scheduler) s->stopAll(this);
}

// Tasks are started under this, the same owner that stopAll names, so stopAllTasks ends them along
// with the polling.
void mainComposition::startTask(platform::Task task) { platform::scheduler().start(this, std::move(task)); }

platform::Task mainComposition::checkQueue() {
    co_await platform::WaitForSeconds{0.2};
    while (checknow) {
        checkQueueStep();
        co_await platform::WaitForSeconds{0.2};
    }
}

void mainComposition::checkQueueStep() {
    if (!context || !events) return;
    if (!CsGlobals::answer.empty()) {
        // The loop runs over a copy, so continueGame may touch answer without upsetting it.
        // Answers come before the queue, so events they add can already be considered in this same
        // step.
        const auto pending = CsGlobals::answer;
        for (const auto& [th, state] : pending) context->continueGame(state, th, *events);
        CsGlobals::answer.clear();
        progressChanged();
    } else {
        saveIfDue();
    }
    if (events->isEmpty()) return;
    std::optional<core::eventState> ev;
    try {
        ev = events->popEvent();
    } catch (const std::exception& e) {
        statistic::ErrorController::sendErrorStack(e, gameSession(), &canvas_);
    }
    // popEvent may return nothing or throw; either way the step ends here and a later poll tries
    // again. One step releases at most one event.
    if (!ev) return;
    if (ev->FlagFast)
        fastEventHandler(*ev);
    else
        eventHandler(*ev);
}

// Gives the earliest time at which checkQueueStep could have something to do: a pending answer, a
// due save or an event to release. Work added to that step needs a time here too, or it may wait
// unnoticed; nullopt means nothing is due at a known time.
std::optional<DateTime> mainComposition::queueWorkHint() const {
    if (!CsGlobals::answer.empty()) return platform::now();
    const std::optional<DateTime> save = saveDueAt();
    // Takes the earlier of the two times: an event at 12:05 and a save at 12:03 give 12:03.
    const auto sooner = [&save](std::optional<DateTime> hint) {
        if (!save) return hint;
        return hint && *hint < *save ? hint : save;
    };
    if (!events || events->isEmpty()) return save;
    // The release rule of the queue: a fast event wins over everything before it.
    const core::eventState* candidate = nullptr;
    // Ties keep the earlier entry. For A at 12:05, fast B at 12:10 and C at 12:07, B replaces A by
    // its flag, then C replaces B by its time, so C is the candidate.
    for (const auto& ev : events->Queue())
        if (!candidate || ev.PublishTime < candidate->PublishTime || ev.FlagFast) candidate = &ev;
    const auto& busy = CsGlobals::processedThreads;
    // While this thread is delivering, its event has to wait, so a save is the one thing left to
    // give a time for.
    if (std::find(busy.begin(), busy.end(), candidate->Th) != busy.end()) return save;
    if (candidate->FlagFast) return platform::now();
    return sooner(candidate->PublishTime);
}

platform::Task mainComposition::updateOnline() {
    while (upOnline) {
        updateOnlineStep();
        co_await platform::WaitForSeconds{60};
    }
}

void mainComposition::updateOnlineStep() {
    const DateTime now = platform::now();
    for (auto& [origin, seen] : CsGlobals::lastSeen) {
        if (origin == LongGone) continue;
        if (alwaysOnline(origin)) {
            seen = now;
            continue;
        }
        // 14 and 15 out of 15 pass, so an absent partner has a 2 in 15 chance of returning on each
        // pass and is then put 0 to 6 minutes ahead. seen < now leaves alone those who are still
        // around.
        if (randomBetween(1, 15) > 13 && seen < now) seen = now.addSeconds(randomBetween(0, 6) * 60.0);
    }
}

void mainComposition::updateOnlineAfterOpening() {
    const DateTime now = platform::now();
    for (auto& [origin, seen] : CsGlobals::lastSeen) {
        if (origin == LongGone) continue;
        if (alwaysOnline(origin)) {
            seen = now;
            continue;
        }
        if (randomBetween(1, 2) == 1 && seen < now) {
            // The new time lies between the old one and now: range leaves out its upper bound, so
            // an absence of 90.5 minutes gives 0 to 89 whole minutes added.
            const auto elapsedMinutes = static_cast<int>(now.secondsSince(seen) / 60.0);
            seen = seen.addSeconds(platform::current().random->range(0, elapsedMinutes) * 60.0);
        }
    }
}

// ---- focus ----

void mainComposition::onFocus(bool hasFocus) {
    if (!hasFocus) return;
    // Back from the tray the story ran all along: nothing to catch up, nothing to start again.
    if (inBackground_) {
        leaveBackground();
        return;
    }
    DateTime::refreshTimeZone();
    startQuest();
    reloadDialogList();
    if (context) context->addMaximization();
    if (platform::Notifications* n = platform::current().notifications) n->cancelAll();
    Log::debug("OPEN AGAIN");
}

// ---- restart, end of game, information, developer jump ----

void mainComposition::stopVoicePlayer() {
    platform::Audio* audio = platform::current().audio;
    if (!audio) return;
    platform::VoicePlayer& voice = audio->voice();
    if (voice.isPlaying()) {
        voice.stop();
        voice.clear();
    }
}

void mainComposition::onClickResetProgress() {
    platform::alerts().show("Начать квест заново?", "Отменить это действие будет невозможно.",
                            {{"Заново", [this] { resetProgress(); }, true}, {"Отменить", {}}});
}

void mainComposition::resetProgress() {
    // Without context and events saveProgress does nothing, so no half-reset state is written
    // until both are built again. The globals are cleared after the tasks have been stopped, as
    // those tasks write to them.
    context.reset();
    events.reset();
    stopAllTasks();

    CsGlobals::resetCsGlobals();
    isNewAchievement = false;
    increaseColor = false;
    typingInfo.clear();
    typingStartedFrame_.clear();

    context = std::make_unique<core::gameContext>(canvas_);
    stopVoicePlayer();
    context->Load();
    context->init();
    context->resetAchivs();
    Log::debug("JSON loaded");

    appendNames();
    events = std::make_unique<core::eventQueue>(&canvas_);
    context->startGame(*events);
    startQuest();
    // The settings screen shows the fresh store, and the player is back at the dialog list.
    canvas_.screens.tell([](scene::ScreenListener& s) { s.settingsChanged(); });
    canvas_.screens.tell([](scene::ScreenListener& s) { s.settingsClosed(); });
    context->setReset();
}

void mainComposition::processEndGame() {
    CsGlobals::endGame = true;
    CsGlobals::endingReached = true;
    if (CsGlobals::currentDialog == EndGameDialog)
        canvas_.screens.tell([](scene::ScreenListener& s) { s.dialogChanged(EndGameDialog); });
}

bool mainComposition::fastModeOffered() { return CsGlobals::endingReached; }

// Returns whether the mode is now as asked. Switching on is refused until an ending has been
// reached. Switching off is not refused, but it does not move events already brought forward back
// to their times.
bool mainComposition::setFastMode(bool on) {
    if (on && !fastModeOffered()) return false;
    if (CsGlobals::fastMode == on) return true;
    CsGlobals::fastMode = on;
    if (on && events) events->bringForward(platform::now());
    progressChanged();
    return true;
}

void mainComposition::OpenInfoAboutGame() {
    std::string id;
    if (context) {
        const std::string session = context->getSession();
        // The player sees the first half of the session id in lower case: "AB12CD34" becomes
        // "ab12".
        id = session.substr(0, session.size() / 2);
        std::transform(id.begin(), id.end(), id.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    Log::debug("InfoButton clicked + sessionId = " + id);
    platform::alerts().show("Информация",
                            "Сюжет игры полностью выдуман, любые совпадения с реальными персонажами вам мерещатся. "
                            "\r\nВ прекрасном мире будущего вам присвоен идентификатор: " +
                                id,
                            {{"ОК", {}}});
}

void mainComposition::MoveToState() {
    CsGlobals::answer.clear();
    if (context && events) jumpState = context->moveToNextState(0, *events);
    GoForward();
}

void mainComposition::GoForward() {
    std::vector<core::eventState> kept;
    // Saved before the queue is destroyed and put into the new one ahead of startGame, so waiting
    // events survive the rebuild.
    if (events) kept = events->Queue();
    context.reset();
    events.reset();
    stopAllTasks();

    CsGlobals::GoForwardCsGlobals();
    // The value openDialog treats as the settings being in front.
    CsGlobals::currentDialog = -2;

    context = std::make_unique<core::gameContext>(canvas_);
    stopVoicePlayer();
    context->Load();
    // The jump goes between Load, after which the threads are there, and init. Null and 0 mean no
    // jump, and it is set to 0 afterwards so that a later GoForward does not repeat it.
    if (jumpState && *jumpState > 0) {
        Log::debug("jumpState = " + std::to_string(*jumpState));
        if (!context->Threads().empty()) {
            auto& first = context->Threads().front();
            first.setCurrentState(*jumpState);
            Log::debug("McurrentState = " +
                       (first.MCurrentState() ? std::to_string(*first.MCurrentState()) : std::string("null")));
        }
        jumpState = 0u;
    }
    context->init();
    appendNames();
    events = std::make_unique<core::eventQueue>(&canvas_);
    for (auto& ev : kept) events->addEventState(ev);
    context->startGame(*events);
    startQuest();
    canvas_.screens.tell([](scene::ScreenListener& s) { s.settingsChanged(); });
}

// ---- new-achievement indicator ----

void mainComposition::setStarNewAchievements() {
    // isNewAchievement acts as a latch: eventHandler calls this for each event it gets, and later
    // calls must not throw the running pulse back to 50.
    if (!isNewAchievements() || isNewAchievement) return;
    if (canvas_.screens.showsDialogList()) starOpacity = 50;
    isNewAchievement = true;
    increaseColor = true;
}

void mainComposition::resetStarNewAchievements() {
    if (!isNewAchievement && canvas_.screens.showsDialogList()) starOpacity = 0;
}

void mainComposition::setFlagNewAchievements(bool value) {
    isNewAchievement = value;
    // The context's mark goes too, or the next setStarNewAchievements would light the indicator
    // again.
    if (!value && context) context->resetNewAchive();
}

bool mainComposition::isNewAchievements() const { return context && context->isNewAchievements(); }

std::vector<std::pair<int32_t, const statistic::achievement*>> mainComposition::getAchievements() const {
    if (!context) return {};
    return context->getAchievements();
}

bool mainComposition::isLoadAchive() const { return context && context->isLoadAchive(); }

statistic::managerAchievements* mainComposition::getMA() { return context ? &context->getMA() : nullptr; }

void mainComposition::setFirstLoadAchive(bool value) {
    if (context) context->setFirstLoadAchive(value);
}

std::string mainComposition::gameSession() const { return context ? context->getSession() : std::string(); }

// ---- per frame ----

void mainComposition::frame(double delta) {
    typingFrame(delta);
    if (!isNewAchievement || !canvas_.screens.showsDialogList()) {
        // Time spent out of view is dropped, so the pulse does not jump when the list returns.
        pulseSteps_.reset();
        return;
    }
    // The indicator pulses between opacities 50 and 255, one step per 1/60 s. After a long stall
    // its phase does not matter: a few pulses' worth of steps is enough.
    const int steps = std::min(pulseSteps_.take(delta), 600);
    for (int i = 0; i < steps; ++i) {
        // From 50 the opacity climbs by 4 to 254 in 51 steps; the next would give 258, so that
        // step just turns the direction. Another 51 steps lead back to 50 and one more turns
        // again: 104 steps, about 1.7 seconds a pulse.
        if (increaseColor) {
            const double raised = starOpacity + 4;
            if (raised >= 255)
                increaseColor = false;
            else
                starOpacity = static_cast<double>(static_cast<int>(raised));
        } else {
            if (starOpacity <= 50)
                increaseColor = true;
            else
                starOpacity = static_cast<double>(static_cast<int>(starOpacity - 4));
        }
    }
}

// ---- screens ----

void mainComposition::reloadDialogList() {
    canvas_.screens.tell([](scene::ScreenListener& s) { s.listChanged(); });
}

void mainComposition::setHeaderStatus(const std::string& text) {
    canvas_.screens.tell([&](scene::ScreenListener& s) { s.statusChanged(text); });
}

}  // namespace parlevo::driver
