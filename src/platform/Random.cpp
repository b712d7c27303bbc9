/*
 * Draws integers from a seeded engine, with the upper bound excluded.
 */
#include "platform/Random.h"

namespace parlevo::platform {

int SeededRandom::range(int min, int max) {
    // An empty range returns before the engine is touched; range(3, 5) gives 3 or 4.
    if (max <= min) return min;
    std::uniform_int_distribution<int> dist(min, max - 1);
    return dist(engine_);
}

SystemRandom::SystemRandom() : inner_((static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()) {}

}  // namespace parlevo::platform
