#pragma once
#include <string>

namespace parlevo::platform {

// The language of the story resources ("gc_" + language, "achievements/achievements_" + language).
inline const std::string& storyLanguage() {
    static const std::string lang = "Russian";
    return lang;
}

}  // namespace parlevo::platform
