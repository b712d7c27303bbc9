/*
 * Plays the game from a script, one command per line, against a simulated clock, network, alerts
 * and sound, and stops at the first command that fails. Runner keeps one Services for the whole
 * script and one Game at a time; a restart destroys the Game and builds another on the same
 * services. Commands act on the Game and then let time run, and after a frame the observer
 * compares the game with what it has already reported before the player model's hook gets its
 * turn. Much of the game's state lives in the statics of CsGlobals, outside the Game object, so it
 * has to be reset by hand at the start of a script and at a restart.
 */
#include "Run.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "events/EventLines.h"
#include "Numbers.h"
#include "PlayerModel.h"
#include "chat/Controller_Dialog.h"
#include "chat/InitDialogue.h"
#include "chat/InitListOfDialog.h"
#include "chat/opacityChange.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "persistence/progressSaving.h"
#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Scheduler.h"
#include "platform/Simulated.h"
#include "scene/Canvas.h"
#include "statistic/WebTextFileChecker.h"
#include "statistic/achievement.h"
#include "driver/StoreRecord.h"

namespace parlevo::cli {
namespace fs = std::filesystem;
using driver::CsGlobals;
using platform::DateTime;
using platform::json::LineWriter;

namespace {

// A failed script command: the line and why.
struct CommandFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The platform services of one run: they outlive the game processes a script restarts.
struct Services {
    // Members are built in the order of their declaration, and later ones take references or
    // addresses of earlier ones: printer needs clock, frameLoop needs scheduler and http, time
    // needs clock and frameLoop. Keep that order when adding a service. The casts to unique_ptr of
    // Http give both branches of the conditional a common type, which the two concrete pointers
    // lack.
    Services(const RunOptions& o, std::ostream& out)
        : clock(o.start.value_or(platform::SystemClock().now())),
          random(o.seed),
          resources(o.assets),
          device(o.data),
          printer(out, clock),
          http(o.server.empty() ? std::unique_ptr<platform::Http>(std::make_unique<platform::OfflineHttp>())
                                : std::unique_ptr<platform::Http>(std::make_unique<platform::CurlHttp>()),
               printer),
          frameLoop(scheduler, &http),
          notifications(clock),
          audio(resources),
          time(clock, frameLoop),
          services{&clock,     &random,        &resources, &device, &scheduler, &frameLoop,
                   &http,      &notifications, &alerts,    &audio,  &vibration, &browser},
          scope(services) {
        // The simulated player has no sound device to move it along, so the length of each frame
        // does it.
        frameLoop.addFrameCallback([this](double delta) { audio.player.advance(delta); },
                                   [this] { return audio.player.isPlaying(); });
        // Answers from a real server arrive in real time; the simulated clock waits for them.
        if (!o.server.empty()) time.setNetworkWait(35);
    }

    platform::SimulatedClock clock;
    platform::SeededRandom random;
    platform::FolderResources resources;
    platform::DesktopDevice device;
    Printer printer;
    platform::Scheduler scheduler;
    LoggingHttp http;
    platform::FrameLoop frameLoop;
    platform::SimulatedNotifications notifications;
    platform::SimulatedAlerts alerts;
    platform::SimulatedAudio audio;
    platform::SimulatedVibration vibration;
    platform::SimulatedBrowser browser;
    platform::SimulatedTime time;
    // Holds the addresses of the members above, so a Services must stay where it was built; a copy
    // would still point into the first one.
    platform::Platform services;
    // Declared last, so it is built when the services exist and is destroyed before them.
    platform::ScopedPlatform scope;
};

// One run of the game as a process would hold it: screens, server exchange and driver.
struct Game {
    // The canvas comes first because the screens and the driver are built on it. An empty server
    // name selects the checker's default address, but Services has then chosen OfflineHttp to
    // carry the requests.
    Game(Services& s, const std::string& server)
        : canvas(s.services),
          bubbles(canvas),
          dialogue(canvas, bubbles),
          list(canvas),
          checker(s.http, server.empty() ? statistic::WebTextFileChecker::defaultBaseURL() : server),
          reporter(checker, s.printer),
          driver(canvas) {
        canvas.server = &reporter;
    }
    // Members are destroyed in reverse order, so the reporter goes before the canvas; without this
    // the canvas would hold a dangling pointer for the rest of the teardown.
    ~Game() { canvas.server = nullptr; }

