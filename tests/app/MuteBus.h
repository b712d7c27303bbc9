#pragma once
// A session bus that takes every connection and never says a word: a socket that listens and is
// never read. The kernel completes the connections, so a client gets as far as its first wait.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace parlevo::testing {

class MuteBus {
public:
    // At `path`, or in the abstract namespace under that name.
    explicit MuteBus(const std::filesystem::path& path, bool abstract = false) : path_(path), abstract_(abstract) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const std::string name = path.string();
        const size_t offset = abstract ? 1 : 0;
        std::memcpy(where.sun_path + offset, name.data(), std::min(name.size(), sizeof where.sun_path - 1 - offset));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&where), length) == 0 && ::listen(fd_, 64) == 0;
    }
    ~MuteBus() {
        if (fd_ >= 0) ::close(fd_);
        if (!abstract_) std::filesystem::remove(path_);
    }
    MuteBus(const MuteBus&) = delete;
    MuteBus& operator=(const MuteBus&) = delete;

    bool ok() const { return ok_; }
    std::string address() const { return std::string(abstract_ ? "unix:abstract=" : "unix:path=") + path_.string(); }

private:
    std::filesystem::path path_;
    bool abstract_;
    int fd_ = -1;
    bool ok_ = false;
};

}  // namespace parlevo::testing
