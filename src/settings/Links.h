#pragma once
// Pages the game opens in the browser; both are settings of the build.
#include <string>

namespace parlevo::settings {

// The donation page the conversation's support button offers.
const std::string& supportPageAddress();
// The game's community page (the settings screen and the list's panel button).
const std::string& communityPageAddress();

}  // namespace parlevo::settings