    scene::Canvas canvas;
    chat::InitDialogue bubbles;
    chat::Controller_Dialog dialogue;
    chat::InitListOfDialog list;
    statistic::WebTextFileChecker checker;
    ReportingServer reporter;
    driver::mainComposition driver;
};

// Splits a script line into words; "..." keeps blanks, # outside quotes starts a comment.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    // Tells that a word has begun even while cur is empty, so that "" counts as an empty word.
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                cur += line[++i];
            } else if (c == '"') {
                // The closing quote does not end the word: a"b c"d is the single word ab cd.
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == '#') {
            // Cuts even in the middle of a word: ab#c leaves ab, which is still added after the
            // loop.
            break;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // Without the test a run of blanks would add empty words. The carriage return counts
            // as a blank so that scripts with Windows line ends read the same.
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (quoted) throw CommandFailed("unterminated quotation");
    if (any) out.push_back(cur);
    return out;
}

double seconds(const std::string& s) {
    const auto v = decimalNumber(s);
    // The negated comparison also refuses NaN, for which *v < 0 would be false. The upper bound,
    // nearly 32 years, refuses infinity too.
    if (!v || !(*v >= 0) || *v > 1e9) throw CommandFailed("\"" + s + "\" is not a number of seconds");
    return *v;
}

int64_t integer(const std::string& s) {
    const auto v = wholeNumber(s);
    if (!v) throw CommandFailed("\"" + s + "\" is not a whole number");
    return *v;
}

// A dialog identifier: a whole number that fits, never one cut down to fit.
int32_t dialogNumber(const std::string& s) {
    // Read in 64 bits and checked before the cast: 4294967297 would otherwise become dialog 1.
    const int64_t v = integer(s);
    if (v < INT32_MIN || v > INT32_MAX) throw CommandFailed("\"" + s + "\" is out of the range of dialog identifiers");
    return static_cast<int32_t>(v);
}

// The latest moment the simulated clock may reach: what the game writes stays readable, years past
// 9999 are not.
const DateTime LatestClock = *DateTime::parse("9999-01-01T00:00:00Z");

class Runner {
public:
    // The frame callback is added before boot(), so frames run during start-up are observed as
    // well. It captures this, so a Runner must not be moved.
    Runner(const RunOptions& o, std::ostream& out) : options_(o), services_(o, out), observer_(services_.printer) {
        services_.frameLoop.addFrameCallback([this](double) { check(); });
        boot();
    }

