#pragma once
// How a list model tells its views what changed, row range by row range, so that a view updates
// only those rows. Inserted, Removed and Reset come in two halves, before and after the rows move,
// because a view may need the old rows at the first half; Changed only after.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace parlevo::scene {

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

    // Replaces `rows` by `next` and announces only the stretch between the rows both have in common
    // at the start and at the end: Changed when the two stretches are equally long, otherwise
    // Removed for the old one and Inserted for the new one. Nothing when the rows are equal.
    template <class T>
    void assign(std::vector<T>& rows, std::vector<T> next) {
        const size_t common = std::min(rows.size(), next.size());
        size_t head = 0;
        while (head < common && rows[head] == next[head]) ++head;
        size_t tail = 0;
        while (tail < common - head && rows[rows.size() - 1 - tail] == next[next.size() - 1 - tail]) ++tail;
        const size_t before = rows.size() - head - tail;
        const size_t after = next.size() - head - tail;
        const auto from = next.begin() + static_cast<std::ptrdiff_t>(head);
        const auto at = static_cast<std::ptrdiff_t>(head);
        if (before == after) {
            std::move(from, from + static_cast<std::ptrdiff_t>(after), rows.begin() + at);
            changedRows(head, after);
            return;
        }
        erase(head, before, [&] { rows.erase(rows.begin() + at, rows.begin() + at + static_cast<std::ptrdiff_t>(before)); });
        insert(head, after, [&] {
            rows.insert(rows.begin() + at, std::make_move_iterator(from),
                        std::make_move_iterator(from + static_cast<std::ptrdiff_t>(after)));
        });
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

}  // namespace parlevo::scene
