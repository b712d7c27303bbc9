// Placeholder until the story reader lands.
#include "StoryInfo.h"

namespace parlevo::server {
StoryInfo StoryInfo::load(const std::string&) { return {}; }
}  // namespace parlevo::server
