/*
 * Keeps the table of lock records that refuses certain answers until a given state has been
 * reached. gameContext asks checkLockingState about a chosen target and, when it is refused, takes
 * the message from getLockingRecord. Each state reached goes through unlockingState, which opens
 * matching records and queues their messages. The lock flag in each record is the only thing these
 * calls change, apart from trimming the table.
 */
#include "core/stateLocking.h"

#include <algorithm>
#include <cstddef>

#include "core/eventQueue.h"
#include "core/eventState.h"

namespace parlevo::core {

namespace {

bool lists(const std::vector<int32_t>& states, int32_t id) {
    return std::find(states.begin(), states.end(), id) != states.end();
}

// Must equal the number of records the constructor builds, or trimming would cut into a complete
// table.
constexpr size_t TableSize = 6;

}  // namespace

// The records are chained: a state that unlocks a later record is a target of an earlier one, and
// the lookup by state finds the earlier record first.
stateLocking::stateLocking()
    : records{
          lockRecord("У вас нет документа под печать, получите его в Терминале.",
                     "Вам дали пустой документ. Нужно поставить печать #1 и печать #2.", "Документ уже получен.",
                     {402, 425}, {426}),
          lockRecord("У вас нет печати #1", "Ура! Печать #1 поставлена!", "Не нужно ставить печать два раза.",
                     {474, 432}, {402}),
          lockRecord("У вас нет печати #2", "Ура! Печать #2 поставлена!", "Не нужно ставить печать два раза.",
                     {475, 431}, {425}),
          lockRecord("Не полезу туда. Я не знаю, что мы ищем, надо поискать какие-нибудь зацепки.",
                     "Я нашла ноутбук, но он требует ввести логин и пароль. Может, их можно отыскать где-то в "
                     "доме? И еще... Когда мы попадем в её компьютер, это ведь не будет считаться взломом?.. мы "
                     "же хотим лишь выяснить куда она пропала...",
                     "Что вводить первым?", {1067, 1068}, {1069}),
          lockRecord("Я не знаю логин(((",
                     "Внутри шкафчика прилеплена бумажка! Логин: BbfnlnRetbu. Надо ввести его вместе с паролем!",
                     "Я уже знаю логин, нет смысла туда лезть.", {1077, 1071}, {1067}),
          lockRecord("Я не знаю пароль(((",
                     "Как-то мне стрёмно по карманам лазать, конечно... Но это того стоило. Я нашла билетик в "
                     "кино, чек из Мака и огрызок бумажки с паролем! Вот он: moonlitgardenpath. Не очень "
                     "оптимистично( В любом случае его нужно ввести с логином.",
                     "Я уже знаю пароль, нет смысла туда лезть.", {1076, 1074}, {1068}),
      } {}

bool stateLocking::checkLockingState(int32_t stateID) {
    deleteDublicate();
    // Open records are passed over, so a target is free once no locked record lists it. With
    // record one open, 402 is allowed, although 474 stays refused until 402 has been reached.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        if (it->IsLock() && lists(it->LockedStates(), stateID)) return true;
    return false;
}

// Ignores the lock flag and relies on table order. State 402 is a target of record one and the
// unlocking state of record two; record one comes first, so a refused 402 gets the message about
// the missing document.
const lockRecord* stateLocking::getLockingRecord(int32_t lockedOrUnlockedState) const {
    for (const auto& r : records)
        if (lists(r.LockedStates(), lockedOrUnlockedState) || lists(r.UnlockedStates(), lockedOrUnlockedState))
            return &r;
    return nullptr;
}

void stateLocking::unlockingState(int32_t stateID, eventQueue& eq, int32_t IDThread, int32_t origin) {
    // The loop does not stop at a match, so a state listed by several records acts on each.
    // Reaching 426 opens record one and queues its unlock message; reaching it again queues only
    // the repeat message.
    for (auto& r : records) {
        if (!lists(r.UnlockedStates(), stateID)) continue;
        // One message per visit: the unlock message on the first, the repeat message on every later one.
        if (!r.IsLock()) {
            eq.addEventState(eventState(r.RepeatMessage(), IDThread, origin));
        } else {
            r.IsLock(false);
            eq.addEventState(eventState(r.UnlockMessage(), IDThread, origin));
        }
    }
}

void stateLocking::deleteDublicate() {
    // Without the size test, a shorter table would put the end iterator before the beginning.
    // Eight records lose the first two; six or fewer stay untouched.
    if (records.size() > TableSize) records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(TableSize));
}

}  // namespace parlevo::core
