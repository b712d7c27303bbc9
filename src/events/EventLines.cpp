/*
 * Turns changes in the game state into printed event lines. New messages are noted as the store
 * reports them and printed at the next check; choices, overlay, achievements and the end of the
 * game are found by comparing the current state with what the previous check remembered. Each
 * comparison then replaces the remembered state, so a change between two checks that is undone
 * before the second goes unprinted.
 */
#include "events/EventLines.h"

#include "chat/opacityChange.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "statistic/achievement.h"

namespace parlevo::cli {

using driver::CsGlobals;
using platform::DateTime;
using platform::json::LineWriter;

// The store's listener list holds this object's address, so the destructor has to take it out
// again.
Observer::Observer(Printer& p) : printer_(p) { CsGlobals::storeListeners.add(this); }

Observer::~Observer() { CsGlobals::storeListeners.remove(this); }

void Observer::check(const scene::Canvas* canvas, driver::mainComposition* driver) {
    messages();
    choices();
    if (!canvas || !driver) return;
    overlay(*canvas);
    achievements(*driver);
    if (CsGlobals::endGame && !ended_) {
        Event e = printer_.make("end");
        printer_.print(e);
    }
    // Follows the flag both ways, so the end is printed once per change to true and again after a
    // new game ends.
    ended_ = CsGlobals::endGame;
}

// Taking over the current end flag keeps a finished game from being announced again; clearing the
// primed flag makes the next check take the achievements as its starting point.
void Observer::forget() {
    stored_.clear();
    offered_.clear();
    ended_ = CsGlobals::endGame;
    achieved_.clear();
    primedAchievements_ = false;
}

void Observer::messages() {
    // Empties the set before printing, so a message is reported once and anything stored meanwhile
    // waits for the next check.
    const auto stored = std::exchange(stored_, {});
    for (const auto& [dialog, index] : stored) {
        const auto list = CsGlobals::allMessage.find(dialog);
        if (list == CsGlobals::allMessage.end() || index >= list->second.size()) continue;
        const auto times = CsGlobals::allTime.find(dialog);
        Event e = printer_.make("message");
        e.num("dialog", dialog).num("index", static_cast<int64_t>(index)).str("text", list->second[index]);
        // The list of times may be shorter than the list of messages; such a message gets an empty
        // time.
        const bool timed = times != CsGlobals::allTime.end() && index < times->second.size();
        e.str("time", timed ? times->second[index].toIso() : std::string());
        printer_.print(e);
    }
}

void Observer::choices() {
    std::map<int32_t, std::string> now;
    for (const auto& [dialog, byThread] : CsGlobals::allCurrentChoices) {
        const CsGlobals::Offer* offer = CsGlobals::offered(dialog);
        if (!offer || offer->second.empty()) continue;
        const auto& [thread, answers] = *offer;
        LineWriter w;
        writeAnswers(w, answers);
        // Thread and answers together identify an offer, for example 4{"Да":12}, so the same
        // answers from another thread count as new.
        const std::string key = std::to_string(thread) + w.text();
        now[dialog] = key;
        if (offered_[dialog] == key) continue;
        Event e = printer_.make("choice");
        e.num("dialog", dialog).num("thread", thread);
        e.w.key("answers");
        writeAnswers(e.w, answers);
        printer_.print(e);
    }
    // A withdrawn offer leaves an empty key, which no real offer equals, so the same choice is
    // printed again if it returns.
    for (auto& [dialog, key] : offered_)
        if (!now.contains(dialog)) key.clear();
    for (auto& [dialog, key] : now) offered_[dialog] = key;
}

void Observer::overlay(const scene::Canvas& canvas) {
    const chat::opacityChange* o = canvas.overlay;
    // A hidden overlay counts as no picture, so showing the same one again after a check is a new
    // event.
    const std::string picture = o && o->shown ? o->picture : std::string();
    if (!picture.empty() && picture != overlayPicture_) {
        Event e = printer_.make("fullscreen");
        printer_.print(e.str("path", picture));
    }
    overlayPicture_ = picture;
}

void Observer::achievements(driver::mainComposition& driver) {
    std::map<int32_t, DateTime> now;
    for (const auto& [key, a] : driver.getAchievements()) now[key] = a->ReachedDate();
    if (!primedAchievements_) {
        // What the statistics file already held when this process started is not news.
        achieved_ = now;
        primedAchievements_ = true;
        return;
    }
    for (const auto& [key, a] : driver.getAchievements()) {
        const auto it = achieved_.find(key);
        // Compares dates as well as keys: an achievement whose date changed is printed again.
        if (it != achieved_.end() && it->second == a->ReachedDate()) continue;
        Event e = printer_.make("achievement");
        printer_.print(e.num("id", key).str("title", a->Title()));
    }
    achieved_ = std::move(now);
}

}  // namespace parlevo::cli
