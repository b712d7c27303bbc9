#pragma once
// How a list model tells its views what changed, row range by row range, so that a view updates
// only those rows. Inserted, Removed and Reset come in two halves, before and after the rows move,
// because a view may need the old rows at the first half; Changed only after.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace parlevo::chat {

struct ListChange {
    enum class Kind : uint8_t { Inserted, Removed, Changed, Reset };
    Kind kind = Kind::Reset;
    // The first row concerned: in the new rows for Inserted and Changed, in the old ones for Removed.
    size_t first = 0;
    // Rows concerned; 0 for Reset.
    size_t count = 0;
    bool operator==(const ListChange&) const = default;
};

class ListListener {
public:
    virtual ~ListListener() = default;
    // The model still holds the old rows (Inserted, Removed, Reset only).
    virtual void aboutToChange(const ListChange& change) { (void)change; }
    // The model holds the new rows.
    virtual void changed(const ListChange& change) = 0;
};

// Held by a model; the model routes every change of its rows through it.
class ListChanges {
public:
    void add(ListListener* l) { listeners_.push_back(l); }
    void remove(ListListener* l) { listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end()); }

    // `apply` changes the rows; the listeners hear of it before and after.
    template <class F>
    void insert(size_t first, size_t count, F&& apply) {
        twoHalves({ListChange::Kind::Inserted, first, count}, apply, count == 0);
    }
    template <class F>
    void erase(size_t first, size_t count, F&& apply) {
        twoHalves({ListChange::Kind::Removed, first, count}, apply, count == 0);
    }
    template <class F>
    void reset(F&& apply) {
        twoHalves({ListChange::Kind::Reset, 0, 0}, apply, false);
    }
    // Rows first .. first + count - 1 now show something else.
    void changedRows(size_t first, size_t count) {
        if (count == 0) return;
        const ListChange c{ListChange::Kind::Changed, first, count};
        for (ListListener* l : copy()) l->changed(c);
    }

private:
    template <class F>
    void twoHalves(const ListChange& c, F& apply, bool empty) {
        if (empty) {
            apply();
            return;
        }
        const auto ls = copy();
        for (ListListener* l : ls) l->aboutToChange(c);
        apply();
        for (ListListener* l : ls) l->changed(c);
    }
    std::vector<ListListener*> copy() const { return listeners_; }
    std::vector<ListListener*> listeners_;
};

}  // namespace parlevo::chat
