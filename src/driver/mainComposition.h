#pragma once
// The game driver: loads the story and the saved progress, runs the queue task that applies the
// player's answers and releases due events, delivers messages with their typing pauses, animates
// the typing lines, plans the notifications of a pause, and carries out restart, end of game,
// the information popup and the developer jump.
//
// One class, implementation split by concern: mainComposition.cpp (start-up, repeating tasks,
// whole-session operations, per-frame work), delivery.cpp, typing.cpp, notifications.cpp.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/annotation.h"
#include "core/eventQueue.h"
#include "core/eventState.h"
#include "core/gameContext.h"
#include "driver/ScheduleEntry.h"
#include "driver/StoredMessage.h"
#include "driver/TypingInfo.h"
#include "platform/Changed.h"
#include "platform/DateTime.h"
#include "platform/FrameSteps.h"
#include "platform/Services.h"
#include "scene/Canvas.h"
#include "core/StoryNames.h"

namespace parlevo::persistence {
class progressSaving;
}
namespace parlevo::platform {
class Task;
}

namespace parlevo::driver {

// The marker on the bottom panel of the settings, conversation and achievements screens.
struct PanelMarker {
    struct Rgb {
        uint8_t r = 255, g = 255, b = 255;
        bool operator==(const Rgb&) const = default;
    };
    bool shown = false;
    std::string sprite;  // "icons/goldCircle", "icons/whiteCircle" or "icons/redCircle"
    std::string text;    // the unread sum, "..." above 99, or "!"
    Rgb color;
    bool operator==(const PanelMarker&) const = default;
};

// A fast-event line split at its date annotation: "text[days;HH:mm]" or "text[days]".
using AnnotatedLine = core::AnnotatedLine;

class mainComposition final : public scene::DriverServices {
public:
    static constexpr int32_t MINUTE = 60;
    static constexpr int32_t THREEHOURS = 10800;
    static constexpr int32_t LONGNOTIFTIME = 86400;
    // The language part of the story resource names and of the achievement table.
    static constexpr std::string_view lang = "Russian";
    static constexpr std::string_view ProgressName = "Progress";
    static constexpr std::string_view ChannelId = "default_channel";
    static constexpr std::string_view NotificationTitle = "Parlevo";
    static constexpr std::string_view SmallIcon = "app_icon_small";
    static constexpr std::string_view LargeIcon = "app_icon_large";
    static constexpr int32_t GroupChat = core::story::GroupChat;
    static constexpr int32_t EndGameDialog = 15;

    // The clip played when a message arrives.
    static constexpr std::string_view MessageSound = driver::MessageSound;

    // Registers itself on the canvas as its driver and, when a frame loop is installed, its
    // per-frame work on that loop. Nothing is loaded until start().
    explicit mainComposition(scene::Canvas& canvas);
    ~mainComposition() override;
    mainComposition(const mainComposition&) = delete;
    mainComposition& operator=(const mainComposition&) = delete;

    // ---- lifecycle (mainComposition.cpp, notifications.cpp) ----
    // The start-up sequence: story, progress, first navigation pass, and on a phone startQuest.
    // Throws core::StoryError for a story that cannot be played.
    void start();
    // Per-frame work: typing steps, then the pulse of the new-achievement indicator (one step per
    // 1/60 s of delta). The constructor puts it on the installed frame loop, so a program with a
    // loop does not call it itself.
    void frame(double delta);
    // Some typing indicator runs, so the coming frames matter.
    bool frameBusy() const;
    // Regaining focus runs startQuest and cancels the planned notifications; losing it does nothing.
    void onFocus(bool hasFocus);
    // Pausing stops every task, saves the progress and plans notifications; resuming does nothing.
    void onPause(bool paused);

    // ---- the tray (background.cpp) ----
    // The window went to the tray: the story plays on as if the window were open on no dialog, and
    // each dialog's news is its notification. Focus comes back through onFocus, which opens the
    // dialog that was open (or the one whose notification was clicked) and starts nothing again.
    void onBackground();
    bool inBackground() const { return inBackground_; }
    // The program ends: every task stops and the progress is saved; nothing is planned.
    void onQuit();
    // A click on a dialog's notification: that dialog is open when the window is back.
    void openFromNotification(int32_t dialog);
    // An answer picked on a dialog's notification goes in as a tap on it would and is saved at
    // once; false (and the notification shown again as the dialog stands) when the dialog no
    // longer offers it.
    bool answerFromNotification(int32_t dialog, const std::string& answer);
    // Told of every answer a notification gave (the dialog, the text, the state it leads to), as
    // a front end tells of a tap.
    std::function<void(int32_t dialog, const std::string& answer, int32_t state)> answeredFromNotification;
    // The notification of a dialog as the store has it: the partner's name (with the sender in
    // the group chat), the latest line as the list previews it, the avatar, the offered answers.
    static platform::MessageNotification messageNotification(int32_t dialog);
    // A stored line as a notification says it: "Фотография", "Голосовое сообщение", a news card's
    // title, a link, the text without the group's name tag (the sender goes to `sender`).
    static std::string notificationBody(const std::string& stored, bool groupChat, std::string* sender = nullptr);

