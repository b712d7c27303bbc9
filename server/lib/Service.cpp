// Placeholder until the answers land.
#include "Service.h"

namespace parlevo::server {
Service::Service(Store& store, StoryInfo story, ServiceOptions options, std::function<int64_t()> clock)
    : store_(store), story_(std::move(story)), options_(std::move(options)), clock_(std::move(clock)) {}
Response Service::handle(const Request&) { return Response{503, "text/plain; charset=utf-8", "not built yet\n", {}}; }
std::string percentageText(const std::string&, const std::string&, const std::vector<AchievementCount>&) { return {}; }
}  // namespace parlevo::server
