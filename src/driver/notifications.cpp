// Background notifications: what a pause plans for the player, and the channel they arrive on.
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace parlevo::driver {
using platform::DateTime;
using platform::Log;

void mainComposition::onPause(bool paused) {
    if (!paused) return;
    // A pause from the tray first brings the dialog that was open back, as the window shows it.
    if (inBackground_) reopenDialog();
    pauseHandler();
}

// Quiets the running game first, then plans the notifications, hands them to the platform and
// saves last, so the save sees the stopped indicators and the new entries.
void mainComposition::pauseHandler() {
    // Only the running flags are cleared; timers and texts stay as they were.
    for (const auto& [origin, timer] : typingInfo.currentDialogue) typingInfo.typingDialogue[origin] = false;
    stopAllTasks();
    running_ = false;

    // The full-screen view goes; its event stays in flight, so the return shows it again.
    if (const auto it = CsGlobals::states.find(0); it != CsGlobals::states.end()) {
        const std::string& path = it->second.ImagePath;
        // The prefix is 11 characters long, so a path must name something after it to count.
        if (path.size() > 11 && path.starts_with("fullscreens"))
            canvas_.screens.tell([](scene::ScreenListener& s) { s.fullScreenInterrupted(); });
    }

    Log::debug("PAUSED");
    if (context) context->addMinimization();
    platform::Notifications* service = platform::current().notifications;
    if (service) service->cancelAll();

    int64_t undelivered = 0;
    for (const auto& [th, ev] : CsGlobals::states) undelivered += static_cast<int64_t>(ev.Messages.size());
    const int32_t delay = CsGlobals::GetDelay();
    // Read once, so that the entries of one pause count from the same instant.
    const DateTime now = platform::now();
    // The first case that holds wins: with 3 undelivered messages the text ends in 3 and fires
    // after MINUTE, whatever the delay. A delay of 0, or of THREEHOURS and more, falls through to
    // the open choice.
    if (undelivered > 0)
        planEntry("Новых сообщений: " + std::to_string(undelivered), now.addSeconds(MINUTE));
    else if (delay > 0 && delay < THREEHOURS)
        planEntry("У вас есть новое сообщение", now.addSeconds(delay));
    else if (CsGlobals::ChoiceExists())
        planEntry("Кто-то ждет вашего ответа", now.addSeconds(THREEHOURS));
    // Planned in addition to the entry above, so a pause adds one or two.
    planEntry("Вас давно не было в Parlevo, напомните друзьям о себе!", now.addSeconds(LONGNOTIFTIME));

    // Entries stay in the schedule even when nothing is sent: without a service, with push
    // switched off or after the end of the game.
    if (service && CsGlobals::pushNotification && !CsGlobals::endGame)
        for (const auto& entry : schedule)
            service->send({entry.Title, entry.Text, entry.SmallIcon, entry.LargeIcon, entry.FireTime},
                          std::string(ChannelId));

    saveProgress(ProgressName);
}

void mainComposition::planEntry(const std::string& text, DateTime fireTime) {
    schedule.push_back({std::string(NotificationTitle), text, std::string(SmallIcon), std::string(LargeIcon), fireTime});
    loggingNotifTime(text, fireTime);
}

void mainComposition::loggingNotifTime(const std::string& message, DateTime publishTime) {
    Log::debug("NOTIFICATION CREATE:" + message);
    Log::debug("CURRENT TIME: " + platform::now().toString());
    Log::debug("AND PUBLISH TIME: " + publishTime.toString());
}

// The channel carries the same ChannelId that pauseHandler passes with each notification.
void mainComposition::RegisterForNotif() {
    if (platform::Notifications* service = platform::current().notifications)
        service->registerChannel({std::string(ChannelId), "Default Channel", "For Generic notifications", 3});
}

void mainComposition::scheduleInit() { RegisterForNotif(); }

}  // namespace parlevo::driver
