#pragma once
// How a screen model tells whoever draws it that something it shows changed, the way a list model
// announces its row ranges: the model announces, the listeners (the window's adapters) look again.
// Nothing polls. A Watched value announces each assignment that changes it.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace parlevo::platform {

class Changed {
public:
    // Keeps one listener attached while it lives.
    class Listening {
    public:
        Listening() = default;
        Listening(Changed& changed, uint64_t id) : changed_(&changed), id_(id) {}
        Listening(Listening&& o) noexcept : changed_(std::exchange(o.changed_, nullptr)), id_(o.id_) {}
        Listening& operator=(Listening&& o) noexcept {
            if (this != &o) {
                stop();
                changed_ = std::exchange(o.changed_, nullptr);
                id_ = o.id_;
            }
            return *this;
        }
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;
        ~Listening() { stop(); }
        void stop() {
            if (changed_) changed_->remove(id_);
            changed_ = nullptr;
        }

    private:
        Changed* changed_ = nullptr;
        uint64_t id_ = 0;
    };

    Changed() = default;
    // A copy of a model starts without listeners.
    Changed(const Changed&) {}
    Changed& operator=(const Changed&) { return *this; }

    [[nodiscard]] Listening listen(std::function<void()> listener) {
        listeners_.emplace_back(++lastId_, std::move(listener));
        return Listening(*this, lastId_);
    }
    // Each listener hears it once; one that is removed meanwhile does not.
    void announce() {
        ++announcements_;
        const auto ids = snapshot();
        for (const uint64_t id : ids) {
            const auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; });
            if (it != listeners_.end()) {
                const auto f = it->second;
                f();
            }
        }
    }
    // How many changes were announced so far.
    uint64_t announcements() const { return announcements_; }

private:
    void remove(uint64_t id) {
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; }),
                         listeners_.end());
    }
    std::vector<uint64_t> snapshot() const {
        std::vector<uint64_t> ids;
        ids.reserve(listeners_.size());
        for (const auto& l : listeners_) ids.push_back(l.first);
        return ids;
    }
    std::vector<std::pair<uint64_t, std::function<void()>>> listeners_;
    uint64_t lastId_ = 0;
    uint64_t announcements_ = 0;
};

// A value that announces when an assignment changes it; it reads as the value itself.
template <class T>
class Watched {
public:
    Watched() = default;
    Watched(T value) : value_(std::move(value)) {}  // NOLINT: reads and writes as a plain T
    Watched(const Watched& o) : value_(o.value_) {}
    Watched& operator=(const Watched& o) { return *this = o.value_; }
    Watched& operator=(T value) {
        if (!(value == value_)) {
            value_ = std::move(value);
            changed.announce();
        }
        return *this;
    }
    operator const T&() const { return value_; }  // NOLINT
    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }

    Changed changed;

private:
    T value_{};
};

}  // namespace parlevo::platform
