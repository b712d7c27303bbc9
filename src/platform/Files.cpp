#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "platform/Log.h"

namespace parlevo::platform::files {
namespace fs = std::filesystem;
namespace {

// Shared by createTemporary and removeStaleTemporaries; after a change, leftovers with the old
// mark are no longer recognised.
constexpr std::string_view TemporaryMark = ".tmp-";

std::string errnoText(int error) { return std::generic_category().message(error); }

// The errno value is passed in as an argument, so the string building here cannot overwrite it.
[[noreturn]] void fail(std::string_view doing, const fs::path& file, int error) {
    throw std::runtime_error(std::string(doing) + " " + file.string() + ": " + errnoText(error));
}

// Closes a descriptor once; close() is not retried on EINTR (Linux releases it anyway).
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Returns 0, or the errno of a failed close.
    int close() {
        const int fd = fd_;
        // Cleared before closing, so the destructor does not close the same number again, which
        // might by then belong to another file.
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// A bare file name has an empty parent path, which cannot be opened as a folder; "." stands for
// it.
fs::path folderOf(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Opens a new temporary file next to `file`; the name is unique within the process and the
// O_EXCL open makes sure it is not a leftover of another one.
std::pair<fs::path, int> createTemporary(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    // For "a.json" in process 412 the first name is ".a.json.tmp-412-0". It lies in the target's
    // folder because rename cannot cross file systems.
    const std::string stem = "." + file.filename().string() + std::string(TemporaryMark) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path tmp = folderOf(file) / (stem + std::to_string(counter.fetch_add(1)));
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {tmp, fd};
        // A name already in use moves on to the next number; other errors, except an interrupted
        // call, end the search at once.
        if (errno != EEXIST && errno != EINTR) fail("cannot write", file, errno);
    }
    fail("cannot write", file, EEXIST);
}

// 0, or the errno of the failure.
int writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        // write may accept only part of the data, so the loop goes on with the rest.
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress without an error is reported as a full disk; otherwise the loop could run
        // forever.
        if (n == 0) return ENOSPC;
        content.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// A rename is sure to survive a power loss only once the folder holding the name is flushed too.
int syncFolder(const fs::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    // Some file systems cannot sync a folder; the rename itself has happened.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return fd.close();
}

// Looks at the name itself without following a link, so a dangling link also counts as taken.
bool taken(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Renames without ever replacing an existing file. Returns 0, EEXIST, or another errno.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    // The kernel tests and renames in one step, so no other process can create the target in
    // between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system has no such rename: check first instead.
    if (taken(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::optional<std::string> read(const fs::path& file, size_t limit) {
    // Without O_NONBLOCK a FIFO would hold the open until somebody writes to it.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        fail("cannot read", file, errno);
    }
    // What was opened is checked, not the name, so nothing can be swapped in between.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail("cannot read", file, errno);
    if (S_ISDIR(info.st_mode)) fail("cannot read", file, EISDIR);
    if (!S_ISREG(info.st_mode)) throw std::runtime_error("cannot read " + file.string() + ": not a regular file");
    const auto tooLarge = [&] {
        return std::runtime_error("cannot read " + file.string() + ": larger than " + std::to_string(limit) + " bytes");
    };
    if (info.st_size > 0 && static_cast<uintmax_t>(info.st_size) > limit) throw tooLarge();
    std::string content;
    if (info.st_size > 0) content.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", file, errno);
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (static_cast<size_t>(n) > limit - content.size()) throw tooLarge();
        content.append(buffer, static_cast<size_t>(n));
    }
    return content;
}

void writeAtomic(const fs::path& file, std::string_view content) { writeAtomic(file, {content}); }

void writeAtomic(const fs::path& file, std::initializer_list<std::string_view> pieces) {
    auto [tmp, rawFd] = createTemporary(file);
    Descriptor fd(rawFd);
    int error = 0;
    for (const std::string_view piece : pieces)
        if (error == 0) error = writeAll(fd.get(), piece);
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete content.
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    // The descriptor is closed even after a failure, but an earlier error takes precedence as the
    // cause.
    if (const int closeError = fd.close(); error == 0) error = closeError;
    if (error == 0 && ::rename(tmp.c_str(), file.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(tmp.c_str());
        fail("cannot write", file, error);
    }
    if (const int syncError = syncFolder(folderOf(file)); syncError != 0) fail("cannot flush the folder of", file, syncError);
}

fs::path moveAside(const fs::path& file, DateTime now) {
    const DateTime::Local t = now.local();
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    const std::string base = file.filename().string() + ".unreadable-" + stamp;
    // Tries the plain stamped name first, then "-2", "-3" and so on; anything but a taken name
    // ends the loop.
    for (int n = 1;; ++n) {
        const fs::path target = folderOf(file) / (n == 1 ? base : base + "-" + std::to_string(n));
        const int error = renameNoReplace(file, target);
        // A bare name passed in gives a bare name back, without the "./" used for the rename.
        if (error == 0) return file.has_parent_path() ? target : target.filename();
        if (error != EEXIST) fail("cannot move aside", file, error);
    }
}

std::optional<fs::path> setAsideUnlessRegular(const fs::path& file, DateTime now) {
    std::error_code ec;
    if (!taken(file) || fs::is_regular_file(file, ec)) return std::nullopt;
    return moveAside(file, now);
}

// It cannot tell an abandoned temporary from one in use, so it must not run while a writeAtomic in
// the same folder is under way.
void removeStaleTemporaries(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "." + the name of the file it was to replace + ".tmp-" + anything.
        const size_t mark = name.find(TemporaryMark, 1);
        // The mark has to start at index 2 or later, so that at least one character of a file name
        // precedes it: ".a.tmp-9-0" matches, "..tmp-9-0" does not.
        if (name.front() != '.' || mark == std::string::npos || mark < 2) continue;
        std::error_code typeError;
        // is_regular_file follows links, so links need their own test.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        // A separate error code keeps one failed removal from ending the scan, whose loop stops on
        // `ec`.
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            Log::info("removed the stale temporary file " + it->path().string());
        else if (removeError)
            Log::warning("cannot remove the stale temporary file " + it->path().string() + ": " + removeError.message());
    }
}

}  // namespace parlevo::platform::files
