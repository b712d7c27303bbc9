/*
 * Plays a story the way a person with certain habits would and reports where the story treats that
 * person badly. playProfile() runs the host's clock from one turn of the day or offered choice to
 * the next and picks answers with a seeded random source. Meanwhile the Monitor, called on each
 * frame and before each stored line is judged, compares what is on offer with what it saw last,
 * and counts choices lost, lines at the wrong hour and long waking stretches with nothing to
 * answer. The resulting tally can then be held against an expectation.
 */
#include "PlayerModel.h"

#include <algorithm>
#include <map>
#include <utility>

#include "Numbers.h"
#include "TimeWords.h"
#include "core/gameContext.h"
#include "driver/CsGlobals.h"
#include "driver/StoreListener.h"
#include "driver/StoredMessage.h"
#include "driver/mainComposition.h"
#include "platform/Json.h"
#include "platform/Random.h"

namespace parlevo::cli {

using driver::CsGlobals;
using platform::DateTime;

namespace {

// Local time with the seconds dropped, from 0 to 1439.
int minuteOfDay(DateTime t) {
    const auto l = t.local();
    return l.hour * 60 + l.minute;
}

// "HH:MM" as minutes of the day.
std::optional<int> clockMinutes(std::string_view s) {
    const size_t colon = s.find(':');
    // The hour may have one or two characters, the minute must have exactly two: "9:05" has its
    // colon at 1 and a length of 4, and gives 545.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || s.size() != colon + 3) return std::nullopt;
    const auto h = wholeNumber(s.substr(0, colon));
    const auto m = wholeNumber(s.substr(colon + 1));
    // A minus sign gets past the length test, so negative numbers are refused here. 24:00 is
    // allowed as the end of a day and gives 1440.
    if (!h || !m || *h < 0 || *h > 24 || *m < 0 || *m > 59 || (*h == 24 && *m != 0)) return std::nullopt;
    return static_cast<int>(*h * 60 + *m);
}

// Reads a span such as "22:00-06:30", which gives 1320 and 390: a start later than the end is
// accepted and means a span over midnight. Without a dash there is no second time, and the value
// is refused.
DaySpan daySpan(const std::string& word, std::string_view value) {
    const size_t dash = value.find('-');
    const auto from = clockMinutes(value.substr(0, dash));
    const auto to = dash == std::string_view::npos ? std::nullopt : clockMinutes(value.substr(dash + 1));
    if (!from || !to || *from == *to) throw ProfileError(word + ": \"" + std::string(value) + "\" is not HH:MM-HH:MM");
    // 24:00 becomes minute 0, because minuteOfDay never gives 1440.
    return {*from % 1440, *to % 1440};
}

constexpr double QuietSeconds = 3 * 3600;
constexpr double StillChattingSeconds = 300;

struct Offer {
    int32_t thread = 0;
    std::map<std::string, int32_t> answers;
    DateTime since;
    // Leaves `since` out, so the same choice seen again in a later sample still counts as the same
    // one.
    bool same(const Offer& o) const { return thread == o.thread && answers == o.answers; }
};

// Watches the store and the offered choices while a profile plays.
class Monitor final : public driver::StoreListener {
public:
    // Registers itself with the store and the host, then samples once so that choices already on
    // offer are known from the start. The host and the profile are kept by reference and must
    // outlive the monitor.
    Monitor(AutoplayHost& host, const Profile& profile) : host_(host), profile_(profile), start_(host.now()) {
        CsGlobals::storeListeners.add(this);
        host_.onFrame([this] { sample(); });
        sample();
    }
    ~Monitor() override {
        // The frame callback holds `this`, so it has to be cleared before the object goes.
        host_.onFrame({});
        CsGlobals::storeListeners.remove(this);
    }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // Judges a line at the moment it is stored: each expression in its text that implies an hour
    // must fit the present minute of the day. One line can count several times if it holds several
    // such expressions.
    void messageAppended(int32_t dialog, size_t index) override {
        // A catch-up delivers several events at once, each choice after its lines: looking before
        // each line sees every choice before the next one can take its place.
        sample();
        const auto& texts = CsGlobals::allMessage[dialog];
        const auto& times = CsGlobals::allTime[dialog];
        if (index >= texts.size() || index >= times.size()) return;
        // What comes before the opening's end is stored two weeks back; history lines carry their
        // own dates in the past and are not judged.
        const DateTime at = host_.now();
        // Until TwoWeeksPast is set, 14 days are added back: a line stored for the 1st at noon is
        // compared as the 15th at noon.
        const DateTime stored = CsGlobals::TwoWeeksPast ? times[index] : times[index].addDays(14);
        // Two minutes either way still count as now; anything further off is taken for a line with
        // a date of its own.
        if (std::abs(stored.secondsSince(at)) > 120) return;
        const auto m = driver::readStored(texts[index], dialog == driver::mainComposition::GroupChat);
        using Kind = driver::StoredMessage::Kind;
        // The player's own lines count too: an answer is sent whenever the player gives it.
        if (m.kind == Kind::Picture || m.kind == Kind::Voice) return;
        for (const auto& w : hourWindows(m.text)) {
            if (w.fits(minuteOfDay(at))) continue;
            ++tally.offHour;
            Event e = host_.printer().make("off-hour");
            e.num("dialog", dialog).str("text", m.text).str("words", w.words).str("fits", w.span());
            host_.printer().print(e);
        }
    }

