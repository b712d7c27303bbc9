#pragma once
// Template names: a stem and the colour mode they are drawn in.
#include <string>
#include <string_view>

#include "driver/CsGlobals.h"

namespace parlevo::settings {

// "Classic", "Night" or "Special"; any other value is drawn as "Classic".
std::string_view modeName(driver::CsGlobals::Mode mode);
// The stem followed by the mode's name: templateName("answer", Night) is "answerNight".
std::string templateName(std::string_view stem, driver::CsGlobals::Mode mode);

}  // namespace parlevo::settings
