#pragma once
// The memory a story is read into. A story is read once and its states never change in play, so
// what it is made of is handed out front to back from blocks and given back all at once, when the
// story is read again or its game context goes. The blocks stay with the process for the next
// story read (a restart reads the story again), up to a limit, rather than going back to the
// system and coming back as fresh pages each time.
#include <cstddef>
#include <memory_resource>
#include <vector>

namespace parlevo::core {

class StoryMemory final : public std::pmr::memory_resource {
public:
    static constexpr std::size_t BlockBytes = std::size_t{64} << 10;
    // Blocks kept for later stories, at most: a few times the bundled story's.
    static constexpr std::size_t MostKeptBlocks = 512;

    StoryMemory() = default;
    StoryMemory(const StoryMemory&) = delete;
    StoryMemory& operator=(const StoryMemory&) = delete;
    ~StoryMemory() override;

    // Bytes in use by this story's blocks and larger pieces.
    std::size_t heldBytes() const { return (blocks_.size() * BlockBytes) + ownBytes_; }
    // Blocks the process keeps for the next story.
    static std::size_t keptBlocks();

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    struct Piece {
        void* data;
        std::size_t bytes;
    };
    std::vector<void*> blocks_;
    std::vector<Piece> own_;  // pieces too large to share a block
    std::size_t ownBytes_ = 0;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace parlevo::core