    // What is offered now, by dialog.
    static std::map<int32_t, Offer> offers(DateTime now) {
        std::map<int32_t, Offer> out;
        for (const auto& [dialog, byThread] : CsGlobals::allCurrentChoices)
            if (const CsGlobals::Offer* offer = CsGlobals::offered(dialog); offer && !offer->second.empty())
                out[dialog] = {offer->first, offer->second, now};
        return out;
    }

    // Compares the choices on offer with those of the last sample. An unchanged one keeps its
    // first time, and one replaced by another without having been answered is reported as lost. A
    // choice that goes away with nothing in its place is not counted. After that the stretch
    // without anything to answer is opened or closed.
    void sample() {
        const DateTime now = host_.now();
        auto current = offers(now);
        for (auto& [dialog, offer] : current) {
            const auto was = seen_.find(dialog);
            if (was == seen_.end()) continue;
            if (was->second.same(offer)) {
                offer.since = was->second.since;
                continue;
            }
            const auto given = answered_.find(dialog);
            if (given == answered_.end() || !given->second.same(was->second)) lost(dialog, was->second, offer);
        }
        // An answered choice stays on offer until the answer is taken in; once it has gone, what the
        // dialog offers next is new.
        std::erase_if(answered_, [&](const auto& a) {
            const auto it = current.find(a.first);
            return it == current.end() || !it->second.same(a.second);
        });
        // Replaced after the comparisons above, which still need the old state. An answered choice
        // that is still on offer comes back into `seen_` here, which is why `answered_` is kept
        // beside it.
        seen_ = std::move(current);
        if (finished_) return;
        // Choices in ignored dialogs do not count: the player has nothing to do while only those
        // are on offer.
        const bool any = std::any_of(seen_.begin(), seen_.end(), [&](const auto& e) { return !profile_.ignored.contains(e.first); });
        // The ending closes an open stretch and fixes the time from which the days are counted.
        // Later samples return above, so no quiet time is added after the end.
        if (CsGlobals::endGame) {
            if (quietSince_) quiet(*quietSince_, now);
            quietSince_.reset();
            finished_ = true;
            end_ = now;
            tally.ended = true;
        } else if (any && quietSince_) {
            quiet(*quietSince_, now);
            quietSince_.reset();
        } else if (!any && !quietSince_) {
            quietSince_ = now;
        }
    }

    // The player answers the choice of `dialog`: its going away is no loss.
    void answered(int32_t dialog) {
        if (const auto it = seen_.find(dialog); it != seen_.end()) {
            answered_[dialog] = it->second;
            seen_.erase(it);
        }
    }

