#pragma once
// Writes a synthetic story in the layout of the bundled assets, for benchmarks.
#include <filesystem>
#include <string>

namespace parlevo::bench {

// `threads` threads of `statesPerThread` states each: runs of dialogue lines, a choice every
// `choiceEvery` states, a picture and a wait now and then, and an end state. Returns the total
// size of the thread files in bytes.
size_t writeStory(const std::filesystem::path& root, int threads, int statesPerThread, int choiceEvery);

}  // namespace parlevo::bench
