#pragma once
// The entry that starts the game hidden in the tray when the player logs in to the desktop:
// $XDG_CONFIG_HOME/autostart/parlevo.desktop (~/.config when XDG_CONFIG_HOME is unset or relative).
#include <filesystem>
#include <optional>
#include <string>

namespace parlevo::app {

class Autostart {
public:
    // configHome: the folder that holds autostart/; program: the game's executable.
    Autostart(std::filesystem::path configHome, std::filesystem::path program);

    // $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; none without either.
    static std::optional<std::filesystem::path> defaultConfigHome();

    const std::filesystem::path& entry() const { return entry_; }
    // The entry's text: the program started with --hidden.
    std::string text() const;
    bool present() const;

    // Writes the entry (atomically; left alone when it already says the same) or removes it.
    // Returns false, and logs why, when that failed; the game plays on either way.
    bool apply(bool on) const;

private:
    std::filesystem::path entry_;
    std::filesystem::path program_;
};

// The settings switch "Запускать при входе": stores the choice and writes or removes the entry of the
// Autostart installed with useAutostart. Without one (tests on the simulated clock) only the store
// changes. Returns false when the entry could not be written or removed.
bool setStartAtLogin(bool on);
// The program's Autostart (not owned; it must outlive its use), or nullptr for none.
void useAutostart(const Autostart* autostart);

}  // namespace parlevo::app