    // The dialog not ignored whose choice came first.
    std::optional<std::pair<int32_t, Offer>> oldest() const {
        std::optional<std::pair<int32_t, Offer>> best;
        // The comparison is strict and the map is ordered, so among choices seen at the same time
        // the lowest dialog number wins.
        for (const auto& [dialog, offer] : seen_)
            if (!profile_.ignored.contains(dialog) && (!best || offer.since < best->second.since)) best = {dialog, offer};
        return best;
    }
    std::optional<Offer> offer(int32_t dialog) const {
        const auto it = seen_.find(dialog);
        return it == seen_.end() ? std::nullopt : std::optional<Offer>(it->second);
    }

    // Takes a last sample, closes a stretch that is still open and prints the summary. The days
    // run from the monitor's start to the ending, or to now if there was none: 216000 seconds are
    // 2.5 days.
    void finish() {
        sample();
        const DateTime now = host_.now();
        if (quietSince_) quiet(*quietSince_, now);
        quietSince_.reset();
        tally.days = (tally.ended ? end_ : now).secondsSince(start_) / 86400;
        Event e = host_.printer().make("autoplay");
        e.flag("ended", tally.ended);
        e.w.key("days");
        e.w.real32(static_cast<float>(tally.days));
        e.num("answers", tally.answers).num("lostChoices", tally.lostChoices).num("offHour", tally.offHour);
        host_.printer().print(e.num("quiet", tally.quiet));
    }

    AutoplayTally tally;

private:
    // Reports the choice that went and the thread whose choice took its place. The state is added
    // if the host has a game context and the thread still stands at a state with choices;
    // otherwise that key is absent.
    void lost(int32_t dialog, const Offer& was, const Offer& by) {
        ++tally.lostChoices;
        Event e = host_.printer().make("lost-choice");
        e.num("dialog", dialog).num("thread", was.thread);
        // The thread stays at the choice whose buttons went.
        if (const auto* gc = host_.context())
            for (const auto& th : gc->Threads())
                if (th.MID() == static_cast<uint32_t>(was.thread) && th.MCurrentState())
                    if (const auto* s = th.state(th.MCurrentState()); s && !s->buildChoices().empty())
                        e.num("state", s->getID());
        e.str("offered", was.since.toIso()).num("by", by.thread);
        e.w.key("answers");
        e.w.startArray();
        for (const auto& [text, next] : was.answers) e.w.string(text);
        e.w.endArray();
        host_.printer().print(e);
    }

    // Reports the waking stretches of [from, to) longer than three hours.
    void quiet(DateTime from, DateTime to) {
        // Sleep cuts the span into pieces that are judged one by one. With sleep from midnight to
        // 08:00, a span from 20:00 to noon the next day gives two events of four hours each, not
        // one of sixteen. Hours at work count as waking time and do not cut it.
        std::optional<DateTime> awakeSince;
        const auto close = [&](DateTime end) {
            // Exactly three hours are not reported, and without an open stretch this call does
            // nothing.
            if (awakeSince && end.secondsSince(*awakeSince) > QuietSeconds) {
                ++tally.quiet;
                Event e = host_.printer().make("quiet");
                e.str("from", awakeSince->toIso()).str("to", end.toIso());
                e.w.key("hours");
                e.w.real32(static_cast<float>(end.secondsSince(*awakeSince) / 3600));
                host_.printer().print(e);
            }
            awakeSince.reset();
        };
        for (DateTime t = from; t < to;) {
            if (profile_.asleepAt(t)) close(t);
            else if (!awakeSince) awakeSince = t;
            // Between the player's turns of the day nothing changes.
            t = profile_.nextChange(t, to);
        }
        close(to);
    }

