#pragma once
// Checks of one thread of a story: what navigation would trip over, named by file and state.
// The loader stops at the first finding; the story lint reports them all, with its checks of the
// pictures and sounds the story names on top.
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

// One thread file as read, with its position in the story list.
struct ThreadFile {
    std::string file;
    const thread* th = nullptr;
};

// Every check of the story files together: each thread, then what spans threads and files (state
// identifiers, start states, dialogs that are characters, the lines of dialogue, history and group
// states, news cards and full-screen pictures). The loader refuses a story with any finding that is
// not a warning; the story lint reports the same findings as errors.
std::vector<StoryFinding> checkStory(const std::vector<NPC>& characters, const std::vector<ThreadFile>& threads);

}  // namespace parlevo::core
