#pragma once
#include <cstdint>
#include <random>

namespace parlevo::platform {

// Every random draw of the game goes through this source, so tests can make it exact.
class Random {
public:
    virtual ~Random() = default;
    // A uniformly drawn integer n with min <= n < max; min when the range is empty.
    virtual int range(int min, int max) = 0;
};

// A fixed sequence from a seed.
class SeededRandom final : public Random {
public:
    explicit SeededRandom(uint64_t seed) : engine_(seed) {}
    int range(int min, int max) override;

private:
    std::mt19937_64 engine_;
};

// Seeded from the system's entropy source once.
class SystemRandom final : public Random {
public:
    SystemRandom();
    int range(int min, int max) override { return inner_.range(min, max); }

private:
    SeededRandom inner_;
};

}  // namespace parlevo::platform