    // Rebuilds the running session from the store and (re)starts the queue and online tasks.
    void startQuest();
    // Writes the progress file; a failed write is logged and play goes on.
    void saveProgress(std::string_view path);
    // While play goes on the progress is saved after each answer and each finished delivery, at
    // most once per SaveGapSeconds, so what was answered more than SavedWithinSeconds ago survives
    // a crash. The queue task's steps (every 0.2 s) carry out a save that had to wait.
    static constexpr double SaveGapSeconds = 3;
    static constexpr double SavedWithinSeconds = 3.5;
    void progressChanged();
    void loadProgress(std::string_view path);
    // Asks for confirmation ("Заново" / "Отменить") before resetProgress.
    void onClickResetProgress() override;
    // Restarts the story from the beginning; the progress file is rewritten at the next pause.
    void resetProgress();
    // The end of the game was delivered; from now on every play-through is offered the fast mode.
    void processEndGame();
    // The settings offer the fast mode once some play-through has reached an ending.
    static bool fastModeOffered();
    // The settings switch of the fast mode. Switching it on is refused while it is not offered:
    // false, and nothing changes. Switched on, the events already queued are brought forward
    // (eventQueue::bringForward); switched off, the pauses the navigation creates from then on are
    // whole again. The change is saved like any progress.
    bool setFastMode(bool on) override;
    void OpenInfoAboutGame() override;
    // The developer jump: thread 0 moves to a next state.
    void MoveToState() override;
    void GoForward();

    // The new-achievement indicator in the dialog list.
    void setStarNewAchievements();
    void resetStarNewAchievements() override;
    void setFlagNewAchievements(bool value) override;

    // Forwarders to the play statistics; false, nothing or empty while there is no context.
    bool isNewAchievements() const override;
    std::vector<std::pair<int32_t, const statistic::achievement*>> getAchievements() const override;
    bool isLoadAchive() const override;
    statistic::managerAchievements* getMA() override;
    void setFirstLoadAchive(bool value);

    // The story engine and the queue; null during a restart or jump, and before start().
    core::gameContext* Context() { return context.get(); }
    core::eventQueue* EventQueue() { return events.get(); }

    // ---- repeating-task steps (mainComposition.cpp) ----
    // One step of the queue task: pending answers, then at most one due event.
    void checkQueueStep();
    // When the queue task next has work: now with answers pending or a fast event first in line,
    // the publish time of the next event, none while nothing is queued or its thread is busy.
    std::optional<platform::DateTime> queueWorkHint() const;
    // One pass of the online task.
    void updateOnlineStep();
    // Moves last-seen times forward after an absence.
    void updateOnlineAfterOpening();

    // ---- delivery (delivery.cpp) ----
    void eventHandler(const core::eventState& ev);
    void fastEventHandler(const core::eventState& ev);
    void InstantMessage(const std::string& message, platform::DateTime publishTime, int32_t origin, int32_t th,
                        bool isEffects);
    void AddMessage(int32_t origin, const std::string& message, platform::DateTime publishTime);
    void CreateMessage(int32_t origin, const std::string& message, int32_t messageId);
    static platform::DateTime GenerateLastSeen(int32_t origin, platform::DateTime publishTime);
    static std::string GenerateMessagePrefix(const std::string& message);
    void checkChoice(const core::eventState& ev);
    // The player picks an offered answer: stored as their message, recorded for the thread that
    // asked, the dialog moved to the top; the send sound as the settings say. Returns the state the
    // answer leads to; nothing, and nothing changes, when the dialog does not offer that answer.
    static std::optional<int32_t> storeAnswer(int32_t dialog, const std::string& answer);
    static bool isFullScreen(const core::eventState& ev);
    // The picture resource of a full-screen path and whether it grows while fading in.
    static std::pair<std::string, bool> fullScreenResource(std::string_view path);
    // Writes a fast event at once, with dates from its lines.
    void proccesingDialogue(const core::eventState& ev);
    void proccesingFullScreen(const core::eventState& ev);
    // Splits "text[days;HH:mm]"; throws std::invalid_argument when the annotation is malformed.
    static AnnotatedLine splitAnnotation(std::string_view message);
    // The stored time of an annotated line, relative to `now`.
    static platform::DateTime annotatedTime(const AnnotatedLine& line, platform::DateTime now);
    // Refreshes panelMarker, which the settings, conversation and achievements screens show.
    void setUnreadMessages() override;
    // The panel marker for the store's unread counts and the new-achievement flag.
    static PanelMarker computeMarker(bool newAchievements);

