#pragma once
// A fresh folder for the life of the object, removed with everything in it afterwards.
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace parlevo::server {

class ScratchFolder {
public:
    // Under `under`, or the system's temporary folder when it is empty; the name begins with `prefix`.
    explicit ScratchFolder(const std::string& prefix, const std::filesystem::path& under = {}) {
        std::string pattern =
            ((under.empty() ? std::filesystem::temp_directory_path() : under) / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error(pattern + ": cannot make a temporary folder: " + std::strerror(errno));
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace parlevo::server
