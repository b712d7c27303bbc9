// Placeholder until the makers' page lands.
#include "AdminPage.h"

namespace parlevo::server {
PageFigures collectFigures(Store& store, const StoryInfo&, int64_t) { return PageFigures{store.report(), {}, {}, {}}; }
std::string renderAdminPage(const PageFigures&, const StoryInfo&) { return "<!doctype html><title>Parlevo</title>"; }
}  // namespace parlevo::server
