/*
 * Gives tests a real PostgreSQL server whose life matches that of one object. Construction picks
 * the installed programs, clears folders left by dead test programs, makes its own folder with the
 * owner's process id in it, then runs initdb and pg_ctl through runTool, which forks by way of
 * runProgram. Destruction stops the server before deleting the folder it works in. The database
 * methods hold no connection between calls: each builds a URL from the folder path and connects
 * anew through libpq.
 */
#include "PrivatePostgres.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace parlevo::testing {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSuperuser = "parlevo";
constexpr const char* kFolderPrefix = "parlevo-pg-";

// The newest /usr/lib/postgresql/<version>/bin that has the programs we run; empty when none.
fs::path findServerPrograms() {
    fs::path best;
    int bestVersion = -1;
    std::error_code ec;
    // With an error code, a missing folder gives an empty loop instead of an exception, so the
    // result stays empty.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = entry.path().filename().string();
        int version = 0;
        auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), version);
        // The whole name must be a number: "16" passes, while "9.6" stops at the dot and is
        // skipped.
        if (err != std::errc() || end != name.data() + name.size()) continue;
        fs::path bin = entry.path() / "bin";
        if (!fs::exists(bin / "initdb") || !fs::exists(bin / "pg_ctl") || !fs::exists(bin / "postgres")) continue;
        // Compared as numbers, since as text "9" would rank above "16".
        if (version > bestVersion) {
            bestVersion = version;
            best = bin;
        }
    }
    return best;
}

// A file that is missing or cannot be opened reads as empty. processRunning, removeAbandoned and
// the error text in runTool all depend on that instead of an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // A plain char may be negative, which isalnum does not accept and which would give a wrong
        // index into the digits. '/' is 0x2F, so it becomes "%2F".
        auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Whether another user can pass through every folder on the way to `path`.
