/*
 * Keeps notifications, alerts and voice playback as plain state in memory. A notification's fate
 * is worked out on request, from its fire and cancel times against a time the caller passes in.
 * Alerts stack up until press() takes the front one, and playback progresses as advance() feeds it
 * seconds.
 */
#include "platform/Simulated.h"

#include <algorithm>
#include <stdexcept>

namespace parlevo::platform {

// ---------------------------------------------------------------------------------------------
// Notifications

void SimulatedNotifications::registerChannel(const NotificationChannel& c) {
    channel = c;
    ++registrations;
}

int SimulatedNotifications::send(const Notification& notification, const std::string& channelId) {
    const int id = nextId_++;
    sent.push_back(Sent{id, channelId, notification, std::nullopt});
    return id;
}

void SimulatedNotifications::showMessage(const MessageNotification& notification) {
    messages.push_back(notification);
    if (!notification.separate) messagesShown[notification.dialog] = notification;
}

void SimulatedNotifications::closeMessage(int32_t dialog) { messagesShown.erase(dialog); }

void SimulatedNotifications::cancelAll() {
    ++cancelCount;
    messagesShown.clear();
    const DateTime at = clock_.now();
    // Entries stay in the list and keep their first cancel time, so a later cancelAll() cannot
    // change what shownBy() reports for them.
    for (auto& s : sent)
        if (!s.cancelledAt) s.cancelledAt = at;
}

std::vector<Notification> SimulatedNotifications::shownBy(DateTime t) const {
    std::vector<Notification> out;
    for (const auto& s : sent) {
        const DateTime fire = s.notification.fireTime;
        // Fired at 10:00 and cancelled at 11:00 counts as shown; cancelled at 9:00 does not. Equal
        // times count as shown.
        if (fire <= t && (!s.cancelledAt || fire <= *s.cancelledAt)) out.push_back(s.notification);
    }
    return out;
}

std::vector<Notification> SimulatedNotifications::pendingAt(DateTime t) const {
    std::vector<Notification> out;
    for (const auto& s : sent)
        if (s.notification.fireTime > t && !s.cancelledAt) out.push_back(s.notification);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Alerts

std::vector<std::string> SimulatedAlerts::Alert::labels() const {
    std::vector<std::string> out;
    for (const auto& a : actions) out.push_back(a.label);
    return out;
}

void SimulatedAlerts::show(const std::string& title, const std::string& message, std::vector<AlertAction> actions) {
    Alert a{title, message, std::move(actions)};
    // Copied before the move below, which empties `a`; press() later removes only the open copy.
    shown.push_back(a);
    open_.push_back(std::move(a));
}

void SimulatedAlerts::press(std::string_view label) {
    if (open_.empty()) throw std::logic_error("no alert is open to press \"" + std::string(label) + "\"");
    const auto& actions = open_.back().actions;
    const auto it = std::find_if(actions.begin(), actions.end(), [&](const AlertAction& a) { return a.label == label; });
    if (it == actions.end())
        throw std::logic_error("the alert \"" + open_.back().title + "\" has no action \"" + std::string(label) + "\"");
    // Closed first: the action may show another alert.
    const std::function<void()> action = it->action;
    // Destroys the alert that `it` points into, hence the copy of the action above.
    open_.pop_back();
    if (action) action();
}

// ---------------------------------------------------------------------------------------------
// Voice player

void SimulatedVoicePlayer::play(const std::string& clip) {
    plays.push_back(clip);
    // Replaying the held clip reuses its length; after clear() the name differs again and the
    // length is looked up anew.
    if (clip != clip_) {
        clip_ = clip;
        length_ = resources_.clipLength(clip);
    }
    position_ = 0;
    playing_ = !clip_.empty();
}

void SimulatedVoicePlayer::pause() { playing_ = false; }

// After stop() this plays from 0, as the clip is still held; after clear() it does nothing.
void SimulatedVoicePlayer::resume() { playing_ = !clip_.empty(); }

void SimulatedVoicePlayer::stop() {
    playing_ = false;
    position_ = 0;
}

void SimulatedVoicePlayer::clear() {
    stop();
    clip_.clear();
    length_ = 0;
}

void SimulatedVoicePlayer::advance(double seconds) {
    if (!playing_) return;
    position_ += seconds;
    // With a length of 3, two advances of 2 reach 4 and rewind to 0. A length of 0 ends at the
    // first advance.
    if (position_ >= length_) stop();
}

}  // namespace parlevo::platform
