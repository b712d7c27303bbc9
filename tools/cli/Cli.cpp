/*
 * Turns a command line into Options and runs the one command it names. The lint, graph, check and
 * run commands are handed on with the options they need, while describe and events are carried out
 * here: they install a set of platform services, load the story into a game context and print it
 * as JSON, one object a line. Results go to `out`, messages to `err`, and both a bad command line
 * and a failure while working end in exit code 2.
 */
#include "Cli.h"

#include <fstream>
#include <iostream>

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "core/gameContext.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "scene/Canvas.h"
#include "events/EventLines.h"
#include "Numbers.h"
#include "Run.h"
#include "StoryChecks.h"
#include "StoryTools.h"

namespace parlevo::cli {
namespace fs = std::filesystem;
using platform::json::LineWriter;

namespace {

// Thrown for a command line that cannot be used. It is a type of its own so that run() can print
// the usage text after the message, which it does not do for errors met while working.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr const char* Usage =
    "usage: parlevo-cli describe [--assets DIR] [--data DIR] [--verbose]\n"
    "       parlevo-cli events --now ISO [--answer THREAD:STATE]... [--assets DIR] [--data DIR] [--verbose]\n"
    "       parlevo-cli lint [--assets DIR] [--against OLD_ASSETS|RELEASED_LIST]\n"
    "       parlevo-cli check [--assets DIR]\n"
    "       parlevo-cli graph [--assets DIR]\n"
    "       parlevo-cli run [--assets DIR] [--data DIR] [--start ISO] [--server URL] [--seed N] [--verbose] [SCRIPT]\n";

fs::path bundledAssets() {
#ifdef PARLEVO_BUNDLED_ASSETS
    return PARLEVO_BUNDLED_ASSETS;
#else
    // Without a path set at build time the folder is looked for relative to the working directory.
    return "assets";
#endif
}

struct Options {
    std::string command;
    fs::path assets = bundledAssets();
    fs::path data;
    // Set for the events command alone, which requires it. Its presence later decides whether the
    // simulated clock or the system clock is installed.
    std::optional<platform::DateTime> now;
    std::vector<std::pair<int32_t, int32_t>> answers;
    bool verbose = false;
    std::optional<platform::DateTime> start;
    std::string server;
    uint64_t seed = 1;
    std::string script;
    std::optional<fs::path> against;
};

// The clock of a run or of `events` starts here at the earliest and the latest: a story writes
// history up to a hundred years back and plays on for a long while, and every date it writes must
// stay within the years 1 to 9999 that the files can hold.
const platform::DateTime EarliestStart = *platform::DateTime::parse("0200-01-01T00:00:00Z");
const platform::DateTime LatestStart = *platform::DateTime::parse("9900-01-01T00:00:00Z");

// Reads the value of --now or --start; `option` is there for the error text. A value that parses
// can still be refused for lying outside the two limits above.
platform::DateTime startTime(const std::string& option, const std::string& v) {
    const auto t = platform::DateTime::parse(v);
    if (!t) throw UsageError(option + " \"" + v + "\" is not an ISO 8601 date and time that exists");
    if (*t < EarliestStart || *t > LatestStart)
        throw UsageError(option + " \"" + v + "\" lies outside the years 200 to 9899 that a story's dates can span");
    return *t;
}

int32_t parseInt(const std::string& s, const std::string& what) {
    const auto v = wholeNumber(s);
    // The text is read as 64 bits first, so 3000000000 is refused here instead of wrapping round
    // to a negative number.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) throw UsageError(what + " \"" + s + "\" is not a whole number");
    return static_cast<int32_t>(*v);
}

// Reads the command first and then its options in any order. An option that belongs to another
// command, such as --seed after describe, matches no branch and ends as an unknown argument.
Options parse(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    Options o;
    o.command = args[0];
    if (o.command != "describe" && o.command != "events" && o.command != "run" && o.command != "lint" &&
        o.command != "graph" && o.command != "check")
        throw UsageError("unknown command \"" + o.command + "\"");
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the word after the option and moves `i` onto it, so the loop goes on behind the
        // value. `a` refers to the element itself and still names the option afterwards.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--assets") {
            o.assets = value();
        } else if (a == "--data") {
            o.data = value();
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--now" && o.command == "events") {
            o.now = startTime(a, value());
        } else if (a == "--answer" && o.command == "events") {
            const std::string& v = value();
            // Split at the first colon: "3:12" is thread 3 and state 12, while "3:1:2" is refused
            // because "1:2" is not a whole number.
            const size_t colon = v.find(':');
            if (colon == std::string::npos) throw UsageError("--answer \"" + v + "\" is not THREAD:STATE");
            o.answers.emplace_back(parseInt(v.substr(0, colon), "thread"), parseInt(v.substr(colon + 1), "state"));
        } else if (a == "--against" && o.command == "lint") {
            o.against = value();
        } else if (a == "--start" && o.command == "run") {
            o.start = startTime(a, value());
        } else if (a == "--server" && o.command == "run") {
            o.server = value();
            if (!o.server.starts_with("http://") && !o.server.starts_with("https://"))
                throw UsageError("--server \"" + o.server + "\" is not an http or https address");
            // From here on a server address that was given ends in a slash.
            if (!o.server.ends_with("/")) o.server += "/";
        } else if (a == "--seed" && o.command == "run") {
            const int32_t seed = parseInt(value(), "seed");
            if (seed < 0) throw UsageError("--seed must not be negative");
            // The seed came through parseInt, so it lies between 0 and 2147483647 and the cast
            // cannot change it.
            o.seed = static_cast<uint64_t>(seed);
        } else if (o.command == "run" && o.script.empty() && (a == "-" || !a.starts_with("--"))) {
            // The first free word is the script, with "-" for standard input. A second one is
            // refused, as `script` is no longer empty by then.
            o.script = a;
        } else {
            throw UsageError("unknown argument \"" + a + "\"");
        }
    }
    // Checked after the loop, since --now may stand anywhere among the options.
    if (o.command == "events" && !o.now) throw UsageError("events needs --now");
    return o;
}

