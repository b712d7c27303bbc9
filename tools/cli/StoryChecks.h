#pragma once
// `parlevo-cli check`: what goes wrong for players who do not answer at once, found in the story
// graph: two threads waiting for an answer in one dialog at once, choices that keep every ending
// away while they wait, and lines naming a time of day that arrive when an answer comes.
#include <filesystem>
#include <iosfwd>

namespace parlevo::cli {

// One line per finding, in lint's form; returns 1 when there is a finding, 0 when there is none
// and 2 when the story cannot be read (lint says why).
int checkStoryFlow(const std::filesystem::path& assets, std::ostream& out, std::ostream& err);

}  // namespace parlevo::cli