    AutoplayHost& host_;
    const Profile& profile_;
    DateTime start_;
    DateTime end_;
    // The offers of the last sample by dialog, less those answered since.
    std::map<int32_t, Offer> seen_;
    // Offers the player has answered, kept until the dialog shows something else or nothing.
    std::map<int32_t, Offer> answered_;
    // Set while there is nothing for the player to answer, and empty otherwise.
    std::optional<DateTime> quietSince_;
    bool finished_ = false;
};

}  // namespace

bool Profile::asleepAt(DateTime t) const { return asleep && asleep->contains(minuteOfDay(t)); }

// Awake and not at work. On days 0 and 6 of the week the working hours do not apply, judged by the
// local day that `t` falls on.
bool Profile::available(DateTime t) const {
    if (asleepAt(t)) return false;
    if (!work) return true;
    const auto l = t.local();
    return l.dayOfWeek == 0 || l.dayOfWeek == 6 || !work->contains(l.hour * 60 + l.minute);
}

// Finds the next moment at which the player falls asleep, wakes, or starts or stops work, but none
// later than `limit`. The result lies after `t` whenever `limit` does, and the loops that step
// from turn to turn rely on that to move forward.
DateTime Profile::nextChange(DateTime t, DateTime limit) const {
    if (!asleep && !work) return limit;
    const bool now = available(t);
    const bool sleeping = asleepAt(t);
    const auto l = t.local();
    // The next whole minute, then minute by minute: the turns of the day lie on whole minutes.
    DateTime m = t.addTicks(-(static_cast<int64_t>(l.second) * DateTime::TicksPerSecond + l.fractionTicks)).addSeconds(60);
    for (; m < limit; m = m.addSeconds(60))
        if (available(m) != now || asleepAt(m) != sleeping) return m;
    return limit;
}

// Applies the words from left to right: a later delay, sleep or work setting replaces an earlier
// one, while ignored dialogs add up. The word "awake" is accepted and changes nothing.
Profile parseProfile(const std::vector<std::string>& words) {
    Profile p;
    for (const auto& word : words) {
        const size_t eq = word.find('=');
        // Without "=" the position is npos and the name is the whole word.
        const std::string name = word.substr(0, eq);
        const std::string_view value = eq == std::string::npos ? std::string_view() : std::string_view(word).substr(eq + 1);
        if (name == "asleep") {
            p.asleep = eq == std::string::npos ? DaySpan{0, 8 * 60} : daySpan(name, value);
        } else if (name == "work") {
            p.work = eq == std::string::npos ? DaySpan{9 * 60, 19 * 60} : daySpan(name, value);
        } else if (word == "minutes") {
            p.minDelay = 60;
            p.maxDelay = 15 * 60;
        } else if (word == "hours") {
            p.minDelay = 3600;
            p.maxDelay = 4 * 3600;
        } else if (name == "delay" && eq != std::string::npos) {
            const size_t dash = value.find('-');
            const auto lo = wholeNumber(value.substr(0, dash));
            // A single number stands for both ends: "delay=30" waits exactly 30 seconds.
            const auto hi = dash == std::string_view::npos ? lo : wholeNumber(value.substr(dash + 1));
            if (!lo || !hi || *lo < 0 || *hi < *lo || *hi > 7 * 86400)
                throw ProfileError("delay: \"" + std::string(value) + "\" is not MIN-MAX seconds up to a week");
            p.minDelay = static_cast<int>(*lo);
            p.maxDelay = static_cast<int>(*hi);
        } else if (name == "ignore" && eq != std::string::npos) {
            std::string_view rest = value;
            while (true) {
                const size_t comma = rest.find(',');
                const auto d = wholeNumber(rest.substr(0, comma));
                // An empty item, as in "3,,7", is no whole number and is refused as well.
                if (!d || *d < INT32_MIN || *d > INT32_MAX)
                    throw ProfileError("ignore: \"" + std::string(value) + "\" is not a list of dialog numbers");
                p.ignored.insert(static_cast<int32_t>(*d));
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
        } else if (word != "awake") {
            throw ProfileError("unknown player profile \"" + word + "\"");
        }
    }
    return p;
}

// Each turn of the loop samples, then either waits for a change or gives one answer, until the
// game ends or `seconds` have passed on the host's clock. Every `continue` starts over with a
// fresh look at the time and the offers, so no decision rests on a state from before a wait.
AutoplayTally playProfile(AutoplayHost& host, uint64_t seed, double seconds, const Profile& profile) {
    platform::SeededRandom draw(seed);
    Monitor monitor(host, profile);
    const DateTime deadline = host.now().addSeconds(seconds);
    const auto ended = [] { return CsGlobals::endGame; };
    std::optional<DateTime> lastAnswer;
    while (!CsGlobals::endGame) {
        // What an answer took in since the last frame is gone.
        monitor.sample();
        const DateTime now = host.now();
        if (now >= deadline) break;
        // Caps the waits below, so the host is not asked to run past the player's next turn of the
        // day or the deadline.
        const double untilChange = profile.nextChange(now, deadline).secondsSince(now);
        if (!profile.available(now)) {
            host.leaveDialogs();
            host.runUntil(ended, untilChange);
            continue;
        }
        const auto first = monitor.oldest();
        if (!first) {
            // The frame callback keeps the monitor up to date while the host runs, so this
            // condition sees a new choice as it appears.
            host.runUntil([&] { return CsGlobals::endGame || monitor.oldest().has_value(); }, untilChange);
            continue;
        }
        const auto [dialog, offer] = *first;
        // Back at the phone, the player answers what waits, and what comes within five minutes of an answer, at once.
        const bool chatting = lastAnswer && offer.since.secondsSince(*lastAnswer) <= StillChattingSeconds;
        // The upper bound of range() is exclusive, hence the + 1, which lets the longest delay be
        // drawn too.
        const int delay = chatting ? 0 : draw.range(profile.minDelay, profile.maxDelay + 1);
        if (delay > 0) {
            // With a delay of 1800 seconds and a turn of the day in 600, the host runs 600 and the
            // loop starts over; a new delay may then be drawn.
            const double wait = std::min<double>(delay, untilChange);
            host.runUntil(ended, wait);
            if (CsGlobals::endGame) break;
            // Called away before answering: the choice is seen again on return.
            if (wait < delay) continue;
            const auto still = monitor.offer(dialog);
            // The choice went away or was replaced during the wait, so there is nothing left here
            // to answer.
            if (!still || !still->same(offer)) continue;
        }
        std::vector<std::string> texts;
        for (const auto& [text, next] : offer.answers) texts.push_back(text);
        const auto& text = texts[static_cast<size_t>(draw.range(0, static_cast<int>(texts.size())))];
        // Told first, because the answer can store lines, and each stored line makes the monitor
        // sample: it would take the replaced choice for a lost one.
        monitor.answered(dialog);
        host.answer(dialog, text);
        lastAnswer = host.now();
        ++monitor.tally.answers;
    }
    // Must come before the tally is copied, as it adds the last quiet stretch and the number of
    // days.
    monitor.finish();
    return monitor.tally;
}

// Returns an empty string if the tally meets the expectation and otherwise says why not. Words
// that form no valid expectation throw instead, so a misspelt one cannot pass for met.
std::string unmetExpectation(const AutoplayTally& tally, const std::vector<std::string>& words) {
    if (words.empty()) throw ProfileError("expect: nothing to expect");
    const std::string& what = words[0];
    if (what == "ending") {
        if (words.size() > 2) throw ProfileError("expect: unexpected \"" + words[2] + "\"");
        std::optional<double> days;
        if (words.size() == 2) {
            days = decimalNumber(words[1]);
            // Written as a negated comparison so that "nan", which from_chars accepts as a number,
            // is refused too.
            if (!days || !(*days >= 0)) throw ProfileError("expect ending: \"" + words[1] + "\" is not a number of days");
        }
        if (!tally.ended) return "no ending was reached";
        // The limit itself still passes: "ending 3" accepts 3.0 days and turns down 3.2.
        if (days && tally.days > *days)
            return "the ending came after " + platform::json::shortestFloat(static_cast<float>(tally.days)) + " days";
        return {};
    }
    // "no quiet" is unmet from the first such event on, "some quiet" as long as there is none.
    if ((what == "no" || what == "some") && words.size() == 2) {
        const std::string& event = words[1];
        int count = 0;
        if (event == "lost-choice") count = tally.lostChoices;
        else if (event == "off-hour") count = tally.offHour;
        else if (event == "quiet") count = tally.quiet;
        else throw ProfileError("expect: unknown event \"" + event + "\"");
        if (what == "no" && count > 0) return std::to_string(count) + " " + event + " events";
        if (what == "some" && count == 0) return "no " + event + " event";
        return {};
    }
    throw ProfileError("expect: \"" + what + "\" is not ending, no or some");
}

}  // namespace parlevo::cli
