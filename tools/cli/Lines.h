#pragma once
// Pieces of the JSON lines the commands print.
#include <map>
#include <string>

#include "platform/Json.h"

namespace parlevo::cli {

// An answer map as {"text":state,...}, in the map's order.
inline void writeAnswers(platform::json::LineWriter& w, const std::map<std::string, int32_t>& answers) {
    w.startObject();
    for (const auto& [text, state] : answers) {
        w.key(text);
        w.integer(state);
    }
    w.endObject();
}

}  // namespace parlevo::cli
