#pragma once
// Tools for story authors: the lint that finds every mistake at once, and the story as a graph.
#include <filesystem>
#include <iosfwd>
#include <string>

namespace parlevo::core {
struct StoryFinding;
}

namespace parlevo::cli {

// One line per finding ("error: FILE: thread T: state S: what" or "warning: ..."); returns 1 when
// there is an error, 0 otherwise.
int lintStory(const std::filesystem::path& assets, std::ostream& out, std::ostream& err);

// The story in Graphviz form: threads as clusters, answers as labelled edges, lock targets and
// achievement states marked, start conditions as dotted edges. Returns 0, or 2 when the story
// cannot be read at all.
int graphStory(const std::filesystem::path& assets, std::ostream& out, std::ostream& err);

// A finding as lint prints it.
std::string findingLine(const core::StoryFinding& f);

}  // namespace parlevo::cli
