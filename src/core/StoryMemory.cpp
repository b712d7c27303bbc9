#include "core/StoryMemory.h"

#include <memory>
#include <mutex>
#include <new>

namespace parlevo::core {
namespace {

constexpr std::align_val_t Alignment{alignof(std::max_align_t)};

struct KeptBlocks {
    std::mutex mutex;
    std::vector<void*> blocks;
};

// Never destroyed: a game context may still give its blocks back while the program ends.
KeptBlocks& kept() {
    static auto* k = new KeptBlocks;
    return *k;
}

void* takeBlock() {
    {
        KeptBlocks& k = kept();
        const std::lock_guard lock(k.mutex);
        if (!k.blocks.empty()) {
            void* b = k.blocks.back();
            k.blocks.pop_back();
            return b;
        }
    }
    return ::operator new(StoryMemory::BlockBytes, Alignment);
}

}  // namespace

StoryMemory::~StoryMemory() {
    for (const Piece& p : own_) ::operator delete(p.data, Alignment);
    KeptBlocks& k = kept();
    std::unique_lock lock(k.mutex);
    for (void* b : blocks_) {
        if (k.blocks.size() < MostKeptBlocks) {
            k.blocks.push_back(b);
        } else {
            ::operator delete(b, Alignment);
        }
    }
}

std::size_t StoryMemory::keptBlocks() {
    KeptBlocks& k = kept();
    const std::lock_guard lock(k.mutex);
    return k.blocks.size();
}

void* StoryMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (alignment > alignof(std::max_align_t)) throw std::bad_alloc();
    void* p = next_;
    if (std::align(alignment, bytes, p, left_)) {
        next_ = static_cast<std::byte*>(p) + bytes;
        left_ -= bytes;
        return p;
    }
    if (bytes > BlockBytes / 4) {
        // A piece this large would waste much of a block; it is taken on its own, and the current
        // block goes on serving the small ones.
        own_.reserve(own_.size() + 1);
        void* data = ::operator new(bytes, Alignment);
        own_.push_back({data, bytes});
        ownBytes_ += bytes;
        return data;
    }
    blocks_.reserve(blocks_.size() + 1);
    auto* block = static_cast<std::byte*>(takeBlock());
    blocks_.push_back(block);
    next_ = block + bytes;
    left_ = BlockBytes - bytes;
    return block;
}

}  // namespace parlevo::core
