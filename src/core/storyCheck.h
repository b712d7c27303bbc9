#pragma once
// Checks of one thread of a story: what navigation would trip over, named by file and state.
// The loader stops at the first finding; the story lint reports them all.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/thread.h"

namespace parlevo::core {

struct StoryFinding {
    std::string file;
    OptionalId thread;
    // The key under MIDToIState, when the finding is about one state.
    std::optional<OptionalId> state;
    std::string what;
    bool warning = false;

    // "file: member MIDToIState.12: what" or "file: what".
    std::string text() const;
};

std::vector<StoryFinding> checkThread(const thread& th, size_t position, const std::string& file);

}  // namespace parlevo::core
