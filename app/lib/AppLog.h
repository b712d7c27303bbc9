#pragma once
// The window's log: warnings and errors on stderr (everything with --verbose), and information and
// above in parlevo.log in the data folder, which is moved to parlevo.log.1 when it grows past 2 MB.
#include <filesystem>
#include <memory>

namespace parlevo::app {

class AppLog {
public:
    AppLog(const std::filesystem::path& dataFolder, bool verbose);
    ~AppLog();
    AppLog(const AppLog&) = delete;
    AppLog& operator=(const AppLog&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace parlevo::app
