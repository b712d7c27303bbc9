#pragma once
// What the adapters hand to QML beside the models' own values: resource addresses and rich text.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ColourModes.h"

namespace parlevo::app {

// A file URL for a resource name ("photos\\anna", "icons/backArrow"); empty when there is no such file.
QString resourceUrl(std::string_view name);

// A stored text as Qt's styled text: the story's colour tags ("<color=#B22222>DEVO</color>")
// become font colours, everything else is escaped, line breaks become <br>. Given the background it
// is drawn on, a colour that would not read on it is drawn in a tint of it that does.
QString richText(std::string_view text, std::optional<settings::Rgba> background = std::nullopt);

// The stem of a template name: "UnreadDialogueWithLineClassic" -> "UnreadDialogueWithLine".
QString templateStem(std::string_view templateName);

QString qstr(std::string_view s);

}  // namespace parlevo::app
