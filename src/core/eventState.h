#pragma once
// One timed delivery: the content of a reached state, or a single message, with the time from which
// it may be delivered and a typing delay for every line.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Json.h"

namespace parlevo::core {

class AState;

class IEvent {
public:
    virtual ~IEvent();
    // True when the event offers answers, so the thread waits for the player after it.
    virtual bool isPause() const = 0;
    virtual platform::DateTime getTime() const = 0;
};

class eventState final : public IEvent {
public:
    // Dialog identifier the content goes to.
    int32_t Origin = 0;
    // The lines still to deliver, in order.
    std::vector<std::string> Messages;
    // Answer text to successor state. Never null; copies of an event share one map.
    std::shared_ptr<std::map<std::string, int32_t>> Choices;
    // Earliest delivery time.
    platform::DateTime PublishTime;
    // The state's waiting time, seconds.
    int32_t TimeForAnswer = 0;
    // Thread identifier.
    int32_t Th = 0;
    // Typing delay of each line, seconds; element i belongs to line i.
    std::vector<float> DelayForTyping;
    // Picture path with its kind suffix, or "".
    std::string ImagePath;
    // Delivered at once, with dates taken from the lines.
    bool FlagFast = false;
    // Delivering this event ends the game.
    bool EndGame = false;

    static constexpr std::string_view JsonTypeName = "core.eventState";

    template <class V>
    void fields(V& v) {
        v("Origin", Origin);
        v("Messages", Messages);
        v("Choices", *Choices);
        v("PublishTime", PublishTime);
        v("TimeForAnswer", TimeForAnswer);
        v("Th", Th);
        v("DelayForTyping", DelayForTyping);
        v("ImagePath", ImagePath);
        v("FlagFast", FlagFast);
        v("EndGame", EndGame);
    }

    // Every field at its zero value; the progress reader fills them.
    eventState();
    // One line, published now, typed at seven characters per second.
    eventState(std::string message, int32_t th, int32_t origin);
    // The content of a reached state; `time` is the thread's time base.
    eventState(const AState& state, int32_t thread, platform::DateTime time);
    // Copies the lists; the answer map stays shared with the source. No moves: a moved-from
    // event would lose its map.
    eventState(const eventState&) = default;
    eventState& operator=(const eventState&) = default;
    ~eventState() override = default;

    // In the fast mode a wait state's pause, however long, takes this many seconds.
    static constexpr int32_t FastPause = 1;
    // The event stems from a wait state whose pause the fast mode shortens: a waiting time above
    // FastPause that is not a full-screen picture's viewing time.
    bool isLongWait() const;

    // Typing delay of one line at the player's typing speed, seconds.
    static float delay(std::string_view str);
    // Typing time of all lines, plus 2 seconds for a picture sent as a message.
    double summationDelay() const;
    // Drops the first line and its typing delay; nothing when there are no lines.
    void removeMessage();
    void removeImagePath();
    // Empties the shared answer map, so every copy sees it empty.
    void clearChoices();
    bool isPause() const override;
    platform::DateTime getTime() const override;
};

}  // namespace parlevo::core