bool reachableByOthers(const fs::path& path) {
    fs::path walk;
    // For /tmp/x this tests "/", "/tmp" and "/tmp/x" in turn. A folder open only to its group, or
    // one that stat cannot read, counts as closed.
    for (const fs::path& part : fs::absolute(path)) {
        walk /= part;
        struct stat info {};
        if (::stat(walk.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
    }
    return true;
}

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

Account postgresAccount() {
    struct passwd* entry = ::getpwnam("postgres");
    if (!entry)
        throw std::runtime_error("running as root, but there is no `postgres` user to run the PostgreSQL server as");
    Account account{entry->pw_uid, entry->pw_gid, {}};
    int count = 32;
    account.groups.resize(static_cast<size_t>(count));
    // When the array is too small, getgrouplist fails and puts the needed size in count, so the
    // next pass has room. The resize after the loop trims the array to the groups really found.
    while (::getgrouplist(entry->pw_name, entry->pw_gid, account.groups.data(), &count) < 0)
        account.groups.resize(static_cast<size_t>(count));
    account.groups.resize(static_cast<size_t>(count));
    return account;
}

// Runs a program with its output appended to `logPath`, as `account` when given. Returns the exit
// status (-1 when it did not run or was killed).
int runProgram(const std::vector<std::string>& args, const fs::path& logPath, const Account* account) {
    // The pointers refer into args, and the array is built before the fork so that the child need
    // not allocate memory.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + logPath.string());
    pid_t child = ::fork();
    if (child < 0) {
        // Saved first because close may overwrite errno.
        int error = errno;
        ::close(log);
        throw std::system_error(error, std::generic_category(), "cannot fork");
    }
    // The child must leave through execve or _exit. Returning or throwing here would let a second
    // copy of the test program carry on.
    if (child == 0) {
        int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        // The server outlives this program: it must not hold any of its descriptors open.
        if (::close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 4096; ++fd) ::close(fd);
        // The order matters: once setuid has given up root, the groups can no longer be changed.
        if (account) {
            if (::setgroups(account->groups.size(), account->groups.data()) != 0 || ::setgid(account->gid) != 0 ||
                ::setuid(account->uid) != 0)
                ::_exit(126);
        }
        // The inherited working folder may be closed to the account. Relative paths would resolve
        // from "/" after this, so callers need to pass absolute ones.
        if (::chdir("/") != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(log);
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so only other errors end it.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the process exists and has not ended: a zombie nobody reaps (the parent of orphans in a
// container may not) has ended.
bool processRunning(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // Without a readable /proc entry, signal 0 asks whether the process exists and delivers
    // nothing. EPERM means it exists but belongs to another user.
    if (stat.empty()) return ::kill(pid, 0) == 0 || errno == EPERM;
    // The line reads "pid (name) state ...", and the name may itself hold parentheses. In "42 (a)
    // b) S" the last ')' is at index 8, so the state is at index 10.
    size_t close = stat.rfind(')');
    // An unreadable format counts as running, so that the folder of a live program is not deleted.
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

// Folders whose test program is gone: their server is stopped (it may still run when that program
// was killed) and the folder removed.
void removeAbandoned(const fs::path& root, const fs::path& bin, const Account* account) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        if (!entry.path().filename().string().starts_with(kFolderPrefix)) continue;
        std::string owner = readFile(entry.path() / "owner");
        pid_t pid = 0;
        auto [end, err] = std::from_chars(owner.data(), owner.data() + owner.size(), pid);
        if (err != std::errc() || pid <= 0) continue;  // being set up right now, or not ours
        if (processRunning(pid)) continue;
        fs::path data = entry.path() / "data";
        if (fs::exists(data / "postmaster.pid")) {
            try {
                // Immediate mode skips the orderly shutdown, as the data is about to be deleted,
                // and -w waits for the server to end first. The status is ignored: a leftover
                // postmaster.pid without a server makes pg_ctl fail, and the folder goes all the
                // same.
                runProgram({(bin / "pg_ctl").string(), "-D", data.string(), "-m", "immediate", "-w", "-s", "stop"},
                           "/dev/null", account);
            } catch (const std::exception&) {
            }
        }
        fs::remove_all(entry.path(), ec);
    }
}

struct ConnectionDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};

std::unique_ptr<PGconn, ConnectionDeleter> connectTo(const std::string& url) {
    // Owned before the status is checked, because libpq needs PQfinish for a failed connection
    // too.
    std::unique_ptr<PGconn, ConnectionDeleter> conn(PQconnectdb(url.c_str()));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to the private PostgreSQL server at " + url + ": " +
                                 (conn ? PQerrorMessage(conn.get()) : "out of memory"));
    return conn;
}

}  // namespace

std::string PrivatePostgres::unavailableReason() {
    if (!findServerPrograms().empty()) return {};
    return "PostgreSQL server programs not found (no /usr/lib/postgresql/<version>/bin with initdb, pg_ctl and "
           "postgres): install Debian's `postgresql` package (scripts/setup does) to run the PostgreSQL tests";
}

PrivatePostgres::PrivatePostgres(PrivatePostgresOptions options) : options_(options), bin_(findServerPrograms()) {
    if (bin_.empty()) throw std::runtime_error(unavailableReason());
    asPostgresUser_ = ::geteuid() == 0;
    // Declared at this level because runAs points to it until the constructor has finished with
    // it.
    Account account;
    if (asPostgresUser_) account = postgresAccount();
    const Account* runAs = asPostgresUser_ ? &account : nullptr;

    // The socket lives in the folder: its path must stay within the 107 bytes of a socket address,
    // and the postgres user must be able to reach it.
    fs::path root = fs::temp_directory_path();
    // A root of 60 bytes, plus 18 for "/parlevo-pg-XXXXXX" and 14 for "/.s.PGSQL.5432" at the
    // default port, makes 92.
    if (root.string().size() > 60 || (asPostgresUser_ && !reachableByOthers(root))) root = "/tmp";
    removeAbandoned(root, bin_, runAs);

    std::string pattern = (root / (std::string(kFolderPrefix) + "XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in pattern and creates the folder with mode
    // 0700, open to its owner alone.
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "cannot create " + pattern);
    folder_ = pattern;
    {
        // Until this process id is written, removeAbandoned in another test program finds no owner
        // and passes the folder by. The inner scope closes the file before the slow steps begin.
        std::ofstream owner(folder_ / "owner");
        owner << ::getpid();
    }
    // Created by root with mode 0700, the folder would otherwise be closed to the account that
    // runs the server.
    if (asPostgresUser_ && ::chown(folder_.c_str(), account.uid, account.gid) != 0) {
        int error = errno;
        fs::remove_all(folder_);
        throw std::system_error(error, std::generic_category(), "cannot hand " + folder_.string() + " to postgres");
    }

    // The destructor does not run for an object whose constructor throws, so the handler below has
    // to remove the folder itself.
    try {
        const fs::path data = folder_ / "data";
        // Connections need no password; the folder's mode decides who gets to the socket. The C
        // locale makes text sort the same on every machine.
        runTool({(bin_ / "initdb").string(), "-D", data.string(), "-U", kSuperuser, "-A", "trust", "-E", "UTF8",
                 "--locale=C", "--no-sync"},
                "initdb");
        {
            std::string socketDir = folder_.string();
            std::string quoted;
            for (char c : socketDir) {
                // A quote inside a quoted configuration value is written twice: it's becomes
                // it''s.
                if (c == '\'') quoted += '\'';
                quoted += c;
            }
            // Appended because PostgreSQL takes the last value given for a setting, so these
            // override what initdb wrote. The three durability settings follow options_.fsync
            // together, and the scope closes the file before the server reads it.
            std::ofstream conf(data / "postgresql.conf", std::ios::app);
            conf << "\n# Private server for tests\n"
                 << "listen_addresses = ''\n"
                 << "unix_socket_directories = '" << quoted << "'\n"
                 << "unix_socket_permissions = 0700\n"
                 << "max_connections = " << options_.maxConnections << "\n"
                 << "fsync = " << (options_.fsync ? "on" : "off") << "\n"
                 << "full_page_writes = " << (options_.fsync ? "on" : "off") << "\n"
                 << "synchronous_commit = " << (options_.fsync ? "on" : "off") << "\n"
                 << "max_parallel_workers_per_gather = 0\n"
                 << "log_min_messages = warning\n";
            if (!conf) throw std::runtime_error("cannot write " + (data / "postgresql.conf").string());
        }
        // With -w, pg_ctl returns once the server accepts connections or 60 seconds have passed,
        // so createDatabase and query can connect as soon as the constructor returns.
        runTool({(bin_ / "pg_ctl").string(), "-D", data.string(), "-l", (folder_ / "server.log").string(), "-w", "-t",
                 "60", "-s", "start"},
                "pg_ctl start");
        started_ = true;
    } catch (...) {
        // The error code keeps a failed removal from replacing the exception being rethrown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
        throw;
    }
}

PrivatePostgres::~PrivatePostgres() {
    if (started_) {
        // An exception leaving a destructor would end the test program, so a failed stop is
        // dropped and the folder is still removed.
        try {
            runTool({(bin_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-m", "fast", "-w", "-t", "60",
                     "-s", "stop"},
                    "pg_ctl stop");
        } catch (const std::exception&) {
        }
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// Needs folder_ and asPostgresUser_ to be set already, since the log goes into the folder and the
// account is looked up on each call.
void PrivatePostgres::runTool(const std::vector<std::string>& args, const std::string& step) const {
    Account account;
    if (asPostgresUser_) account = postgresAccount();
    const fs::path log = folder_ / "tools.log";
    int status = runProgram(args, log, asPostgresUser_ ? &account : nullptr);
    // The message carries both logs, because a server that fails to start gives its reason in
    // server.log and not in the output of pg_ctl.
    if (status != 0) {
        throw std::runtime_error("private PostgreSQL server in " + folder_.string() + ": " + step + " failed (status " +
                                 std::to_string(status) + ")" + (asPostgresUser_ ? ", run as user postgres" : "") +
                                 ":\n" + readFile(log) + serverLog());
    }
}

std::string PrivatePostgres::serverLog() const { return readFile(folder_ / "server.log"); }

std::string PrivatePostgres::url(const std::string& database) const {
    return "postgresql:///" + percentEncode(database) + "?host=" + percentEncode(folder_.string()) +
           "&user=" + kSuperuser;
}

namespace {

void databaseCommand(PGconn* conn, const std::string& prefix, const std::string& name, const std::string& suffix) {
    // These commands accept no parameter for the name, so it is quoted as an identifier: a"b
    // becomes "a""b". The text belongs to libpq and has to be released with PQfreemem.
    std::unique_ptr<char, decltype(&PQfreemem)> quoted(PQescapeIdentifier(conn, name.c_str(), name.size()),
                                                       &PQfreemem);
    if (!quoted) throw std::runtime_error("cannot quote the database name " + name);
    const std::string sql = prefix + quoted.get() + suffix;
    std::unique_ptr<PGresult, ResultDeleter> result(PQexec(conn, sql.c_str()));
    // A null result, as when memory runs out, reads as a fatal error in libpq and so also ends in
    // the exception.
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
}

}  // namespace

std::string PrivatePostgres::createDatabase(const std::string& name) {
    // The temporary connection lasts until the end of this statement, long enough for the command.
    databaseCommand(connectTo(url()).get(), "CREATE DATABASE ", name, "");
    return url(name);
}

void PrivatePostgres::dropDatabase(const std::string& name) {
    // Connects to the default database, because PostgreSQL does not let a session drop the one it
    // is connected to.
    databaseCommand(connectTo(url()).get(), "DROP DATABASE IF EXISTS ", name, " WITH (FORCE)");
}

std::vector<std::vector<std::string>> PrivatePostgres::query(const std::string& database,
                                                             const std::string& sql) const {
    auto conn = connectTo(url(database));
    std::unique_ptr<PGresult, ResultDeleter> result(PQexec(conn.get(), sql.c_str()));
    ExecStatusType status = PQresultStatus(result.get());
    // A statement that returns no rows, such as an INSERT, reports PGRES_COMMAND_OK and yields an
    // empty list.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("private PostgreSQL server, database " + database + ": " + sql + ": " +
                                 PQresultErrorMessage(result.get()));
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        // The reference holds only until the next emplace_back on rows, so it is taken anew for
        // each row.
        std::vector<std::string>& values = rows.emplace_back();
        for (int column = 0; column < PQnfields(result.get()); ++column)
            values.emplace_back(PQgetvalue(result.get(), row, column));
    }
    return rows;
}

}  // namespace parlevo::testing
