#pragma once
// The services of the phone as the game uses them: local notifications, alert dialogs, sound,
// vibration and the browser. The app implements them natively; Simulated.h records them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace parlevo::platform {

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3;  // 0 to 4; 3 is the default importance
};

struct Notification {
    std::string title;
    std::string text;
    std::string smallIcon;  // icon names of the application package
    std::string largeIcon;
    DateTime fireTime;      // when it is shown; a moment in the past shows it at once
};

// What one dialog's notification shows while the game plays on out of sight: shown at once, one per
// dialog, each new one taking the place of the dialog's previous one.
struct MessageNotification {
    int32_t dialog = 0;
    std::string summary;  // the partner's name
    std::string body;     // the latest line, as the dialog list previews it
    std::string image;    // a picture file (the partner's avatar); empty: none
    // The answers the dialog offers, top to bottom as the conversation shows them; empty: none.
    std::vector<std::string> answers;
    // The service makes no sound of its own: the game plays its message sound as the settings say.
    bool silent = true;
    // A notification of its own that the dialog's later lines do not replace (a refused answer's
    // reason, which the question asked again would otherwise cover at once).
    bool separate = false;
    bool operator==(const MessageNotification&) const = default;
};

// Local notifications shown by the system, also while the game is suspended.
class Notifications {
public:
    virtual ~Notifications() = default;
    virtual void registerChannel(const NotificationChannel& channel) = 0;
    // Schedules a notification on a registered channel; returns its identifier.
    virtual int send(const Notification& notification, const std::string& channelId) = 0;
    // Cancels every notification of the game, shown or still planned, message notifications too.
    virtual void cancelAll() = 0;
    // Shows or updates a dialog's notification (a separate one is shown besides it). A service that
    // has none ignores it.
    virtual void showMessage(const MessageNotification& notification) { (void)notification; }
    // Closes the dialog's notification, if one is shown.
    virtual void closeMessage(int32_t dialog) { (void)dialog; }

    // What the player did on a message notification, reported by the service: clicked it (or its
    // "Открыть"), or picked one of the answers it carries.
    std::function<void(int32_t dialog)> onOpen;
    std::function<void(int32_t dialog, const std::string& answer)> onAnswer;
};

struct AlertAction {
    std::string label;
    std::function<void()> action;  // may be empty: the action only closes the alert
    bool destructive = false;      // it throws something away for good: drawn apart from a cancel
};

// Native alert dialogs. Pressing an action closes the alert, then runs the action.
class Alerts {
public:
    virtual ~Alerts() = default;
    virtual void show(const std::string& title, const std::string& message, std::vector<AlertAction> actions) = 0;
};

// The shared voice-message player. Clips are resource names ("voice\\anna1").
class VoicePlayer {
public:
    virtual ~VoicePlayer() = default;
    // Takes the clip and plays it from the start.
    virtual void play(const std::string& clip) = 0;
    // Keeps the position; resume() goes on from there.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Stops and goes back to the start; keeps the clip.
    virtual void stop() = 0;
    // Stops and lets go of the clip.
    virtual void clear() = 0;
    // The clip held; empty when none.
    virtual const std::string& clip() const = 0;
    virtual bool isPlaying() const = 0;
    // Seconds from the start of the clip. A clip that played to its end is back at 0, not playing.
    virtual double position() const = 0;
    // Seconds; 0 without a clip or when its length is unknown.
    virtual double length() const = 0;
};

class Audio {
public:
    virtual ~Audio() = default;
    // Plays a sound once (the message arrival sound), over whatever else plays.
    virtual void playSound(const std::string& resource) = 0;
    virtual VoicePlayer& voice() = 0;
};

class Vibration {
public:
    virtual ~Vibration() = default;
    virtual void vibrate() = 0;
};

class Browser {
public:
    virtual ~Browser() = default;
    virtual void open(const std::string& url) = 0;
};

}  // namespace parlevo::platform
