#pragma once
// The conversation store lent to the progress file: its values and collections into the record for
// a save, and the record back into the store after a load.
#include <vector>

#include "persistence/progressSaving.h"

namespace parlevo::driver {

class StoreRecord final : public persistence::StoreAccess {
public:
    // A restored game opens on the dialog list, and the characters come from the story at every
    // start: the record gets currentDialog -1 and no names.
    void keepValues(persistence::globalData& record) const override;
    void copyCollections(persistence::globalData& record) const override;
    void swapCollections(persistence::globalData& record) override;
    // Every store member but the names from the record, the story's characters appended to the
    // names; a game that ended has reached an ending, and the fast mode is on only after one. The
    // store's listeners hear that it was replaced.
    void restore(persistence::globalData&& record, const std::vector<core::NPC>& characters) override;
};

}  // namespace parlevo::driver
