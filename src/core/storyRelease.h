#pragma once
// Which version of the story this is, and where the states of its earlier versions went, so that a
// game saved with an earlier version goes on with this one.
#include <cstdint>
#include <map>
#include <string>

namespace parlevo::core {

class storyRelease {
public:
    // A story or a saved file that names no release is the first one.
    static constexpr int32_t FirstRelease = 1;

    // The number the author gives the story.
    int32_t Release = FirstRelease;
    // A digest of the state graph, made by the story compiler; empty when the story has none.
    std::string Fingerprint;
    // Per release, the states of earlier releases that it replaced, with the state that replaced each.
    std::map<int32_t, std::map<int32_t, int32_t>> Moves;

    template <class V>
    void fields(V& v) {
        v("Release", Release);
        v("Fingerprint", Fingerprint);
        v("Moves", Moves);
    }

    // Where a state of release `from` is in this release: the moves of every later release, in order.
    int32_t carried(int32_t state, int32_t from) const;
    // Whether a game saved with that release and fingerprint was saved with this very story.
    bool sameStory(int32_t release, const std::string& fingerprint) const {
        return release == Release && fingerprint == Fingerprint;
    }
};

}  // namespace parlevo::core