    // Expects at least one word; runScript skips empty lines. A failure is thrown as CommandFailed
    // and ends the script, so a command that fails halfway is not rolled back.
    void execute(const std::vector<std::string>& w) {
        const std::string& cmd = w[0];
        const auto arg = [&](size_t i) -> const std::string& {
            if (i >= w.size()) throw CommandFailed(cmd + ": missing argument");
            return w[i];
        };
        // Here n counts the command itself: noMore(2) allows the command and one argument.
        const auto noMore = [&](size_t n) {
            if (w.size() > n) throw CommandFailed(cmd + ": unexpected \"" + w[n] + "\"");
        };
        if (cmd == "wait") {
            noMore(2);
            services_.time.advance(room(seconds(arg(1))));
        } else if (cmd == "until-choice") {
            noMore(3);
            // Left empty, it means a choice in whichever dialog. The word any holds the place so
            // that a time can follow, as in until-choice any 60.
            std::optional<int32_t> dialog;
            if (w.size() > 1 && w[1] != "any") dialog = dialogNumber(w[1]);
            // The default of 604800 seconds is seven days.
            const double max = room(w.size() > 2 ? seconds(w[2]) : 604800);
            if (!runUntil([&] { return dialog ? !offered(*dialog).empty() : anyOffered().has_value(); }, max))
                throw CommandFailed("no choice " + (dialog ? "in dialog " + std::to_string(*dialog) : std::string("at all")) +
                                    " within " + platform::json::shortestFloat(static_cast<float>(max)) + " s");
        } else if (cmd == "until-end") {
            noMore(2);
            const double max = room(w.size() > 1 ? seconds(w[1]) : 604800);
            if (!runUntil([] { return CsGlobals::endGame; }, max)) throw CommandFailed("the game did not end in time");
        } else if (cmd == "answer") {
            noMore(3);
            const auto dialog = dialogNumber(arg(1));
            const std::string& which = arg(2);
            const auto answers = offered(dialog);
            std::string text;
            // A word of digits alone is a position counted from 0, so with three answers 0 to 2
            // are valid; an answer whose own text is only digits can be picked by position only.
            // The test for an empty word is needed because all_of holds for an empty range.
            if (!which.empty() && std::all_of(which.begin(), which.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const auto n = wholeNumber(which);
                // A row of digits too long for a whole number has no value and is refused like a
                // position past the end.
                if (!n || *n >= static_cast<int64_t>(answers.size()))
                    throw CommandFailed("dialog " + std::to_string(dialog) + " offers " + std::to_string(answers.size()) +
                                        " answers, not " + which);
                text = answers[static_cast<size_t>(*n)];
            } else {
                text = which;
                if (std::find(answers.begin(), answers.end(), text) == answers.end())
                    throw CommandFailed("dialog " + std::to_string(dialog) + " does not offer \"" + text + "\"");
            }
            answer(dialog, text);
        } else if (cmd == "open") {
            noMore(2);
            open(dialogNumber(arg(1)));
        } else if (cmd == "back") {
            noMore(1);
            back();
        } else if (cmd == "autoplay") {
            const int64_t seed = integer(arg(1));
            // Checked before the cast to unsigned, which would turn -1 into a huge seed.
            if (seed < 0) throw CommandFailed("autoplay: the seed must not be negative");
            // The longest time is optional before the profile's words.
            const bool timed = w.size() > 2 && decimalNumber(w[2]).has_value();
            const double max = room(timed ? seconds(w[2]) : 604800);
            // autoplay 7 minutes has three words and its profile starts at index 2; autoplay 7
            // 3600 minutes has four and it starts at index 3. With no words left over, the plain
            // autoplay below runs instead.
            if (w.size() > (timed ? 3u : 2u)) {
                Profile profile;
                try {
                    profile = parseProfile({w.begin() + (timed ? 3 : 2), w.end()});
                } catch (const ProfileError& e) {
                    throw CommandFailed(std::string("autoplay: ") + e.what());
                }
                Host host(*this);
                lastTally_ = playProfile(host, static_cast<uint64_t>(seed), max, profile);
                // The return skips the check at the end of execute, so it is made here.
                observer_.check(game_ ? &game_->canvas : nullptr, game_ ? &game_->driver : nullptr);
                return;
            }
            // A generator of its own, so that picking answers takes no numbers from the one the
            // game draws on.
            platform::SeededRandom draw(static_cast<uint64_t>(seed));
            // The limit covers the whole play, not one wait: with 100 seconds allowed and a first
            // choice after 60, the next wait gets at most 40.
            const DateTime until = services_.clock.now().addSeconds(max);
            while (!CsGlobals::endGame) {
                const double left = until.secondsSince(services_.clock.now());
                if (left <= 0 || !runUntil([&] { return CsGlobals::endGame || anyOffered().has_value(); }, left))
                    throw CommandFailed("the game did not end within " +
                                        platform::json::shortestFloat(static_cast<float>(max)) + " s");
                // The wait also stops at an ending, when there may be no offer left and
                // anyOffered() would have no value to take.
                if (CsGlobals::endGame) break;
                const int32_t dialog = *anyOffered();
                const auto answers = offered(dialog);
                // There is at least one answer to draw from, because anyOffered() passes over
                // empty offers.
                answer(dialog, answers[static_cast<size_t>(draw.range(0, static_cast<int>(answers.size())))]);
            }
        } else if (cmd == "expect") {
            // An autoplay without a profile does not touch the tally, so expect still speaks of
            // the last one that had a profile.
            if (!lastTally_) throw CommandFailed("expect: no autoplay with a player profile ran before");
            std::string unmet;
            try {
                unmet = unmetExpectation(*lastTally_, {w.begin() + 1, w.end()});
            } catch (const ProfileError& e) {
                throw CommandFailed(e.what());
            }
            if (!unmet.empty()) throw CommandFailed("expect: " + unmet);
        } else if (cmd == "pause") {
            noMore(2);
            // The time is checked before pausing, so a refused command leaves the game running as
            // it was.
            const double s = room(seconds(arg(1)));
            pause();
            services_.time.advance(s);
            game_->driver.onFocus(true);
            settle();
        } else if (cmd == "restart") {
            noMore(2);
            const double s = room(seconds(arg(1)));
            // Must come before the reset, because pause() uses the driver and its schedule.
            pause();
            // Destroyed here, not by the assignment in boot(), which would build the new Game
            // while the old one still existed; the old one also goes before the globals are reset
            // under it.
            game_.reset();
            // Moves the clock alone: there is no game whose frames could run meanwhile.
            services_.clock.advance(s);
            CsGlobals::resetAllCsGlobals();
            CsGlobals::FontCoefficient = 1.0f;
            CsGlobals::platformSettings = {};
            boot();
        } else if (cmd == "set") {
            noMore(3);
            set(arg(1), arg(2));
        } else if (cmd == "reset") {
            noMore(1);
            game_->driver.onClickResetProgress();
            // The confirmation is pressed by its label, so this text must match the button's
            // exactly.
            services_.alerts.press("Заново");
            // Comes before settle(), so that the wiped progress is not compared with the old one
            // while the first steps of the new play are still reported.
            observer_.forget();
            settle();
        } else if (cmd == "dump") {
            noMore(1);
            persistence::progressSaving ps;
            ps.saveStore(driver::StoreRecord());
            std::string body = platform::json::toLine(ps.globalData);
            Event e = services_.printer.make("store");
            std::string head = e.done();
            head.pop_back();  // drop "}" and splice the store's members in
            // Joins two JSON objects into one line: {"x":1} and {"a":2} become {"x":1,"a":2}.
            services_.printer.raw(head + "," + body.substr(1));
        } else {
            throw CommandFailed("unknown command \"" + cmd + "\"");
        }
        // A command may change the game without running a frame; this reports such changes before
        // the next line is read.
        observer_.check(game_ ? &game_->canvas : nullptr, game_ ? &game_->driver : nullptr);
    }

private:
    // The seconds, when the clock can move that far and stay within the calendar.
    double room(double s) const {
        // Landing exactly on the limit is allowed: from 9998-12-31T00:00:00Z, 86400 seconds pass
        // and 86401 are refused.
        if (services_.clock.now().addSeconds(s) > LatestClock)
            throw CommandFailed(platform::json::shortestFloat(static_cast<float>(s)) +
                                " s would move the clock past the year 9998, beyond which dates cannot be kept");
        return s;
    }
    // A new process: what the progress file brings back is not news, what start-up delivers is.
    void boot() {
        game_ = std::make_unique<Game>(services_, options_.server);
        game_->driver.start();
        // Belongs between start() and settle(): any later, and it would swallow what start-up
        // delivers.
        observer_.forget();
        settle();
    }
    // Lets what a command started take its first step.
    void settle() {
        services_.time.advance(0);
        observer_.check(game_ ? &game_->canvas : nullptr, game_ ? &game_->driver : nullptr);
    }
    bool runUntil(const std::function<bool()>& done, double max) {
        // Reports what changed since the last check before time moves on. The limit is not checked
        // here; callers pass it through room() first.
        observer_.check(game_ ? &game_->canvas : nullptr, game_ ? &game_->driver : nullptr);
        return services_.time.runUntil(done, max);
    }
    void check() {
        // There is no Game while boot() is building one, so the observer is given null pointers
        // then.
        observer_.check(game_ ? &game_->canvas : nullptr, game_ ? &game_->driver : nullptr);
        if (frameHook_) frameHook_();
    }
    // The run as a player model sees it.
    class Host final : public AutoplayHost {
    public:
        explicit Host(Runner& r) : r_(r) {}
        DateTime now() const override { return r_.services_.clock.now(); }
        // Each wait of the model is held against the calendar limit afresh; going past it throws
        // CommandFailed out of playProfile and ends the script.
        bool runUntil(const std::function<bool()>& done, double seconds) override { return r_.runUntil(done, r_.room(seconds)); }
        void answer(int32_t dialog, const std::string& text) override { r_.answer(dialog, text); }
        void leaveDialogs() override {
            if (CsGlobals::currentDialog != -1) r_.back();
        }
        // The Runner keeps the hook, not this Host, so it stays in force after the Host is gone
        // until an empty function replaces it. What it captures has to live that long.
        void onFrame(std::function<void()> hook) override { r_.frameHook_ = std::move(hook); }
        const core::gameContext* context() const override { return r_.game_ ? r_.game_->driver.Context() : nullptr; }
        Printer& printer() override { return r_.services_.printer; }

    private:
        Runner& r_;
    };
    void pause() {
        // The list of sent notifications grows over the whole script; only those past this mark
        // belong to the present pause.
        const size_t before = services_.notifications.sent.size();
        game_->driver.onPause(true);
        std::set<std::pair<std::string, int64_t>> sent;
        for (size_t i = before; i < services_.notifications.sent.size(); ++i) {
            const auto& n = services_.notifications.sent[i].notification;
            sent.emplace(n.text, n.fireTime.ticks());
        }
        // Prints what the driver planned, and marks an entry as sent when the platform received
        // one with the same text and the same moment.
        for (const auto& entry : game_->driver.schedule) {
            Event e = services_.printer.make("notification");
            e.str("text", entry.Text).str("fire", entry.FireTime.toIso());
            services_.printer.print(e.flag("sent", sent.contains({entry.Text, entry.FireTime.ticks()})));
        }
    }
    static std::vector<std::string> offered(int32_t dialog) {
        std::vector<std::string> out;
        const CsGlobals::Offer* offer = CsGlobals::offered(dialog);
        if (!offer) return out;
        // The order here gives the positions that the answer command counts. The state is left
        // out; answer() looks it up by text.
        for (const auto& [text, state] : offer->second) out.push_back(text);
        return out;
    }
    static std::optional<int32_t> anyOffered() {
        for (const auto& [dialog, byThread] : CsGlobals::allCurrentChoices)
            if (const CsGlobals::Offer* offer = CsGlobals::offered(dialog); offer && !offer->second.empty()) return dialog;
        return std::nullopt;
    }
    // Takes the player's way through the list: leaves the dialog that is open, needs a row for the
    // wanted one and taps it. A dialog already open is left alone.
    void open(int32_t dialog) {
        if (CsGlobals::currentDialog == dialog) return;
        if (CsGlobals::currentDialog != -1) back();
        const bool listed = std::any_of(game_->list.rows.begin(), game_->list.rows.end(),
                                        [&](const auto& row) { return row.origin == dialog; });
        if (!listed) throw CommandFailed("the dialog list has no row for dialog " + std::to_string(dialog));
        game_->list.tapRow(dialog);
        // The tap reports nothing back, so success is read from the global it should have changed.
        if (CsGlobals::currentDialog != dialog) throw CommandFailed("dialog " + std::to_string(dialog) + " did not open");
    }
    void back() {
        // -1 stands for no open dialog. It is set first so that the list is loaded with none open.
        CsGlobals::currentDialog = -1;
        game_->list.loadList();
    }
    // The text must be one of offered(dialog), since at() throws for others. The offer is looked
    // up after open(), which may fail or run game code.
    void answer(int32_t dialog, const std::string& text) {
        open(dialog);
        const CsGlobals::Offer* offer = CsGlobals::offered(dialog);
        if (!offer) throw CommandFailed("dialog " + std::to_string(dialog) + " offers no answers");
        // Read before the tap, which may change the offer that the pointer refers to.
        const int32_t state = offer->second.at(text);
        game_->dialogue.tapAnswer(text);
        Event e = services_.printer.make("answer");
        services_.printer.print(e.num("dialog", dialog).str("text", text).num("state", state));
        observer_.check(game_ ? &game_->canvas : nullptr, game_ ? &game_->driver : nullptr);
    }
    void set(const std::string& name, const std::string& value) {
        // Called only in the branches that need it, so a number for speedTyping or mode is never
        // judged as true or false.
        const auto boolean = [&] {
            if (value == "true" || value == "1") return true;
            if (value == "false" || value == "0") return false;
            throw CommandFailed(name + " takes true or false, not \"" + value + "\"");
        };
        if (name == "speedTyping") {
            // Finiteness is tested on the float that gets stored: 1e39 is finite as a double but
            // not as a float.
            const auto speed = decimalNumber(value);
            // Infinity and NaN would make the typing delays and the saved game meaningless.
            if (!speed || !std::isfinite(static_cast<float>(*speed)))
                throw CommandFailed("speedTyping takes a finite number, not \"" + value + "\"");
            CsGlobals::speedTyping = static_cast<float>(*speed);
        } else if (name == "pushNotification") {
            CsGlobals::pushNotification = boolean();
        } else if (name == "soundNotification") {
            CsGlobals::soundNotification = boolean();
        } else if (name == "vibrationNotification") {
            CsGlobals::vibrationNotification = boolean();
        } else if (name == "backgroundPlay") {
            CsGlobals::backgroundPlay = boolean();
        } else if (name == "startAtLogin") {
            CsGlobals::startAtLogin = boolean();
        } else if (name == "quietHours") {
            CsGlobals::quietHours = boolean();
        } else if (name == "fastMode") {
            if (!game_->driver.setFastMode(boolean()))
                throw CommandFailed("fastMode is offered once a play-through has reached an ending");
        } else if (name == "mode") {
            const int64_t m = integer(value);
            // Checked before the cast, so that the enumeration never receives a number outside 0
            // to 2.
            if (m < 0 || m > 2) throw CommandFailed("mode is 0, 1 or 2");
            CsGlobals::mode = static_cast<CsGlobals::Mode>(m);
        } else {
            throw CommandFailed("unknown setting \"" + name + "\"");
        }
    }

    // A reference, read again at each boot: the caller's options must outlive the Runner.
    const RunOptions& options_;
    Services services_;
    Observer observer_;
    // Declared after the services and the observer, so it is destroyed before them; its reporter
    // and checker refer to the services.
    std::unique_ptr<Game> game_;
    std::function<void()> frameHook_;
    // Empty until an autoplay with a profile has finished; restart and reset leave it in place.
    std::optional<AutoplayTally> lastTally_;
};

}  // namespace

// Returns 0 when the whole script ran and 1 at the first failed command. The globals are cleared
// first because they outlast an earlier run in the same process. Building the Runner already
// starts the game, so even an empty script boots it.
int runScript(const RunOptions& options, std::istream& script, std::ostream& out) {
    CsGlobals::resetAllCsGlobals();
    Runner runner(options, out);
    std::string line;
    // Blank and comment lines are counted too, so the number reported matches the line in the
    // script.
    for (int number = 1; std::getline(script, line); ++number) {
        try {
            // Split inside the try, so that an unterminated quotation is reported with its line
            // like a failed command.
            const auto w = words(line);
            if (w.empty()) continue;
            runner.execute(w);
        } catch (const CommandFailed& e) {
            LineWriter f;
            f.startObject();
            f.key("event");
            f.string("failed");
            f.key("line");
            f.integer(number);
            f.key("why");
            f.string(e.what());
            f.endObject();
            out << f.text() << '\n';
            return 1;
        }
    }
    return 0;
}

}  // namespace parlevo::cli
