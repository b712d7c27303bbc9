#pragma once
// The lines of a scripted run, with the helpers the run tests read them with.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Run.h"
#include "platform/DateTime.h"

namespace parlevo::cli::testing {

struct Played {
    int code = 0;
    std::vector<std::string> lines;

    // Runs `script` with `o` and keeps what it prints.
    static Played of(const RunOptions& o, const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        Played p;
        p.code = runScript(o, in, out);
        std::istringstream printed(out.str());
        for (std::string l; std::getline(printed, l);) p.lines.push_back(l);
        return p;
    }

    std::vector<std::string> events(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.find("\"event\":\"" + name + "\"") != std::string::npos) out.push_back(l);
        return out;
    }
    // The texts of the message events of a dialog, in output order; with `afterEnd`, only those
    // after the first end of the game.
    std::vector<std::string> texts(int dialog, bool afterEnd = false) const {
        std::vector<std::string> out;
        bool ended = false;
        for (const auto& l : lines) {
            if (l.find("\"event\":\"end\"") != std::string::npos) ended = true;
            if (afterEnd && !ended) continue;
            if (l.find("\"event\":\"message\"") == std::string::npos) continue;
            if (l.find("\"dialog\":" + std::to_string(dialog) + ",") == std::string::npos) continue;
            const size_t at = l.find("\"text\":\"") + 8;
            out.push_back(l.substr(at, l.find("\",\"time\"") - at));
        }
        return out;
    }
    // The simulated time of the last line holding `part`.
    platform::DateTime lastAt(const std::string& part) const {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->find(part) != std::string::npos) {
                const size_t at = it->find("\"at\":\"") + 6;
                if (const auto t = platform::DateTime::parse(it->substr(at, it->find('"', at) - at))) return *t;
            }
        ADD_FAILURE() << "no line holds " << part;
        return {};
    }
};

}  // namespace parlevo::cli::testing
