// Typing indicators: the animated "печатает" lines in the conversation header and the dialog list.
#include <array>
#include <utility>
#include <vector>

#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "platform/Platform.h"
#include "platform/Scheduler.h"

namespace parlevo::driver {
namespace {

// Seconds between two steps of the animation.
constexpr float StepSeconds = 0.3f;

// Each line cycles through four frames that differ only in their last three characters.
constexpr std::array<std::string_view, 3> Speakers = {"печатает", "DEVO печатает", "VaruR0e печатает"};
// Each pair holds the ending on show and the one that follows it. Spaces pad every ending to three
// characters, which the length check in nextTypingText relies on.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> Frames = {{
    {"...", "   "},
    {"   ", ".  "},
    {".  ", ".. "},
    {".. ", "..."},
}};

}  // namespace

// Finds the speaker whose name plus a three-character ending makes up the whole text, then swaps
// the ending: "DEVO печатает.. " becomes "DEVO печатает...". An empty text, a bare "печатает" or
// any other status matches no frame and starts the cycle at "печатает...".
std::string mainComposition::nextTypingText(std::string_view current) {
    for (const auto speaker : Speakers) {
        if (current.size() != speaker.size() + 3 || !current.starts_with(speaker)) continue;
        const std::string_view tail = current.substr(speaker.size());
        for (const auto& [from, to] : Frames)
            if (tail == from) return std::string(speaker) + std::string(to);
    }
    return "печатает...";
}

// The text is filled in even when the result is false, and is empty for an unknown dialog. Lookups
// use find, so asking adds no entries.
bool mainComposition::isTyping(int32_t origin, std::string& text) const {
    const auto state = typingInfo.typingState.find(origin);
    text = state == typingInfo.typingState.end() ? std::string() : state->second;
    const auto flag = typingInfo.typingDialogue.find(origin);
    return flag != typingInfo.typingDialogue.end() && flag->second;
}

// Steps on from the text the header shows, not from the stored state; with no status shown the
// cycle starts over. The result is stored as well, so the dialog list can continue from it.
void mainComposition::typingMessage(int32_t origin) {
    const std::string* status = canvas_.screens.shownStatus();
    const std::string shown = status ? *status : std::string();
    const std::string next = nextTypingText(shown);
    setHeaderStatus(next);
    typingInfo.typingState[origin] = next;
    typingInfo.currentDialogue[origin] = StepSeconds;
}

// Takes the stored text as the current frame, since the header belongs to another dialog, and
// passes the next one to the screens as the preview.
void mainComposition::typingMessageInLoadList(int32_t origin) {
    const auto state = typingInfo.typingState.find(origin);
    const std::string next = nextTypingText(state == typingInfo.typingState.end() ? std::string_view() : state->second);
    canvas_.screens.tell([&](scene::ScreenListener& s) { s.previewChanged(origin, next); });
    typingInfo.typingState[origin] = next;
    typingInfo.currentDialogue[origin] = StepSeconds;
}

// Counts down every timer, then steps the running dialogs whose timer has run out. With frames of
// 0.2 s a timer set to 0.3 goes to 0.1 and then -0.1, so the second frame steps. The keys are
// copied first, because a step writes to the map and calls listeners.
void mainComposition::typingFrame(double delta) {
    std::vector<int32_t> origins;
    for (const auto& [origin, timer] : typingInfo.currentDialogue) origins.push_back(origin);
    for (const int32_t origin : origins) typingInfo.currentDialogue[origin] -= static_cast<float>(delta);

    // Outside a loop frame this is null, which switches off the same-frame check below.
    const platform::FrameLoop* loop = inLoopFrame_ ? platform::current().frameLoop : nullptr;
    origins.clear();
    for (const auto& [origin, timer] : typingInfo.currentDialogue) origins.push_back(origin);
    for (const int32_t origin : origins) {
        const auto flag = typingInfo.typingDialogue.find(origin);
        if (flag == typingInfo.typingDialogue.end() || !flag->second) continue;
        if (typingInfo.currentDialogue[origin] > 0) continue;
        // startTyping sets the timer to 0, so without this check a dialog started in this frame
        // would step at once and its first text would be replaced.
        if (const auto started = typingStartedFrame_.find(origin);
            loop && started != typingStartedFrame_.end() && started->second == loop->frames())
            continue;
        if (origin == CsGlobals::currentDialog)
            typingMessage(origin);
        else
            typingMessageInLoadList(origin);
    }
}

// Stopped dialogs keep an entry with false, so the values have to be looked at, not just whether
// the map is empty.
bool mainComposition::frameBusy() const {
    for (const auto& [origin, typing] : typingInfo.typingDialogue)
        if (typing) return true;
    return false;
}

void mainComposition::resetTyping(int32_t origin) {
    typingInfo.currentDialogue[origin] = 0.0f;
    typingInfo.typingDialogue[origin] = false;
    typingInfo.typingState[origin] = "печатает";
}

// An empty text leaves the indicator off. The timer at 0 makes the first step due as soon as
// typingFrame no longer sees the starting frame.
void mainComposition::startTyping(int32_t origin, const std::string& text) {
    typingInfo.currentDialogue[origin] = 0.0f;
    typingInfo.typingDialogue[origin] = !text.empty();
    typingInfo.typingState[origin] = text;
    if (const platform::FrameLoop* loop = platform::current().frameLoop) typingStartedFrame_[origin] = loop->frames();
}

// The text stays behind as the dialog's status, which isTyping still hands out.
void mainComposition::stopTyping(int32_t origin, const std::string& text) {
    typingInfo.typingDialogue[origin] = false;
    typingInfo.typingState[origin] = text;
}

}  // namespace parlevo::driver
