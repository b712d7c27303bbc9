#pragma once
// Per dialog: whether the partner's typing indicator runs, the text it shows and the time until
// its next step. Owned by the game driver and saved with the progress as it is.
#include <cstdint>
#include <map>
#include <string>

namespace parlevo::persistence {

class TypingInfo {
public:
    // Per dialog: seconds until the next typing step; counts down every frame and may go below 0.
    std::map<int32_t, float> currentDialogue;
    // Per dialog: the indicator runs.
    std::map<int32_t, bool> typingDialogue;
    // Per dialog: the typing or status text as last set.
    std::map<int32_t, std::string> typingState;

    // Back to three empty maps.
    void clear();

    template <class V>
    void fields(V& v) {
        v("currentDialogue", currentDialogue);
        v("typingDialogue", typingDialogue);
        v("typingState", typingState);
    }

    bool operator==(const TypingInfo&) const = default;
};

}  // namespace parlevo::persistence
