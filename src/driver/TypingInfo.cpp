/*
 * Empties the typing record, so that no dialog keeps an indicator.
 */
#include "driver/TypingInfo.h"

namespace parlevo::driver {

void TypingInfo::clear() {
    currentDialogue.clear();
    typingDialogue.clear();
    typingState.clear();
}

}  // namespace parlevo::driver
