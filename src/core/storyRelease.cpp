/*
 * Walks Moves past `from` up to Release, so successive replacements 5 to 9 to 12 give 12.
 */
#include "core/storyRelease.h"

namespace parlevo::core {

int32_t storyRelease::carried(int32_t state, int32_t from) const {
    for (auto it = Moves.upper_bound(from); it != Moves.end() && it->first <= Release; ++it)
        if (const auto moved = it->second.find(state); moved != it->second.end()) state = moved->second;
    return state;
}

}  // namespace parlevo::core
