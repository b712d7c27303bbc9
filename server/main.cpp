// parlevo-server: the statistics server the game uploads to and downloads the achievement
// percentages from, with a page for the story's makers.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "Service.h"
#include "Store.h"
#include "StoryInfo.h"
#include "OldUploadLog.h"
#include "platform/Log.h"

namespace {

using namespace parlevo::server;

constexpr const char* Usage =
    "usage: parlevo-server [--listen HOST:PORT] [--db FILE|postgresql://...] [--digest TEXT] [--assets DIR]\n"
    "                      [--admin-token-file FILE] [--base /PATH/] [--take-in-upload-log FILE]\n"
    "  --listen            address to serve on (default 127.0.0.1:8080; port 0 picks a free one)\n"
    "  --db                SQLite file (default parlevo-statistics.db here) or a PostgreSQL address\n"
    "  --digest            the digest text the game's build uses (default: this build's)\n"
    "  --assets            the story folder: only its achievements are counted and listed, its states named\n"
    "  --admin-token-file  a file whose first line is the token of the makers' page at the base path, at\n"
    "                      least 16 characters (or PARLEVO_ADMIN_TOKEN); none: the page is off\n"
    "  --base              the path the game's server address ends in (default /)\n"
    "  --take-in-upload-log  the upload log FILE (FILE.1, FILE.2) of an earlier version: what it holds that\n"
    "                      the database lacks is stored, then its files are removed (done by itself for\n"
    "                      an SQLite file's FILE.uploads)\n";

// Options of earlier versions, and what to do instead.
constexpr std::pair<const char*, const char*> Gone[] = {
    {"--upload-log",
     "--upload-log is gone: an upload is answered once the database has committed it. An earlier version's "
     "log is taken in at start (FILE.uploads beside an SQLite FILE by itself; any other with "
     "--take-in-upload-log FILE)"},
    {"--admin-token",
     "--admin-token is gone: a token on the command line is readable by every user of the machine. Put it "
     "in a file readable by the server alone and pass --admin-token-file FILE, or set PARLEVO_ADMIN_TOKEN"},
};
constexpr size_t ShortestToken = 16;

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "parlevo-statistics.db";
    std::string digest = buildDigest();
    std::string assets;
    std::string adminToken;
    std::string base = "/";
    std::string oldLog;  // empty: the default for the database
};

// Digits only and at most five of them, so std::stoi can neither throw nor overflow. "0" gives 0,
// which asks for a free port; "65536" passes the length check and is refused by the range check;
// "+80" and "" are refused at once.
std::optional<int> portOf(const std::string& s) {
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int p = std::stoi(s);
    if (p > 65535) return std::nullopt;
    return p;
}

// nullopt, after saying why on stderr, for options it cannot use.
std::optional<Options> readOptions(int argc, char** argv) {
    Options o;
    if (const char* token = std::getenv("PARLEVO_ADMIN_TOKEN")) o.adminToken = token;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::cout << Usage;
            std::exit(0);
        }
        if (i + 1 >= args.size()) {
            std::cerr << "parlevo-server: " << (a.starts_with("--") ? "no value after " + a : "unknown argument " + a)
                      << "\n";
            return std::nullopt;
        }
        for (const auto& [name, instead] : Gone)
            if (a == name) {
                std::cerr << "parlevo-server: " << instead << "\n";
                return std::nullopt;
            }
        const std::string& v = args[++i];
        if (a == "--listen") {
            const size_t colon = v.rfind(':');
            const auto port = colon == std::string::npos ? std::nullopt : portOf(v.substr(colon + 1));
            if (!port || colon == 0) {
                std::cerr << "parlevo-server: --listen wants HOST:PORT, not \"" << v << "\"\n";
                return std::nullopt;
            }
            o.host = v.substr(0, colon);
            if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') o.host = o.host.substr(1, o.host.size() - 2);
            o.port = *port;
        } else if (a == "--db") {
            o.db = v;
        } else if (a == "--digest") {
            o.digest = v;
        } else if (a == "--assets") {
            o.assets = v;
        } else if (a == "--admin-token-file") {
            std::ifstream in(v);
            if (!in || !std::getline(in, o.adminToken)) {
                std::cerr << "parlevo-server: cannot read the token from " << v << "\n";
                return std::nullopt;
            }
            if (!o.adminToken.empty() && o.adminToken.back() == '\r') o.adminToken.pop_back();
        } else if (a == "--take-in-upload-log") {
            o.oldLog = v;
        } else if (a == "--base") {
            if (v.empty() || v.front() != '/' || v.back() != '/') {
                std::cerr << "parlevo-server: --base wants a path that begins and ends with /, not \"" << v << "\"\n";
                return std::nullopt;
            }
            o.base = v;
        } else {
            std::cerr << "parlevo-server: unknown option " << a << "\n";
            return std::nullopt;
        }
    }
    if (!o.adminToken.empty() && o.adminToken.size() < ShortestToken) {
        std::cerr << "parlevo-server: the token of the makers' page must have at least " << ShortestToken
                  << " characters\n";
        return std::nullopt;
    }
    if (o.digest.empty()) {
        std::cerr << "parlevo-server: --digest must not be empty\n";
        return std::nullopt;
    }
    return o;
}

