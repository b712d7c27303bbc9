#pragma once
// The screens draw with the look's template names (settings/templateName.h).
#include "settings/templateName.h"

namespace parlevo::chat {
using settings::modeName;
using settings::templateName;
}  // namespace parlevo::chat