    // ---- typing (typing.cpp) ----
    // True while the dialog's indicator runs; `text` gets its typing text ("" when none).
    bool isTyping(int32_t origin, std::string& text) const override;
    std::vector<std::string> answerOrder(int32_t thread, const std::map<std::string, int32_t>& offered) const override;
    // One typing step of the open dialog (header status line) / of a row in the dialog list.
    void typingMessage(int32_t origin);
    void typingMessageInLoadList(int32_t origin);
    // The per-frame part of the indicators.
    void typingFrame(double delta);
    // The next text of the typing animation.
    static std::string nextTypingText(std::string_view current);

    // ---- notifications (notifications.cpp) ----
    void RegisterForNotif();
    void scheduleInit();
    static void loggingNotifTime(const std::string& message, platform::DateTime publishTime);

    // scene::DriverServices
    void registerNotificationChannel() override { RegisterForNotif(); }
    std::string gameSession() const override;

    // ---- fields ----
    // Target of the developer jump; 0 means no jump.
    std::optional<uint32_t> jumpState = 0u;
    bool checknow = true;
    bool upOnline = true;
    bool isNewAchievement = false;
    bool increaseColor = false;
    bool isAutoSaving = true;
    TypingInfo typingInfo;
    // The notifications planned at the last pause.
    std::vector<ScheduleEntry> schedule;
    // What the panel markers show, as last refreshed.
    platform::Watched<PanelMarker> panelMarker;
    // Opacity (0..255) of the new-achievement indicator in the dialog list.
    platform::Watched<double> starOpacity{0.0};
    // Start-up runs startQuest itself, as on a phone; the desktop app clears it and lets the first
    // focus do it.
    bool isMobilePlatform = true;

private:
    platform::Task checkQueue();
    platform::Task updateOnline();
    platform::Task proccesingDialogueCoroutine(core::eventState ev);
    platform::Task processingGroupDialogueCoroutine(core::eventState ev);
    platform::Task processingImageCoroutine(core::eventState ev);

    void stopAllTasks();
    void startTask(platform::Task task);
    // A new context with the story loaded.
    void buildContext();
    void stopVoicePlayer();
    void reloadDialogList();
    void setHeaderStatus(const std::string& text);
    void appendNames();
    void resetTyping(int32_t origin);
    void startTyping(int32_t origin, const std::string& text);
    void stopTyping(int32_t origin, const std::string& text);
    // Removes the first message of the thread's in-flight copy, refreshes markers and list.
    void afterStored(int32_t th);
    void finishDelivery(const core::eventState& ev);
    void startQuestBody();
    // Delivers at once what the notifications shown during the pause announced.
    void catchUp();
    void pauseHandler();
    void planEntry(const std::string& text, platform::DateTime fireTime);
    // Saves when a change waits and the last save is SaveGapSeconds old.
    void saveIfDue();
    void leaveBackground();
    // Out of the tray: the dialog open before (or clicked since) is open again.
    void reopenDialog();
    // The conversation screen shows that dialog.
    void openDialog(int32_t dialog);
    // Shows the dialog's notification while the game is in the tray; a refused answer's reason in
    // one of its own.
    void notifyDialog(int32_t origin, bool refusal = false);
    // The line is the reason a lock record gives for refusing an answer.
    bool isRefusal(const std::string& line) const;
    void hearNotifications();
    void stopHearingNotifications();
    // When the waiting change may be saved; none when nothing waits.
    std::optional<platform::DateTime> saveDueAt() const;

    scene::Canvas& canvas_;
    int frameCallback_ = 0;
    // Set while the frame loop runs the per-frame work. The loop resumes tasks before it, so an
    // indicator a task starts in a frame is stepped from the next frame on.
    bool inLoopFrame_ = false;
    std::map<int32_t, uint64_t> typingStartedFrame_;
    platform::FrameSteps pulseSteps_;
    std::unique_ptr<core::gameContext> context;
    std::unique_ptr<core::eventQueue> events;
    std::unique_ptr<persistence::progressSaving> progressSaving;
    // A change since the last save, and when that save was made (wall clock).
    bool saveWaiting_ = false;
    std::optional<platform::DateTime> lastSave_;
    // The repeating tasks run (from startQuest to the next pause or quit).
    bool running_ = false;
    // In the tray, and the dialog the return opens (-1: none).
    bool inBackground_ = false;
    int32_t backgroundDialog_ = -1;
};

}  // namespace parlevo::driver
