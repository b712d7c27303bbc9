// A game killed at random moments while it plays: every answer the player saw acknowledged longer
// ago than the save interval is still in the progress file, and each run goes on from there.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "Run.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "platform/cryptor.h"
#include "persistence/progressSaving.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "support/KilledChild.h"
#include "support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using parlevo::driver::CsGlobals;
using parlevo::platform::DateTime;

// Every character goes to the descriptor at once, so a kill loses nothing that was printed.
class DescriptorBuffer final : public std::streambuf {
public:
    // No put area is ever set, so single characters reach overflow and strings reach xsputn, with
    // nothing held back in the process.
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override {
        // Any value other than eof reports success; there is no character to write.
        if (c == traits_type::eof()) return 0;
        const char ch = static_cast<char>(c);
        return writeAll(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override { return writeAll(s, static_cast<size_t>(n)) ? n : 0; }

private:
    bool writeAll(const char* s, size_t n) {
        while (n > 0) {
            // A write may take only part of the bytes, so the loop goes on from where it stopped.
            // An interrupted call is repeated; any other failure, or a write of 0 bytes, ends it.
            const ssize_t w = ::write(fd_, s, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            s += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    int fd_;
};

// Reads one member of a printed JSON line without a parser: the first match of the quoted name
// wins, and a missing member gives an empty string. In a string value the backslash is dropped and
// the next character kept, so an escaped quote does not end it. Other values run up to the next
// comma or closing brace.
std::string member(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = line.find(key);
    if (at == std::string::npos) return {};
    size_t from = at + key.size();
    if (line[from] == '"') {
        std::string out;
        for (size_t i = from + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            out += line[i];
        }
        return out;
    }
    const size_t end = line.find_first_of(",}", from);
    return line.substr(from, end - from);
}

// One acknowledged answer: when, and where its own message stands in the dialog.
struct Answer {
    DateTime at;
    int32_t dialog = 0;
    // Position in the saved message list of the dialog, which is where the answer is looked up
    // after the kill.
    size_t index = 0;
    std::string message;
};

TEST(autosaveKill, AnAnswerAcknowledgedLongerAgoThanTheSaveIntervalIsNeverLost) {
    constexpr int Kills = 40;
    parlevo::testing::TempDir data;
    std::mt19937 random(20261223);
    // The fixed seed repeats the same series of pauses, but the point the game has reached when
    // killed still depends on the machine's speed.
    std::uniform_int_distribution<int> pauseMilliseconds(5, 120);
    DateTime start = *DateTime::parse("2024-03-15T09:00:00+03:00");
    const std::string deviceId = parlevo::platform::DesktopDevice(data.path()).uniqueId();

    std::vector<Answer> confirmed;
    size_t judged = 0, ended = 0;
    // A failed EXPECT does not leave the test, so the loop condition stops further runs after one.
    for (int kill = 0; kill < Kills && !::testing::Test::HasFailure(); ++kill) {
        const auto child = parlevo::testing::runAndKill(
            [&](int fd) {
                parlevo::platform::Log::setSink([](parlevo::platform::LogLevel, std::string_view) {});
                DescriptorBuffer buffer(fd);
                std::ostream out(&buffer);
                parlevo::cli::RunOptions o;
                o.assets = parlevo::testing::sourceDir() / "assets";
                o.data = data.path();
                o.start = start;
                o.seed = static_cast<uint64_t>(kill + 1);
                std::istringstream script("autoplay " + std::to_string(kill + 1) + " 604800\n");
                // Stays 3 if the run throws, so a crash by exception is not mistaken for a clean
                // exit.
                int code = 3;
                try {
                    // The run starts with reset globals, so what it knows of earlier runs has to
                    // come from the data folder.
                    CsGlobals::resetCsGlobals();
                    code = parlevo::cli::runScript(o, script, out);
                } catch (...) {
                }
                ::_exit(code);
            },
            std::chrono::milliseconds(pauseMilliseconds(random)));
        const std::string& printed = child.written;
        const bool killed = child.killed();
        ASSERT_TRUE(killed || child.exitedCleanly()) << "the game failed by itself:\n" << printed;

        // What this run acknowledged, and how far its clock came.
        std::optional<DateTime> last;
        std::vector<Answer> answered;
        std::optional<Answer> waiting;  // an answer whose own message is printed next
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line.back() != '}') continue;  // cut off by the kill
            const auto at = DateTime::parse(member(line, "at"));
            if (!at) continue;
            last = *at;
            const std::string event = member(line, "event");
            if (event == "answer") {
                // The player's own message carries the $p$ mark, so the prefix is added here to
                // match the message event that follows. An answer whose message was not printed
                // before the kill has no index and is not judged.
                waiting = Answer{*at, std::stoi(member(line, "dialog")), 0, "$p$" + member(line, "text")};
            } else if (event == "message" && waiting && std::stoi(member(line, "dialog")) == waiting->dialog &&
                       member(line, "text") == waiting->message) {
                waiting->index = std::stoul(member(line, "index"));
                answered.push_back(*waiting);
                waiting.reset();
            }
        }
        for (const auto& e : fs::directory_iterator(data.path()))
            ASSERT_EQ(e.path().filename().string().find("unreadable"), std::string::npos) << e.path() << " after kill " << kill;
        // Only answers strictly older than the interval count. With an interval of 10 seconds and
        // a last line at 09:05:00, an answer of 09:04:49 must be saved, one of 09:04:50 need not
        // be. Confirmed answers add up over the runs, so each later file must still hold the
        // earlier ones.
        for (const Answer& a : answered)
            if (last && a.at < last->addSeconds(-parlevo::driver::mainComposition::SavedWithinSeconds)) confirmed.push_back(a);

        const auto bytes = parlevo::platform::files::read(data.path() / "Progress.json");
        // A run killed early may leave no progress file, which is fine until an answer has been
        // confirmed.
        if (!confirmed.empty()) {
            ASSERT_TRUE(bytes) << "after kill " << kill;
        }
        if (bytes) {
            parlevo::persistence::progressSaving saved;
            parlevo::platform::json::fromText(
                parlevo::platform::cryptor::decode(parlevo::platform::text::stripBom(*bytes), deviceId), saved, "Progress.json");
            for (const Answer& a : confirmed) {
                const auto& list = saved.globalData.allMessage[a.dialog];
                // Must stop the test before the next line, which would read past the end of the
                // list.
                ASSERT_LT(a.index, list.size()) << "after kill " << kill << ": the answer of " << a.at.toIso() << " is lost";
                EXPECT_EQ(list[a.index], a.message) << "after kill " << kill;
            }
            // Replaced, not added to, because the confirmed list already spans the runs since the
            // last new game.
            judged = confirmed.size();
            if (!killed && saved.globalData.endGame) {
                // The game ended: a new one starts in a fresh folder.
                ++ended;
                // The old answers belong to the deleted progress, so they must not be looked for
                // in the new game. The clock is not set back.
                confirmed.clear();
                fs::remove_all(data.path());
                fs::create_directories(data.path());
            }
        }
        // The next run starts where this clock stood, as a program started again later would.
        if (last) start = last->addSeconds(1);
    }
    ::testing::Test::RecordProperty("answersKept", static_cast<int>(judged));
    ::testing::Test::RecordProperty("gamesEnded", static_cast<int>(ended));
    // Guards against an empty pass: if every kill came too early to confirm an answer, the checks
    // above would have compared nothing.
    EXPECT_GT(judged + ended, 0u);
}

}  // namespace
