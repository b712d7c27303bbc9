#pragma once
// The makers' page: HTML with SVG charts drawn here, no script.
#include <string>
#include <vector>

#include "Store.h"
#include "StoryInfo.h"

namespace parlevo::server {

// Where players stop: per thread, the last state of that thread in each session's latest track.
struct StopCount {
    int64_t thread = -1;
    int32_t state = 0;
    int64_t sessions = 0;
};

struct PageFigures {
    Report report;
    std::vector<StopCount> stops;                             // by thread, most sessions first
    std::vector<std::pair<int32_t, int64_t>> endings;         // ending state and sessions that reached it
    std::string computedAt;                                   // ISO 8601 UTC
    int64_t walked = 0;                                       // sessions whose latest state was read
    int64_t withoutEnding = 0;                                // of those, sessions that reached no ending
};

// Walks every session's latest state once (for the stops and the endings). Achievements of the
// story that the store does not list yet are added with nobody at them.
PageFigures collectFigures(Store& store, const StoryInfo& story, int64_t now);

// Where the page's links lead: the first error group shown, and what each link's query begins with
// (the token, when the page was opened with it in its address).
struct PageLinks {
    size_t errorsFrom = 0;
    std::string query;
};

std::string renderAdminPage(const PageFigures& figures, const StoryInfo& story, const PageLinks& links = {});

}  // namespace parlevo::server
