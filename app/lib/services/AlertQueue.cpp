/*
 * Keeps alerts in order of arrival. The getters read the front of the queue, so show() signals
 * only when it fills an empty one, while press() and dismiss() signal after each removal, which
 * brings up the next alert.
 */
#include "services/AlertQueue.h"

#include <exception>
#include <functional>
#include <utility>

#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;

void AlertQueue::show(const std::string& title, const std::string& message, std::vector<platform::AlertAction> actions) {
    if (actions.empty()) actions.push_back({"ОК", {}});
    queue_.push_back({title, message, std::move(actions)});
    if (queue_.size() == 1) emit changed();
}

QString AlertQueue::title() const { return queue_.empty() ? QString() : QString::fromStdString(queue_.front().title); }

QString AlertQueue::message() const {
    return queue_.empty() ? QString() : QString::fromStdString(queue_.front().message);
}

QStringList AlertQueue::labels() const {
    QStringList out;
    if (!queue_.empty())
        for (const auto& a : queue_.front().actions) out << QString::fromStdString(a.label);
    return out;
}

// In the same order as labels(), so one index serves both lists and press().
QVariantList AlertQueue::destructive() const {
    QVariantList out;
    if (!queue_.empty())
        for (const auto& a : queue_.front().actions) out << a.destructive;
    return out;
}

void AlertQueue::press(int index) {
    if (queue_.empty()) {
        Log::warning("An alert button was pressed with no alert open");
        return;
    }
    const auto& actions = queue_.front().actions;
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= actions.size()) {
        Log::warning("The alert \"" + queue_.front().title + "\" has no button " + std::to_string(index));
        return;
    }
    // Closed first: the action may show another alert.
    const std::function<void()> action = actions[static_cast<size_t>(index)].action;
    // The action was copied out above because this destroys the alert and leaves the actions
    // reference dangling.
    queue_.pop_front();
    emit changed();
    // An action without a function, like the added ОК, only closes the alert.
    if (!action) return;
    // Called from QML: an exception must not unwind into the engine.
    try {
        action();
    } catch (const std::exception& e) {
        Log::error(std::string("An alert's action failed: ") + e.what());
    }
}

void AlertQueue::dismiss() {
    if (queue_.empty()) return;
    queue_.pop_front();
    emit changed();
}

}  // namespace parlevo::app
