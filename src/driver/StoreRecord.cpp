#include "driver/StoreRecord.h"

#include <utility>

#include "driver/CsGlobals.h"

namespace parlevo::driver {

using persistence::globalData;

namespace {

// The store's collections beside their places in the record, listed once for copying and lending.
template <class F>
void eachCollection(globalData& g, F&& f) {
    f(g.states, CsGlobals::states);
    f(g.processedThreads, CsGlobals::processedThreads);
    f(g.allDialogs, CsGlobals::allDialogs);
    f(g.allMessage, CsGlobals::allMessage);
    f(g.allTime, CsGlobals::allTime);
    f(g.allCurrentChoices, CsGlobals::allCurrentChoices);
    f(g.answer, CsGlobals::answer);
    f(g.unreadMessage, CsGlobals::unreadMessage);
    f(g.lastSeen, CsGlobals::lastSeen);
    f(g.delays, CsGlobals::delays);
}

}  // namespace

void StoreRecord::keepValues(globalData& g) const {
    g = globalData();
    // A restored game opens on the dialog list.
    g.currentDialog = -1;
    // The characters come from the story at every start.
    g.names = {};
    g.speedTyping = CsGlobals::speedTyping;
    g.pushNotification = CsGlobals::pushNotification;
    g.vibrationNotification = CsGlobals::vibrationNotification;
    g.soundNotification = CsGlobals::soundNotification;
    g.mode = static_cast<int32_t>(CsGlobals::mode);
    g.TwoWeeksPast = CsGlobals::TwoWeeksPast;
    const platform::PlatformSettings& ps = CsGlobals::platformSettings;
    g.FontSizeText = ps.FontSizeText;
    g.FontSizeNavigationBar = ps.FontSizeNavigationBar;
    g.FontSizeForTime = ps.FontSizeForTime;
    g.HeightStatusBar = ps.HeightStatusBar;
    g.HeightTopPanel = ps.HeightTopPanel;
    g.HeightBottomPanel = ps.HeightBottomPanel;
    g.FontCoefficient = CsGlobals::FontCoefficient;
    g.HeightStatuBarImage = ps.HeightStatuBarImage;
    g.endGame = CsGlobals::endGame;
    g.backgroundPlay = CsGlobals::backgroundPlay;
    g.startAtLogin = CsGlobals::startAtLogin;
    g.endingReached = CsGlobals::endingReached;
    g.fastMode = CsGlobals::fastMode;
}

void StoreRecord::copyCollections(globalData& g) const {
    eachCollection(g, [](auto& kept, const auto& store) { kept = store; });
}

void StoreRecord::swapCollections(globalData& g) {
    eachCollection(g, [](auto& kept, auto& store) { std::swap(kept, store); });
}

void StoreRecord::restore(globalData&& obj, const std::vector<core::NPC>& characters) {
    for (const core::NPC& npc : characters) CsGlobals::names.push_back(npc);
    CsGlobals::states = std::move(obj.states);
    CsGlobals::processedThreads = std::move(obj.processedThreads);
    CsGlobals::allDialogs = std::move(obj.allDialogs);
    CsGlobals::allMessage = std::move(obj.allMessage);
    CsGlobals::allTime = std::move(obj.allTime);
    CsGlobals::allCurrentChoices = std::move(obj.allCurrentChoices);
    CsGlobals::answer = std::move(obj.answer);
    CsGlobals::unreadMessage = std::move(obj.unreadMessage);
    CsGlobals::currentDialog = obj.currentDialog;
    CsGlobals::lastSeen = std::move(obj.lastSeen);
    CsGlobals::speedTyping = obj.speedTyping;
    CsGlobals::pushNotification = obj.pushNotification;
    CsGlobals::vibrationNotification = obj.vibrationNotification;
    CsGlobals::soundNotification = obj.soundNotification;
    CsGlobals::mode = static_cast<CsGlobals::Mode>(obj.mode);
    CsGlobals::TwoWeeksPast = obj.TwoWeeksPast;
    platform::PlatformSettings ps;
    ps.FontSizeText = obj.FontSizeText;
    ps.FontSizeNavigationBar = obj.FontSizeNavigationBar;
    ps.FontSizeForTime = obj.FontSizeForTime;
    ps.HeightStatusBar = obj.HeightStatusBar;
    ps.HeightTopPanel = obj.HeightTopPanel;
    ps.HeightBottomPanel = obj.HeightBottomPanel;
    ps.HeightStatuBarImage = obj.HeightStatuBarImage;
    CsGlobals::platformSettings = ps;
    CsGlobals::FontCoefficient = obj.FontCoefficient;
    CsGlobals::delays = std::move(obj.delays);
    CsGlobals::endGame = obj.endGame;
    CsGlobals::backgroundPlay = obj.backgroundPlay;
    CsGlobals::startAtLogin = obj.startAtLogin;
    // A game that ended before the flag was saved has reached an ending too; and the fast mode is
    // only ever on after one.
    CsGlobals::endingReached = obj.endingReached || obj.endGame;
    CsGlobals::fastMode = obj.fastMode && CsGlobals::endingReached;
    CsGlobals::storeListeners.storeReset();
}

}  // namespace parlevo::driver
