#pragma once
// Phone services that only record what was asked of them; the tests and the command-line player use
// them. Records are public members, in the order the calls came.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Resources.h"
#include "platform/Services.h"

namespace parlevo::platform {

class SimulatedNotifications final : public Notifications {
public:
    struct Sent {
        int id;
        std::string channelId;
        Notification notification;
        std::optional<DateTime> cancelledAt;  // the wall-clock time of the cancelAll that removed it
    };

    // The clock tells when a cancel happened, so that shownBy() can leave out what it prevented.
    explicit SimulatedNotifications(const Clock& clock) : clock_(clock) {}

    void registerChannel(const NotificationChannel& channel) override;
    int send(const Notification& notification, const std::string& channelId) override;
    void cancelAll() override;
    void showMessage(const MessageNotification& notification) override;
    void closeMessage(int32_t dialog) override;

    // The notifications the player would have seen by that time: fire time not later than `t`, and
    // not cancelled before their fire time. In the order they were sent.
    std::vector<Notification> shownBy(DateTime t) const;
    // Sent and neither cancelled nor shown yet at `t`.
    std::vector<Notification> pendingAt(DateTime t) const;

    std::optional<NotificationChannel> channel;  // the last one registered
    int registrations = 0;
    std::vector<Sent> sent;
    int cancelCount = 0;
    // Every message notification, in order, and each dialog's own one on screen now (the separate
    // ones are only in `messages`).
    std::vector<MessageNotification> messages;
    std::map<int32_t, MessageNotification> messagesShown;

private:
    const Clock& clock_;
    int nextId_ = 1;
};

class SimulatedAlerts final : public Alerts {
public:
    struct Alert {
        std::string title;
        std::string message;
        std::vector<AlertAction> actions;
        std::vector<std::string> labels() const;
    };

    void show(const std::string& title, const std::string& message, std::vector<AlertAction> actions) override;

    // The alert in front (the last one shown and still open), or null.
    const Alert* open() const { return open_.empty() ? nullptr : &open_.back(); }
    // Presses an action of the alert in front: closes it, then runs the action. Throws
    // std::logic_error when no alert is open or it has no action with that label.
    void press(std::string_view label);

    std::vector<Alert> shown;  // every alert, as shown

private:
    std::vector<Alert> open_;
};

// A voice player whose position moves only by advance(); lengths come from the resource store.
class SimulatedVoicePlayer final : public VoicePlayer {
public:
    explicit SimulatedVoicePlayer(const Resources& resources) : resources_(resources) {}

    void play(const std::string& clip) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void clear() override;
    const std::string& clip() const override { return clip_; }
    bool isPlaying() const override { return playing_; }
    double position() const override { return position_; }
    double length() const override { return length_; }

    // Moves the play position while playing; at the end of the clip it stops and goes back to 0.
    void advance(double seconds);

    std::vector<std::string> plays;  // the clip of every play()

private:
    const Resources& resources_;
    std::string clip_;
    double length_ = 0;
    double position_ = 0;
    bool playing_ = false;
};

class SimulatedAudio final : public Audio {
public:
    explicit SimulatedAudio(const Resources& resources) : player(resources) {}
    void playSound(const std::string& resource) override { sounds.push_back(resource); }
    VoicePlayer& voice() override { return player; }

    std::vector<std::string> sounds;  // every sound played once
    SimulatedVoicePlayer player;
};

class SimulatedVibration final : public Vibration {
public:
    void vibrate() override { ++count; }
    int count = 0;
};

class SimulatedBrowser final : public Browser {
public:
    void open(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

}  // namespace parlevo::platform
