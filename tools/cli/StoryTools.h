#pragma once
// Tools for story authors: the lint that finds every mistake at once, and the story as a graph.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace parlevo::core {
struct StoryFinding;
}

namespace parlevo::cli {

// One line per finding ("error: FILE: thread T: state S: what", "warning: ..." or "note: ...");
// returns 1 when there is an error, 0 otherwise. With `against` (the assets folder of an earlier
// story, or the list of released states kept beside the script), every state of an earlier release
// that the story lacks and no move covers is an error, and each moved one a note saying where a
// save there goes.
int lintStory(const std::filesystem::path& assets, std::ostream& out, std::ostream& err,
              const std::optional<std::filesystem::path>& against = {});

// The story in Graphviz form: threads as clusters, answers as labelled edges, lock targets and
// achievement states marked, start conditions as dotted edges. Returns 0, or 2 when the story
// cannot be read at all.
int graphStory(const std::filesystem::path& assets, std::ostream& out, std::ostream& err);

// A finding as lint prints it.
std::string findingLine(const core::StoryFinding& f);

}  // namespace parlevo::cli
