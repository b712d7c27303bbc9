/*
 * Builds a template name by appending the colour mode's name to a stem.
 */
#include "settings/templateName.h"

namespace parlevo::settings {

std::string_view modeName(driver::CsGlobals::Mode mode) {
    switch (mode) {
        case driver::CsGlobals::Mode::Night: return "Night";
        case driver::CsGlobals::Mode::Special: return "Special";
        // Leaving the switch gives Classic and values outside the enumerators the same result.
        case driver::CsGlobals::Mode::Classic: break;
    }
    return "Classic";
}

std::string templateName(std::string_view stem, driver::CsGlobals::Mode mode) {
    std::string name(stem);
    name += modeName(mode);
    return name;
}

}  // namespace parlevo::settings
