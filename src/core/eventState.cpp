#include "core/eventState.h"

#include <algorithm>

#include "core/AState.h"
#include "core/Pace.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "core/StoryNames.h"

namespace parlevo::core {

IEvent::~IEvent() = default;

namespace {

// The pause of a state reached with this time base; in the fast mode a wait state's pause, an
// "until" one too, takes one second.
int32_t waitingTime(const AState& state, platform::DateTime time) {
    const int32_t wait = state.waitFrom(time);
    if (pace().fastMode && dynamic_cast<const stateWait*>(&state) && wait > eventState::FastPause)
        return eventState::FastPause;
    return wait;
}

}  // namespace

eventState::eventState() : Choices(std::make_shared<std::map<std::string, int32_t>>()) {}

eventState::eventState(std::string message, int32_t th, int32_t origin)
    : Origin(origin),
      Choices(std::make_shared<std::map<std::string, int32_t>>()),
      PublishTime(platform::now()),
      Th(th) {
    // Single messages are typed at a fixed seven characters per second.
    DelayForTyping.push_back(static_cast<float>(static_cast<double>(platform::text::length(message)) / 7.0));
    Messages.push_back(std::move(message));
}

eventState::eventState(const AState& state, int32_t thread, platform::DateTime time)
    : Origin(state.origin()),
      Messages(state.buildMessages()),
      Choices(std::make_shared<std::map<std::string, int32_t>>(state.buildChoices())),
      TimeForAnswer(waitingTime(state, time)),
      Th(thread),
      ImagePath(state.buildImagePath()),
      EndGame(state.isEndGame()) {
    // The history states are replayed at once, dated from their own lines.
    const StateId id = state.getID();
    FlagFast = std::ranges::find(story::HistoryStates, id) != story::HistoryStates.end();
    DelayForTyping.reserve(Messages.size());
    for (const auto& line : Messages) DelayForTyping.push_back(delay(line));
    PublishTime = time.addSeconds(TimeForAnswer >= 1 ? static_cast<double>(TimeForAnswer) : 1.0);
}

bool eventState::isLongWait() const {
    return TimeForAnswer > FastPause && !platform::text::contains(ImagePath, "fullscreen");
}

float eventState::delay(std::string_view str) {
    const float a = std::clamp(pace().typingSpeed.get(), 0.25f, 0.7f);
    const float k = a * a + 0.5f * a + 0.5f;
    return static_cast<float>(platform::text::length(str)) / (12.0f * k);
}

double eventState::summationDelay() const {
    double sum = 0.0;
    for (const float d : DelayForTyping) sum += static_cast<double>(d);
    // A picture sent as a message takes two seconds more; a full-screen picture nothing.
    if (!ImagePath.empty() && !platform::text::contains(ImagePath, "fullscreens")) sum += 2.0;
    return sum;
}

void eventState::removeMessage() {
    if (Messages.empty()) return;
    Messages.erase(Messages.begin());
    if (!DelayForTyping.empty()) DelayForTyping.erase(DelayForTyping.begin());
}

void eventState::removeImagePath() { ImagePath.clear(); }

void eventState::clearChoices() { Choices->clear(); }

bool eventState::isPause() const { return !Choices->empty(); }

platform::DateTime eventState::getTime() const { return PublishTime; }

}  // namespace parlevo::core
