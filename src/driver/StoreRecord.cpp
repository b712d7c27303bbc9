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

// The layout metrics beside their places in the record.
template <class F>
void eachMetric(globalData& g, platform::PlatformSettings& ps, F&& f) {
    f(g.FontSizeText, ps.FontSizeText);
    f(g.FontSizeNavigationBar, ps.FontSizeNavigationBar);
    f(g.FontSizeForTime, ps.FontSizeForTime);
    f(g.HeightStatusBar, ps.HeightStatusBar);
    f(g.HeightTopPanel, ps.HeightTopPanel);
    f(g.HeightBottomPanel, ps.HeightBottomPanel);
    f(g.HeightStatuBarImage, ps.HeightStatuBarImage);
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
    eachMetric(g, CsGlobals::platformSettings, [](auto& kept, const auto& metric) { kept = metric; });
    g.FontCoefficient = CsGlobals::FontCoefficient;
    g.endGame = CsGlobals::endGame;
    g.backgroundPlay = CsGlobals::backgroundPlay;
    g.startAtLogin = CsGlobals::startAtLogin;
    g.quietHours = CsGlobals::quietHours;
    g.quietFrom = CsGlobals::quietFrom;
    g.quietUntil = CsGlobals::quietUntil;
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
    eachCollection(obj, [](auto& kept, auto& store) { store = std::move(kept); });
    CsGlobals::currentDialog = obj.currentDialog;
    CsGlobals::speedTyping = obj.speedTyping;
    CsGlobals::pushNotification = obj.pushNotification;
    CsGlobals::vibrationNotification = obj.vibrationNotification;
    CsGlobals::soundNotification = obj.soundNotification;
    CsGlobals::mode = static_cast<CsGlobals::Mode>(obj.mode);
    CsGlobals::TwoWeeksPast = obj.TwoWeeksPast;
    platform::PlatformSettings ps;
    eachMetric(obj, ps, [](const auto& kept, auto& metric) { metric = kept; });
    CsGlobals::platformSettings = ps;
    CsGlobals::FontCoefficient = obj.FontCoefficient;
    CsGlobals::endGame = obj.endGame;
    CsGlobals::backgroundPlay = obj.backgroundPlay;
    CsGlobals::startAtLogin = obj.startAtLogin;
    CsGlobals::quietHours = obj.quietHours;
    // A time of day outside the day keeps the default.
    const auto minuteOfDay = [](int32_t m, int32_t fallback) { return m >= 0 && m < 24 * 60 ? m : fallback; };
    CsGlobals::quietFrom = minuteOfDay(obj.quietFrom, CsGlobals::QuietFromDefault);
    CsGlobals::quietUntil = minuteOfDay(obj.quietUntil, CsGlobals::QuietUntilDefault);
    // A game that ended before the flag was saved has reached an ending too; and the fast mode is
    // only ever on after one.
    CsGlobals::endingReached = obj.endingReached || obj.endGame;
    CsGlobals::fastMode = obj.fastMode && CsGlobals::endingReached;
    CsGlobals::storeListeners.storeReset();
}

}  // namespace parlevo::driver
