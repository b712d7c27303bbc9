#pragma once
// Carrying a saved game over to the story it is loaded into, when that story is another release or
// was changed: what the save names is moved by the story's moves, and a thread whose state is gone
// goes back to a point the story still has. The conversations the player has read are not touched.
#include <string>
#include <vector>

namespace parlevo::core {
class gameContext;
}

namespace parlevo::persistence {

class progressSaving;

// Changes `stored` so that every thread position, waiting choice, answer, queued and in-flight event
// and lock record names states of the context's story; returns one line per change, for the log
// (none when the save fits the story as it is). The context is read before the save is applied to
// it: its threads stand at their first states, its statistics hold the reached states.
std::vector<std::string> carryOver(progressSaving& stored, core::gameContext& context);

}  // namespace parlevo::persistence
