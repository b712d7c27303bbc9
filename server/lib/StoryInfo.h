#pragma once
// What the server knows of the story when it is started with --assets: the achievements, and for
// the makers' page the description, thread and end flags of every state.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace parlevo::server {

struct StoryInfo {
    struct Achievement {
        int32_t key = 0;
        std::string title;
        std::string description;
        int32_t idPrevious = -1;
    };
    struct State {
        int64_t thread = -1;      // the thread's identifier
        std::string description;  // the author's note on the state
        std::string summary;      // the state's own label: kind letter, identifier and its first words
        bool endThread = false;
        bool endGame = false;
    };
    struct Thread {
        int64_t id = -1;
        std::string name;  // what the makers call it on the page, e.g. the character talked to
        std::string file;  // the story file it was read from
    };

    std::vector<Achievement> achievements;  // ascending key
    std::unordered_map<int32_t, State> states;
    std::vector<Thread> threads;  // in story order

    bool empty() const { return achievements.empty() && states.empty(); }

    // Reads the story folder the game plays (the story files and the achievement definitions).
    // Throws std::runtime_error naming the file and place at fault.
    static StoryInfo load(const std::string& assetsDir);
};

}  // namespace parlevo::server
