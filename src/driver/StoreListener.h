#pragma once
// How the conversation store tells the screens and tools what it changed, so they need not compare
// it with a copy: a message stored, or the whole store replaced.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace parlevo::driver {

class StoreListener {
public:
    virtual ~StoreListener() = default;
    // Message `index` of `dialog` is stored, with its time.
    virtual void messageAppended(int32_t dialog, size_t index) = 0;
    // The store was replaced as a whole (progress loaded, story restarted): read it again.
    virtual void storeReset() {}
};

// The listeners of the store; they stay registered across resets of the store.
class StoreListeners {
public:
    void add(StoreListener* l) { listeners_.push_back(l); }
    void remove(StoreListener* l) { listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end()); }

    // A listener may add or remove listeners while it hears of a change.
    void messageAppended(int32_t dialog, size_t index) const {
        for (StoreListener* l : copy()) l->messageAppended(dialog, index);
    }
    void storeReset() const {
        for (StoreListener* l : copy()) l->storeReset();
    }

private:
    std::vector<StoreListener*> copy() const { return listeners_; }
    std::vector<StoreListener*> listeners_;
};

}  // namespace parlevo::driver