template <class List>
void strings(LineWriter& w, const List& list) {
    w.startArray();
    for (const auto& s : list) w.string(s);
    w.endArray();
}

// Writes a missing id as null, so the key before it still gets a value and the line keeps its
// shape.
void optionalId(LineWriter& w, core::OptionalId id) {
    if (id)
        w.integer(*id);
    else
        w.null();
}

// Prints where a thread stands. describe() asks for the start states as well; events() leaves them
// out, as it prints these lines after the answers have been played.
void threadLine(std::ostream& out, const core::thread& th, bool withStart) {
    LineWriter w;
    w.startObject();
    w.key("thread");
    optionalId(w, th.MID());
    w.key("lock");
    w.boolean(th.MLock());
    w.key("current");
    optionalId(w, th.MCurrentState());
    if (withStart) {
        w.key("startState");
        w.startArray();
        for (int32_t s : th.StartState()) w.integer(s);
        w.endArray();
    }
    w.endObject();
    out << w.text() << '\n';
}

// Prints each thread's line followed by a line for each of its states. It reads the loaded story
// without starting the game, so the threads appear as they are after loading and init.
void describe(std::ostream& out, const core::gameContext& gc) {
    for (const auto& th : gc.Threads()) {
        threadLine(out, th, true);
        for (const auto& [key, istate] : th.MIDToIState()) {
            // A cast to a reference throws std::bad_cast if the state is of another kind; run()
            // then reports it and returns 2.
            const auto& s = dynamic_cast<const core::AState&>(*istate);
            LineWriter w;
            w.startObject();
            w.key("thread");
            optionalId(w, th.MID());
            w.key("state");
            w.integer(s.getID());
            w.key("kind");
            const std::string_view type = s.jsonTypeName();
            // Drops everything up to the first dot, so "a.b" becomes "b". Without a dot, find
            // gives npos, npos + 1 wraps to 0 and the whole name stays.
            w.string(type.substr(type.find('.') + 1));
            w.key("origin");
            w.integer(s.origin());
            w.key("description");
            w.string(s.getDescription());
            w.key("wait");
            w.integer(s.buildTimeForAnswer());
            // A pause until a time of day says so; the other states' lines stay as they were.
            if (const auto* pause = dynamic_cast<const core::stateWait*>(&s); pause && !pause->mUntil.empty()) {
                w.key("until");
                // With an end the two times are joined by a dash: 08:00 and 09:30 give
                // "08:00-09:30". Without one the start stands alone.
                w.string(pause->mUntilEnd.empty() ? std::string(pause->mUntil)
                                                  : std::string(pause->mUntil) + "-" + std::string(pause->mUntilEnd));
            }
            // A pause that waits for another thread's state names it.
            if (const auto* pause = dynamic_cast<const core::stateWait*>(&s); pause && pause->mAfter) {
                w.key("after");
                w.integer(*pause->mAfter);
            }
            w.key("image");
            w.string(s.buildImagePath());
            w.key("messages");
            strings(w, s.buildMessages());
            w.key("choices");
            writeAnswers(w, s.buildChoices());
            w.key("next");
            w.startArray();
            // A next state that is absent is written as null and keeps its place in the array.
            for (const auto& n : s.getNextStates()) optionalId(w, n);
            w.endArray();
            w.key("endThread");
            w.boolean(s.isEndThread());
            w.key("endGame");
            w.boolean(s.isEndGame());
            w.endObject();
            out << w.text() << '\n';
        }
    }
}

