#pragma once
// One entry of the achievement table: unlocked when the story reaches the state of its key.
#include <cstdint>
#include <string>

#include "platform/DateTime.h"
#include "platform/Json.h"

namespace parlevo::statistic {

class achievement {
public:
    achievement() = default;  // for the reader, which fills the members by name
    // Locked, no share known yet, no previous state.
    achievement(std::string shownTitle, std::string shownDescription);

    const std::string& Title() const { return title; }
    const std::string& Description() const { return description; }
    platform::DateTime ReachedDate() const { return reachedDate; }
    void ReachedDate(platform::DateTime v) { reachedDate = v; }
    int32_t IDPrevious() const { return idPrevious; }
    void IDPrevious(int32_t v) { idPrevious = v; }
    bool ReachedPrevious() const { return reachedPrevious; }
    void ReachedPrevious(bool v) { reachedPrevious = v; }
    int32_t Percent() const { return percent; }
    void Percent(int32_t v) { percent = v; }
    bool Reached() const { return reached; }
    void Reached(bool v) { reached = v; }

    // Fields first, then the properties; a value under two names takes the later one in the text.
    template <class V>
    void fields(V& v) {
        v("title", title);
        v("description", description);
        v("percent", percent);
        v("reachedDate", reachedDate);
        v("ReachedDate", reachedDate);
        v("IDPrevious", idPrevious);
        v("ReachedPrevious", reachedPrevious);
        v("Percent", percent);
        v("Reached", reached);
        v("Title", title);
        v("Description", description);
    }

private:
    std::string title;
    std::string description;
    int32_t percent = -1;  // -1 until a download supplied a share
    bool reached = false;
    bool reachedPrevious = false;
    int32_t idPrevious = -1;  // -1: no state leads towards it
    platform::DateTime reachedDate;  // minimal while locked
};

}  // namespace parlevo::statistic
