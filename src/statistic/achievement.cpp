/*
 * Moves both texts in and leaves every other member at its locked default.
 */
#include "statistic/achievement.h"

namespace parlevo::statistic {

achievement::achievement(std::string shownTitle, std::string shownDescription)
    : title(std::move(shownTitle)), description(std::move(shownDescription)) {}

}  // namespace parlevo::statistic
