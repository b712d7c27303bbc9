// The server as a program: started, signalled and restarted as a process, and played against by
// the game's command-line front.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "ServerTestSupport.h"
#include "Service.h"
#include "Store.h"
#include "statistic/WebTextFileChecker.h"
#include "support/TestPlatform.h"

// POSIX leaves this declaration to the program. Child hands it to posix_spawn, so a variable set
// with setenv before a start reaches the new process.
extern char** environ;

namespace {

using namespace parlevo::server;
using parlevo::servertest::Digest;
using parlevo::servertest::session;
using parlevo::servertest::uploadQuery;
using parlevo::servertest::Tally;
namespace fs = std::filesystem;

// A file that is missing or empty gives an empty string, so a log can be read before anything has
// been written to it.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final line break adds no empty line: "a\nb\n" and "a\nb" both give two lines, and empty text
// gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A child process with stdout and stderr in one file.
class Child {
public:
    // Starts args[0] with args as its argument list. The program is taken as a path, since
    // posix_spawn does not search PATH.
    Child(const std::vector<std::string>& args, const fs::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC lets several children use the same output path one after another: each begins
        // with an empty file.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Descriptor 2 becomes a duplicate of 1, not a second open of the file, so both share one
        // write position and do not overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // The argument list must end with a null pointer. The other pointers lead into args, which
        // outlives the spawn call.
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    }
    // Kills and reaps a child that nobody waited for, for example when a failed assertion leaves
    // the test early. After wait() pid_ is -1 and nothing is done.
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Call this before wait(), which sets pid_ to -1: kill() reads -1 as a whole set of processes,
    // not one.
    void signal(int sig) const { kill(pid_, sig); }
    // The exit status; -1 when it did not end in time (it is then killed).
    int wait(std::chrono::seconds most = std::chrono::seconds(30)) {
        // The end of the process is waited for on a thread of its own, with a deadline here.
        auto ended = std::async(std::launch::async, [pid = pid_] {
            int status = 0;
            // A signal handled by this process can interrupt waitpid, so EINTR means try again.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        });
        if (ended.wait_for(most) != std::future_status::ready) {
            // The kill lets the waiting thread's waitpid return. That thread reaps the child, so
            // it must finish before pid_ is given up.
            kill(pid_, SIGKILL);
            ended.wait();
            pid_ = -1;
            return -1;
        }
        const int status = ended.get();
        pid_ = -1;
        // An end by signal is reported as 128 plus its number, as shells do: SIGKILL, 9, gives
        // 137, which no test can mistake for a clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
};

// A parlevo-server process on a free port.
struct ServerProcess {
    fs::path log;
    Child child;
    int port = 0;

    ServerProcess(const fs::path& db, const fs::path& logFile, const std::string& digest,
                  const std::vector<std::string>& more = {})
        : log(logFile), child(arguments(db, digest, more), logFile) {
        const std::string marker = "listening on http://127.0.0.1:";
        // Read again each time the server writes to its log, for at most ten seconds.
        const int watch = inotify_init1(IN_CLOEXEC);
        // The watch is set before the first read, so a line written in between is either seen by
        // that read or wakes the poll.
        inotify_add_watch(watch, log.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (port == 0 && std::chrono::steady_clock::now() < until) {
            const std::string text = readAll(log);
            // The whole line: the port is followed by the base path.
            if (const size_t at = text.find(marker); at != std::string::npos && text.find('/', at + marker.size()) != std::string::npos) {
                // stoi stops at the slash, so "40123/" gives 40123. Without the check for the
                // slash, a half-written line ending in "40" would pass as port 40.
                port = std::stoi(text.substr(at + marker.size()));
                break;
            }
            pollfd p{watch, POLLIN, 0};
            // The limit of 100 ms brings the loop back to its deadline and to another read even
            // when no event arrives.
            if (::poll(&p, 1, 100) > 0) {
                char events[4096];
                // Takes the events off the queue. Left there, they would make every later poll
                // return at once.
                [[maybe_unused]] const ssize_t n = ::read(watch, events, sizeof events);
            }
        }
        ::close(watch);
        // child is already constructed here, so the exception runs its destructor, which kills the
        // server.
        if (port == 0) throw std::runtime_error("the server did not start: " + readAll(log));
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    // Static because the constructor calls it while the members are still being initialised. Port
    // 0 lets the system choose a free port, which the constructor then learns from the log.
    static std::vector<std::string> arguments(const fs::path& db, const std::string& digest,
                                              const std::vector<std::string>& more) {
        std::vector<std::string> args{PARLEVO_SERVER_EXE, "--listen", "127.0.0.1:0", "--db", db.string(), "--digest", digest};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

// The shares of a percentage text: its third word.
std::string sharesOf(const std::string& text) {
    // "x y 37:0_101:0" gives "37:0_101:0", so texts with different first words can be compared by
    // their shares. With no blank, npos + 1 wraps to 0, the second search fails too, and the
    // result is empty.
    const size_t second = text.find(' ', text.find(' ') + 1);
    return second == std::string::npos ? std::string() : text.substr(second + 1);
}

// Each test gets a new fixture and so a new database, which stays in place while servers are
// stopped and started within the test. dir must be declared before db, whose initialiser uses it.
class EndToEnd : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    fs::path db = dir.path() / "stats.db";
};

// Clients keep uploading while the server is told to stop. The uploads they saw acknowledged are
// then compared with the database, first directly and then through a second server on the same
// file.
TEST_F(EndToEnd, SigtermDuringUploadsLosesNoAcknowledgedUploadAndARestartKeepsEverything) {
    Tally acknowledged;
    std::string sharesBefore;
    {
        ServerProcess server(db, dir.path() / "log1", Digest);
        std::atomic<bool> go{true};
        std::vector<std::thread> clients;
        for (int t = 0; t < 8; ++t)
            clients.emplace_back([&, t] {
                httplib::Client c("127.0.0.1", server.port);
                // Odd threads keep their connection and even ones open a new one for each request,
                // so the stop meets both kinds.
                c.set_keep_alive(t % 2 == 1);
                for (int i = 0; go; ++i) {
                    // Each thread cycles through 40 session numbers of its own, thread 1 using
                    // 10000 to 10039. Sessions are therefore uploaded again with changing flags,
                    // but no two threads share one.
                    const auto r = c.Get("/statistic.php?" + uploadQuery(session(t * 10000 + i % 40),
                                                                         i % 3 ? "3:1:0_5:0:0" : "3:0:1_5:1:1", Digest));
                    if (r && r->status == 200 && r->body == "OK") ++acknowledged;
                }
            });
        ASSERT_TRUE(acknowledged.waitFor(100));
        server.child.signal(SIGTERM);
        const int code = server.child.wait();
        // Cleared only after the server has ended, so requests are still being sent throughout its
        // shutdown.
        go = false;
        for (auto& c : clients) c.join();
        EXPECT_EQ(code, 0) << readAll(server.log);
        EXPECT_NE(readAll(server.log).find("stopped"), std::string::npos);
    }
    {
        auto store = openSqliteStore(db.string());
        // Equality asks for more than that nothing is lost: an orderly stop must also have
        // answered every upload it stored.
        EXPECT_EQ(store->uploadCount(), acknowledged);
        // "x" and "y" only fill the first two words, which sharesOf drops. The block ends here,
        // closing the store before the next server opens the file.
        sharesBefore = sharesOf(percentageText("x", "y", store->achievementCounts()));
    }
    EXPECT_FALSE(sharesBefore.empty());
    // Started again on the same file, it serves the same figures and goes on counting.
    ServerProcess again(db, dir.path() / "log2", Digest);
    httplib::Client c("127.0.0.1", again.port);
    const auto r = c.Get("/achievments.txt");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(sharesOf(r->body), sharesBefore);
    // 999999 lies outside the clients' numbers, which end at 70039, so this is a new session.
    const auto more = c.Get("/statistic.php?" + uploadQuery(session(999999), "3:0:1_5:0:1", Digest));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->status, 200);
    again.child.signal(SIGTERM);
    EXPECT_EQ(again.child.wait(), 0);
    EXPECT_EQ(openSqliteStore(db.string())->uploadCount(), acknowledged + 1);
}

// Killed outright in the middle of uploads, the server has every upload it acknowledged in its
// database: each was committed before its answer.
TEST_F(EndToEnd, AKilledServerStoresEveryAcknowledgedUploadAtItsNextStart) {
    Tally acknowledged;
    std::atomic<int> sent{0};
    {
        ServerProcess server(db, dir.path() / "log1", Digest);
        std::atomic<bool> go{true};
        std::vector<std::thread> clients;
        for (int t = 0; t < 8; ++t)
            clients.emplace_back([&, t] {
                httplib::Client c("127.0.0.1", server.port);
                c.set_keep_alive(true);
                for (int i = 0; go; ++i) {
                    // Counted before the request goes out, so sent can never be lower than the
                    // number of uploads the server has received from this loop.
                    ++sent;
                    const auto r = c.Get("/statistic.php?" + uploadQuery(session(t * 10000 + i % 40),
                                                                         i % 3 ? "3:1:0_5:0:0" : "3:0:1_5:1:1", Digest));
                    if (r && r->status == 200 && r->body == "OK") ++acknowledged;
                    // The first request without an answer ends the thread, so each client leaves
                    // at most one upload whose fate is unknown.
                    if (!r) break;
                }
            });
        ASSERT_TRUE(acknowledged.waitFor(300));
        server.child.signal(SIGKILL);
        // The status is not checked, since the kill decides it. The wait makes sure the process is
        // gone before another opens its database.
        server.child.wait();
        go = false;
        for (auto& c : clients) c.join();
    }
    ServerProcess again(db, dir.path() / "log2", Digest);
    httplib::Client c("127.0.0.1", again.port);
    ASSERT_TRUE(c.Get("/achievments.txt"));
    again.child.signal(SIGTERM);
    EXPECT_EQ(again.child.wait(), 0) << readAll(again.log);
    // An upload whose answer the kill cut off may or may not have been stored.
    const int64_t stored = openSqliteStore(db.string())->uploadCount();
    EXPECT_GE(stored, acknowledged);
    // The two bounds lie close together: if every answer was OK, sent exceeds acknowledged by at
    // most eight, one for each client.
    EXPECT_LE(stored, sent);
}

TEST_F(EndToEnd, TheStorysAchievementsAreListedAndThePageTakesTheTokenFromTheEnvironment) {
    const fs::path assets = parlevo::testing::fixture("story");
    setenv("PARLEVO_ADMIN_TOKEN", "from-the-environment", 1);
    ServerProcess server(db, dir.path() / "log", Digest, {"--assets", assets.string()});
    // The child received its copy of the environment when it was spawned, so removing the variable
    // here does not affect it and keeps it from later children.
    unsetenv("PARLEVO_ADMIN_TOKEN");
    httplib::Client c("127.0.0.1", server.port);
    const auto shares = c.Get("/achievments.txt");
    ASSERT_TRUE(shares);
    EXPECT_EQ(shares->status, 200);
    // Both achievements of the fixture story appear with a share of 0 although nothing has been
    // uploaded.
    EXPECT_EQ(sharesOf(shares->body), "37:0_101:0");
    const auto page = c.Get("/?token=from-the-environment");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const auto refused = c.Get("/");
    ASSERT_TRUE(refused);
    // The percentages above came without a token, while the page answers 401 when none is given.
    EXPECT_EQ(refused->status, 401);
    server.child.signal(SIGINT);
    EXPECT_EQ(server.child.wait(), 0);
}

// Code 2 stands for options that cannot be used, code 1 for a database that cannot be opened. The
// output must also name the cause.
TEST_F(EndToEnd, BadOptionsAndAnUnusableDatabaseEndWithTheirCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const std::string notADb = (dir.path() / "garbage.db").string();
    // The temporary stream closes at the end of the statement, so the content is on file before a
    // server is started.
    std::ofstream(notADb) << std::string(4096, 'z');
    const std::string shortToken = (dir.path() / "short-token").string();
    // The token has 15 characters, one below the limit of 16, and the line break after it must not
    // count as the sixteenth.
    std::ofstream(shortToken) << "only-15-letters\n";
    const Case cases[] = {
        {{"--listen", "nowhere"}, 2, "usage"},
        {{"--frobnicate", "1"}, 2, "usage"},
        {{"--db"}, 2, "usage"},
        {{"--base", "stats"}, 2, "usage"},
        {{"--listen", "127.0.0.1:0", "--db", notADb}, 1, notADb},
        // The options of earlier versions say what to use instead.
        {{"--upload-log", "x.uploads"}, 2, "--upload-log is gone"},
        {{"--admin-token", "a-token-on-the-command-line"}, 2, "--admin-token-file"},
        {{"--admin-token-file", shortToken}, 2, "at least 16 characters"},
        {{"--admin-token-file", (dir.path() / "none").string()}, 2, "cannot read the token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args{PARLEVO_SERVER_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child child(args, dir.path() / "out");
        // Waiting comes first so that the output is complete when it is read. A server that
        // started in spite of its options would be killed after 30 seconds and give -1.
        EXPECT_EQ(child.wait(), c.code);
        EXPECT_NE(readAll(dir.path() / "out").find(c.says), std::string::npos) << readAll(dir.path() / "out");
    }
}

// The game itself plays against the server: its uploads pass the digest check and the percentages
// it downloads afterwards are the server's own counts.
TEST_F(EndToEnd, TheGamesUploadsArriveAndItDownloadsTheServersCounts) {
    // The game signs its uploads with its own digest, so the server gets that one here and not the
    // tests' Digest.
    ServerProcess server(db, dir.path() / "server.log", parlevo::statistic::WebTextFileChecker::uploadDigest());
    const fs::path script = dir.path() / "autoplay";
    // Runs the game once with a one-line script and returns its output lines. n sets the data
    // folder, seed and start time, so each n is a separate player: 1 starts at
    // 2024-03-11T09:00:00+01:00, 9 at 2024-03-19T17:00:00+01:00.
    const auto play = [&](int n, const std::string& line) {
        std::ofstream(script) << line << "\n";
        const fs::path out = dir.path() / ("game" + std::to_string(n));
        char start[64];
        std::snprintf(start, sizeof start, "2024-03-%02dT%02d:00:00+01:00", 10 + n, 8 + n);
        Child game({PARLEVO_CLI_EXE, "run", "--assets", parlevo::testing::fixture("story").string(), "--data",
                    (dir.path() / ("data" + std::to_string(n))).string(), "--start", start, "--server", server.url(),
                    "--seed", std::to_string(n), script.string()},
                   out);
        EXPECT_EQ(game.wait(std::chrono::seconds(120)), 0) << readAll(out);
        return linesOf(readAll(out));
    };
    int uploadsAcknowledged = 0;
    std::string downloaded;
    // Goes through the responses the game reports: each upload must have been answered with OK and
    // is counted, and the last successful download of the percentages is kept.
    const auto look = [&](const std::vector<std::string>& lines) {
        for (const auto& l : lines) {
            if (l.find("\"event\":\"response\"") == std::string::npos) continue;
            if (l.find("statistic.php") != std::string::npos) {
                EXPECT_NE(l.find("\"ok\":true,\"text\":\"OK\""), std::string::npos) << l;
                ++uploadsAcknowledged;
            } else if (l.find("achievments.txt") != std::string::npos && l.find("\"ok\":true") != std::string::npos) {
                // 8 is the length of the searched key with its opening quote, so at is the first
                // character of the value, which runs to the next quote.
                const size_t at = l.find("\"text\":\"") + 8;
                downloaded = l.substr(at, l.find('"', at) - at);
            }
        }
    };
    for (int n = 1; n <= 4; ++n) look(play(n, "autoplay " + std::to_string(n) + " 172800"));
    // A fresh player downloads the percentages at its first state; whatever it uploads meanwhile
    // carries no reached flag yet.
    downloaded.clear();
    look(play(9, "wait 5"));
    server.child.signal(SIGTERM);
    // The server has to end first, so that its log is complete and its database free to be opened
    // here.
    ASSERT_EQ(server.child.wait(), 0);

    const auto log = linesOf(readAll(server.log));
    int stored = 0;
    for (const auto& l : log) {
        EXPECT_EQ(l.find(" 403 "), std::string::npos) << l;
        EXPECT_EQ(l.find(" 400 "), std::string::npos) << l;
        // The log's successful uploads are counted apart from the game's, and below both must
        // match the store's count.
        if (l.find(" GET /statistic.php ") != std::string::npos && l.find(" 200 ") != std::string::npos) ++stored;
    }
    auto store = openSqliteStore(db.string());
    EXPECT_GT(uploadsAcknowledged, 4);
    EXPECT_EQ(stored, uploadsAcknowledged);
    EXPECT_EQ(store->uploadCount(), uploadsAcknowledged);
    const auto counts = store->achievementCounts();
    ASSERT_FALSE(counts.empty());
    // With no reached flag at all, the comparison of shares below could pass on zeros alone.
    EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [](const AchievementCount& c) { return c.reached > 0; }));
    ASSERT_FALSE(downloaded.empty());
    EXPECT_EQ(sharesOf(downloaded), sharesOf(percentageText("x", "y", counts)));
    // Four autoplay runs and the fresh player make five sessions, however many uploads each of
    // them sent.
    EXPECT_EQ(store->report().sessions, 5);
}

}  // namespace
