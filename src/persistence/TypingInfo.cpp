/*
 * Empties timers, flags and texts together, so no dialog keeps a part.
 */
#include "persistence/TypingInfo.h"

namespace parlevo::persistence {

void TypingInfo::clear() {
    currentDialogue.clear();
    typingDialogue.clear();
    typingState.clear();
}

}  // namespace parlevo::persistence
