#pragma once
// Checks of one thread of a story: what navigation would trip over, named by file and state.
// The loader stops at the first finding; the story lint reports them all, with its checks of the
// pictures and sounds the story names on top.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/thread.h"

namespace parlevo::core {

// How much a story may hold, far above what a story needs (the bundled one's longest line has 341
// bytes, its longest picture path 31, its largest state 4 KB of text and 36 lines), so that a runaway
// one is refused with its file and state named instead of holding up the game. Bytes of UTF-8.
struct StoryLimits {
    static constexpr size_t Line = 8 * 1024;          // a line of dialogue, an answer, a title
    static constexpr size_t PicturePath = 1024;       // the resource a picture or voice state names
    static constexpr size_t StateText = 64 * 1024;    // all the text of one state together
    static constexpr size_t StateLines = 1024;        // lines of one dialogue state, answers of one choice
};

struct StoryFinding {
    std::string file;
    OptionalId thread;
    // The key under MIDToIState, when the finding is about one state.
    std::optional<OptionalId> state;
    std::string what;
    bool warning = false;
    // Neither a fault nor a risk: what the lint tells the author, such as where a save goes.
    bool note = false;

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
// not a warning; the story lint reports the same findings, each as an error or a warning.
std::vector<StoryFinding> checkStory(const std::vector<NPC>& characters, const std::vector<ThreadFile>& threads);

// The same checks, with the same findings in the same order, taken a thread at a time as each is
// read, while its states are still at hand.
class StoryChecker {
public:
    explicit StoryChecker(const std::vector<NPC>& characters);
    ~StoryChecker();
    StoryChecker(const StoryChecker&) = delete;
    StoryChecker& operator=(const StoryChecker&) = delete;
    // The next thread of the story list.
    void add(const std::string& file, const thread& th);
    // What checkStory finds over the threads added.
    std::vector<StoryFinding> findings() const;
    // Whether findings() is empty, without making it.
    bool empty() const;

private:
    class Owners;
    struct Thread {
        std::string file;
        OptionalId id;
        std::vector<int32_t> startState;
        std::vector<StoryFinding> stateFindings;  // what the per-state checks across the story found in it
        std::vector<std::pair<OptionalId, StateId>> awaited;  // pauses waiting for another thread's state, by key
    };
    std::vector<int32_t> dialogs_;  // sorted
    std::unique_ptr<Owners> owners_;
    std::vector<StoryFinding> own_;  // each thread's own checks and its repeated identifiers, in thread order
    std::vector<Thread> threads_;
};

}  // namespace parlevo::core
