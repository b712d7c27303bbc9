/*
 * Keeps a desktop entry in step with the start-at-login choice. setStartAtLogin() stores the
 * choice in a global and passes it to the Autostart last given to useAutostart(), whose apply()
 * removes the file or builds its text and writes it. The text relies on execArgument() to turn the
 * program's path into one escaped argument; apply() checks for a refused path before it writes.
 */
#include "services/Autostart.h"

#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include "driver/CsGlobals.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;

namespace {

const Autostart* installed = nullptr;

// The program as one argument of an Exec line: quoted when it holds anything but plain characters,
// with the quoting's own escapes, then the string escapes of the file format, and % doubled.
std::optional<std::string> execArgument(const std::string& path) {
    // An empty path counts as not plain, so it comes out as a pair of quotes rather than as no
    // argument at all.
    bool plain = !path.empty();
    for (const char c : path) {
        if (c == '\n' || c == '\r' || c == '\t' || c == '\0') return std::nullopt;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || static_cast<unsigned char>(c) >= 0x80;
        if (!ok) plain = false;
    }
    std::string out;
    if (plain) {
        out = path;
    } else {
        out = "\"";
        for (const char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    // The second pass works on the quoted text, so a backslash added by the quoting is doubled
    // too. For example /opt/My $Game/100% is first quoted as "/opt/My \$Game/100%" and ends as
    // "/opt/My \\$Game/100%%".
    std::string escaped;
    for (const char c : out) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '%') escaped += "%%";
        else escaped += c;
    }
    return escaped;
}

}  // namespace

Autostart::Autostart(std::filesystem::path configHome, std::filesystem::path program)
    : entry_(std::move(configHome) / "autostart" / "parlevo.desktop"), program_(std::move(program)) {}

std::optional<std::filesystem::path> Autostart::defaultConfigHome() {
    // An empty or relative XDG_CONFIG_HOME is passed over in favour of HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
    return std::nullopt;
}

std::string Autostart::text() const {
    // A path that cannot be written falls back to the bare command name here; apply() returns
    // before reaching this point in that case.
    const std::optional<std::string> exec = execArgument(program_.string());
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Parlevo\n"
           "Comment=Keeps the story going in the tray after login\n"
           "Exec=" + exec.value_or("parlevo") + " --hidden\n"
           "Icon=" PARLEVO_APP_ID "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool Autostart::present() const {
    // With an error code the check does not throw; a failed lookup reads as no entry.
    std::error_code ec;
    return std::filesystem::exists(entry_, ec);
}

bool Autostart::apply(bool on) const {
    try {
        if (!on) {
            std::error_code ec;
            // remove() also returns false when there was no file, but then leaves ec clear. Only a
            // real error counts as failure, so switching off twice succeeds both times.
            if (!std::filesystem::remove(entry_, ec) && ec) {
                Log::warning("The login entry " + entry_.string() + " was not removed: " + ec.message());
                return false;
            }
            return true;
        }
        if (!execArgument(program_.string())) {
            Log::warning("The game cannot start at login: its path " + program_.string() +
                         " cannot be written in a desktop entry");
            return false;
        }
        const std::string content = text();
        if (platform::files::read(entry_) == content) return true;
        std::error_code ec;
        std::filesystem::create_directories(entry_.parent_path(), ec);
        if (ec) {
            Log::warning("The login entry's folder " + entry_.parent_path().string() + " was not made: " + ec.message());
            return false;
        }
        platform::files::writeAtomic(entry_, content);
        return true;
    } catch (const std::exception& e) {
        Log::warning(std::string("The login entry was not written: ") + e.what());
        return false;
    }
}

bool setStartAtLogin(bool on) {
    // The choice is stored before the file is touched and stays stored even when apply() fails.
    driver::CsGlobals::startAtLogin = on;
    return installed ? installed->apply(on) : true;
}

void useAutostart(const Autostart* autostart) { installed = autostart; }

}  // namespace parlevo::app
