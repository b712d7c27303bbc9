#pragma once
// Lock records: answers refused until the player has reached the state that yields an item.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace parlevo::core {

class eventQueue;

class lockRecord {
public:
    // Three empty messages, no states, locked.
    lockRecord() = default;
    lockRecord(std::string LM, std::string UM, std::string RM, std::vector<int32_t> LS, std::vector<int32_t> US)
        : lockMessage(std::move(LM)),
          unlockMessage(std::move(UM)),
          repeatMessage(std::move(RM)),
          lockedStates(std::move(LS)),
          unlockedStates(std::move(US)) {}

    const std::string& LockMessage() const { return lockMessage; }
    void LockMessage(std::string v) { lockMessage = std::move(v); }
    const std::string& UnlockMessage() const { return unlockMessage; }
    void UnlockMessage(std::string v) { unlockMessage = std::move(v); }
    const std::string& RepeatMessage() const { return repeatMessage; }
    void RepeatMessage(std::string v) { repeatMessage = std::move(v); }
    const std::vector<int32_t>& LockedStates() const { return lockedStates; }
    void LockedStates(std::vector<int32_t> v) { lockedStates = std::move(v); }
    const std::vector<int32_t>& UnlockedStates() const { return unlockedStates; }
    void UnlockedStates(std::vector<int32_t> v) { unlockedStates = std::move(v); }
    bool IsLock() const { return isLock; }
    void IsLock(bool v) { isLock = v; }

    template <class V>
    void fields(V& v) {
        v("LockMessage", lockMessage);
        v("UnlockMessage", unlockMessage);
        v("LockedStates", lockedStates);
        v("UnlockedStates", unlockedStates);
        v("IsLock", isLock);
        v("RepeatMessage", repeatMessage);
    }

private:
    // Queued when an answer leads to a locked target.
    std::string lockMessage;
    // Queued when the unlocking state is reached while locked.
    std::string unlockMessage;
    // Queued when the unlocking state is reached again after the record opened.
    std::string repeatMessage;
    // Targets refused while locked.
    std::vector<int32_t> lockedStates;
    // States whose reaching opens the record.
    std::vector<int32_t> unlockedStates;
    bool isLock = true;
};

class stateLocking {
public:
    // The fixed table of six records, all locked.
    stateLocking();

    // True when a locked record lists the state among its targets. Trims the table first.
    bool checkLockingState(int32_t stateID);
    // The first record that lists the state as a target or as its unlocking state, or null.
    const lockRecord* getLockingRecord(int32_t lockedOrUnlockedState) const;
    // A state was reached: queues the repeat message of every open record it unlocks, then opens
    // the locked ones and queues their unlock messages.
    void unlockingState(int32_t stateID, eventQueue& eq, int32_t IDThread, int32_t origin);
    // Keeps the last six records.
    void deleteDublicate();

    std::vector<lockRecord> records;

    // Reading replaces the fixed table by the stored records as a whole (the list is assigned,
    // not appended to), which is where trimming to the last six would end up anyway.
    template <class V>
    void fields(V& v) {
        v("records", records);
    }
};

}  // namespace parlevo::core