int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = readOptions(argc, argv);
    if (!options) {
        std::cerr << Usage;
        return 2;
    }

    // The signals that end the server are taken by one thread of ours, not by whichever thread
    // the system picks: block them before any thread starts.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A client that goes away while it is answered must not end the server.
    signal(SIGPIPE, SIG_IGN);

    // Every connection is a descriptor: as many as the system lets this process have.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    const bool postgres = options->db.find("://") != std::string::npos;
    std::unique_ptr<Store> store;
    try {
        store = openStore(options->db);
        const std::string oldLog = !options->oldLog.empty() ? options->oldLog : postgres ? "" : options->db + ".uploads";
        if (!oldLog.empty())
            takeInOldUploadLog(*store, oldLog, [](const std::string& m) { std::cerr << "parlevo-server: " + m + "\n"; });
    } catch (const std::exception& e) {
        std::cerr << "parlevo-server: " << e.what() << "\n";
        return 1;
    }
    StoryInfo story;
    if (!options->assets.empty()) {
        // Reading the story runs the game's own start-up, whose notes for a player's log have no place
        // in the server's; its warnings and errors still show.
        parlevo::platform::Log::setStderrLevel(parlevo::platform::LogLevel::Warning);
        try {
            story = StoryInfo::load(options->assets);
            std::vector<int32_t> keys;
            for (const auto& a : story.achievements) keys.push_back(a.key);
            store->addKnownAchievements(keys);
        } catch (const std::exception& e) {
            std::cerr << "parlevo-server: " << e.what() << "\n";
            return 1;
        }
    }

    ServiceOptions so;
    so.basePath = options->base;
    so.digest = options->digest;
    so.adminToken = options->adminToken;
    // SQLite has one writer; PostgreSQL's commits of a few at once share its flushes.
    so.writers = postgres ? 4 : 1;
    std::optional<Service> service;
    try {
        service.emplace(*store, std::move(story), so, secondsNow);
    } catch (const std::exception& e) {
        std::cerr << "parlevo-server: " << e.what() << "\n";
        return 1;
    }
    HttpServer server(*service, &std::cerr);
    int port = 0;
    try {
        port = server.bind(options->host, options->port);
    } catch (const std::exception& e) {
        std::cerr << "parlevo-server: " << e.what() << "\n";
        return 1;
    }
    const bool v6 = options->host.find(':') != std::string::npos;
    std::cerr << "parlevo-server: listening on http://" << (v6 ? "[" + options->host + "]" : options->host) << ":"
              << port << options->base << " (database "
              // A PostgreSQL address may carry a password: it stays out of the log.
              << (options->db.find("://") == std::string::npos ? options->db : "on PostgreSQL") << ")\n"
              << std::flush;

    std::thread waiter([&] {
        int sig = 0;
        sigwait(&ending, &sig);
        server.stop();
    });
    server.run();
    // The loop ended by itself: let the waiting thread go.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    service.reset();  // every upload waiting is stored and answered
    store.reset();    // closes the database cleanly
    std::cerr << "parlevo-server: stopped\n";
    return 0;
}
