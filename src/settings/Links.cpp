/*
 * Hands out the two page addresses set by the build; each string is made on the first call and
 * then returned by reference to that same object.
 */
#include "settings/Links.h"

#if !defined(PARLEVO_SUPPORT_URL) || !defined(PARLEVO_COMMUNITY_URL)
#error "PARLEVO_SUPPORT_URL and PARLEVO_COMMUNITY_URL come from the build settings"
#endif

namespace parlevo::settings {

const std::string& supportPageAddress() {
    static const std::string address = PARLEVO_SUPPORT_URL;
    return address;
}

const std::string& communityPageAddress() {
    static const std::string address = PARLEVO_COMMUNITY_URL;
    return address;
}

}  // namespace parlevo::settings
