#pragma once
// What every fuzz target shares: platform services over memory and a scratch data folder.
#include <filesystem>
#include <map>
#include <string>

#include "platform/Platform.h"

namespace parlevo::fuzz {

// Text resources held in memory, so a run touches no disk for the story.
class MemoryResources final : public platform::Resources {
public:
    std::map<std::string, std::string> texts;  // name -> text, e.g. "story/00"
    std::optional<platform::TextResource> text(std::string_view name) const override;
    std::vector<std::string> list(std::string_view folder) const override;
    std::optional<std::filesystem::path> locate(std::string_view) const override { return std::nullopt; }
};

struct Harness {
    Harness();
    platform::SimulatedClock clock;
    platform::SeededRandom random{7};
    MemoryResources resources;
    std::filesystem::path data;
    platform::FixedDevice device;
    platform::Platform services;
    // Empties the data folder between runs.
    void clearData();
};

// Installed once per process, quiet log.
Harness& harness();

}  // namespace parlevo::fuzz
