#include "core/storyRelease.h"

#include <gtest/gtest.h>

namespace parlevo::core {
namespace {

// A state of an earlier release goes through the moves of every later release up to this one, in
// order; moves of releases after this one, or not after the save's, are not taken.
TEST(storyRelease, AStateIsCarriedThroughTheMovesOfEveryLaterRelease) {
    storyRelease story;
    story.Release = 3;
    story.Moves = {{2, {{10, 20}, {11, 21}}}, {3, {{20, 30}, {12, 32}}}, {4, {{30, 40}}}};
    struct Case {
        int32_t state, from, to;
    };
    const Case cases[] = {
        {10, 1, 30},  // moved twice
        {11, 1, 21},  // moved once, kept since
        {12, 1, 32},  // kept by release 2, moved by release 3
        {20, 2, 30},  // a state of release 2
        {10, 2, 10},  // release 2 had no 10 to move
        {13, 1, 13},  // never moved
        {30, 3, 30},  // this release: nothing to do
    };
    for (const auto& c : cases) EXPECT_EQ(story.carried(c.state, c.from), c.to) << c.state << " of release " << c.from;
    EXPECT_TRUE(story.sameStory(3, ""));
    EXPECT_FALSE(story.sameStory(2, ""));
    EXPECT_FALSE(story.sameStory(3, "a1"));
}

}  // namespace
}  // namespace parlevo::core