// Prints one queued event. `Choices` is dereferenced without a test, so it must point to a map, if
// only an empty one.
void eventLine(std::ostream& out, const core::eventState& e) {
    LineWriter w;
    w.startObject();
    w.key("th");
    w.integer(e.Th);
    w.key("origin");
    w.integer(e.Origin);
    w.key("publish");
    w.string(e.PublishTime.toIso());
    w.key("timeForAnswer");
    w.integer(e.TimeForAnswer);
    w.key("messages");
    strings(w, e.Messages);
    w.key("delays");
    w.startArray();
    for (float d : e.DelayForTyping) w.real32(d);
    w.endArray();
    w.key("choices");
    writeAnswers(w, *e.Choices);
    w.key("image");
    w.string(e.ImagePath);
    w.key("fast");
    w.boolean(e.FlagFast);
    w.key("endGame");
    w.boolean(e.EndGame);
    w.endObject();
    out << w.text() << '\n';
}

void printEventsFrom(std::ostream& out, const core::eventQueue& eq, size_t from) {
    for (size_t i = from; i < eq.Queue().size(); ++i) eventLine(out, eq.Queue()[i]);
}

// Starts the game, then gives the answers in the order of the command line. Each answer is echoed
// on a line of its own, followed by the events it brought, so the output reads as a transcript;
// the closing lines show the threads and the locks as the last answer left them.
void events(std::ostream& out, core::gameContext& gc, const Options& o) {
    core::eventQueue eq;
    gc.startGame(eq);
    printEventsFrom(out, eq, 0);
    for (const auto& [th, state] : o.answers) {
        // The queue's length before the answer marks where its new events begin. This counts on
        // continueGame adding at the end and removing nothing.
        const size_t before = eq.Queue().size();
        // The state comes first in this call, whereas the pair holds the thread first.
        gc.continueGame(state, th, eq);
        LineWriter w;
        w.startObject();
        w.key("answer");
        w.startArray();
        w.integer(th);
        w.integer(state);
        w.endArray();
        w.endObject();
        out << w.text() << '\n';
        printEventsFrom(out, eq, before);
    }
    for (const auto& th : gc.Threads()) threadLine(out, th, false);
    LineWriter w;
    w.startObject();
    w.key("locks");
    w.startArray();
    for (const auto& r : gc.SL().records) w.boolean(r.IsLock());
    w.endArray();
    w.endObject();
    out << w.text() << '\n';
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    try {
        // Parsing has a try block of its own: its errors bring the usage text, later ones just
        // their message.
        o = parse(args);
    } catch (const UsageError& e) {
        err << "parlevo-cli: " << e.what() << '\n' << Usage;
        return 2;
    }
    // The log goes to stderr, so --verbose does not mix its lines into the JSON on standard
    // output.
    platform::Log::setStderrLevel(o.verbose ? platform::LogLevel::Debug : platform::LogLevel::Warning);
    try {
        if (!fs::is_directory(o.assets)) throw std::runtime_error("assets folder " + o.assets.string() + " does not exist");
        // These commands return before any service is set up below; they get the assets folder
        // itself.
        if (o.command == "lint") return lintStory(o.assets, out, err, o.against);
        if (o.command == "graph") return graphStory(o.assets, out, err);
        if (o.command == "check") return checkStoryFlow(o.assets, out, err);
        if (o.command == "run") {
            RunOptions ro{o.assets, o.data, o.start, o.server, o.seed, o.script};
            // No script and "-" mean the same: the lines come from standard input.
            if (o.script.empty() || o.script == "-") return runScript(ro, std::cin, out);
            std::ifstream file(o.script);
            if (!file) throw std::runtime_error("cannot read the script " + o.script);
            return runScript(ro, file, out);
        }
        platform::SystemClock systemClock;
        // Built in either case, but with a default time and out of use when no --now was given.
        platform::SimulatedClock simulatedClock(o.now.value_or(platform::DateTime()));
        platform::SystemRandom random;
        platform::FolderResources resources(o.assets);
        platform::DesktopDevice device(o.data);
        // The cast gives both arms of the conditional a common type, Clock*; the two clock classes
        // are otherwise unrelated to the compiler.
        platform::Platform services{o.now ? static_cast<platform::Clock*>(&simulatedClock) : &systemClock, &random,
                                    &resources, &device};
        // Declared after the services and before the canvas and the game context, so the services
        // are installed while those two are built, used and destroyed.
        platform::ScopedPlatform scope(services);
        scene::Canvas canvas(services);
        core::gameContext gc(canvas);
        gc.Load();
        gc.init();
        if (o.command == "describe")
            describe(out, gc);
        else
            events(out, gc, o);
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        err << "parlevo-cli: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace parlevo::cli
