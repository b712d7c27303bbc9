#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace parlevo::platform {

// What the game needs to know of the device it runs on.
class Device {
public:
    virtual ~Device() = default;
    // Stable for the installation; the key of the progress and statistics files derives from it.
    virtual std::string uniqueId() const = 0;
    // The application's writable data folder; it exists.
    virtual std::filesystem::path dataFolder() const = 0;

    // The screen in physical pixels and the system bars over it (0 where there are none, as on the
    // desktop). A phone-sized portrait screen until the window tells its own size.
    struct Screen {
        int32_t width = 1080;
        int32_t height = 1920;
        int32_t statusBar = 0;
        int32_t navigationBar = 0;
    };
    Screen screen() const { return screen_; }
    void setScreen(const Screen& s) { screen_ = s; }

private:
    Screen screen_;
};

// The desktop: /etc/machine-id, or a random identifier created once in the data folder.
class DesktopDevice final : public Device {
public:
    // An empty folder means $XDG_DATA_HOME/parlevo (default ~/.local/share/parlevo). Tests name
    // another machine identifier file.
    explicit DesktopDevice(std::filesystem::path dataFolder = {},
                           const std::filesystem::path& machineId = "/etc/machine-id");
    std::string uniqueId() const override { return id_; }
    std::filesystem::path dataFolder() const override { return folder_; }

    static std::filesystem::path defaultDataFolder();

private:
    std::filesystem::path folder_;
    std::string id_;
};

// A device with given values; for tests and tools.
class FixedDevice final : public Device {
public:
    FixedDevice(std::string id, std::filesystem::path folder) : id_(std::move(id)), folder_(std::move(folder)) {}
    std::string uniqueId() const override { return id_; }
    std::filesystem::path dataFolder() const override { return folder_; }

private:
    std::string id_;
    std::filesystem::path folder_;
};

}  // namespace parlevo::platform
