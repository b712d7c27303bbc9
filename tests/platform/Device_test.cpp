/*
 * Checks where a desktop device keeps its data and how it comes by an identifier that stays the
 * same. Tests that touch the disk work below one temporary folder named after the process id,
 * cleared before and after each of them, while ScopedEnv swaps the variables that decide the
 * default folder. Stability is shown by building a second device on the same folder and comparing
 * the two identifiers.
 */
#include "platform/Device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/Text.h"
#include "support/TestPlatform.h"

namespace fs = std::filesystem;
using parlevo::platform::DesktopDevice;
namespace files = parlevo::platform::files;
namespace text = parlevo::platform::text;

namespace {

// Sets or clears an environment variable for its lifetime.
class ScopedEnv {
public:
    // A null value unsets the variable, which differs from setting it to "". The old value is
    // copied because setenv may invalidate the pointer getenv returned; the name is kept as a bare
    // pointer and must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class DesktopDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is only cleared, not created, so a device built below it has to make every
        // level itself.
        folder = fs::temp_directory_path() / ("parlevo-device-" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

}  // namespace

TEST_F(DesktopDeviceTest, CreatesItsDataFolder) {
    const DesktopDevice device(folder / "nested" / "parlevo");
    EXPECT_EQ(device.dataFolder(), folder / "nested" / "parlevo");
    EXPECT_TRUE(fs::is_directory(folder / "nested" / "parlevo"));
}

TEST_F(DesktopDeviceTest, UniqueIdIsTheMachineIdOrOneKeptInTheDataFolder) {
    const DesktopDevice first(folder / "a");
    const DesktopDevice again(folder / "a");
    EXPECT_EQ(first.uniqueId(), again.uniqueId());
    const auto machine = files::read("/etc/machine-id");
    // The host decides the branch: a non-blank machine id is used trimmed and nothing is written,
    // otherwise 32 hex digits are kept in the folder with a newline that uniqueId() leaves out.
    if (machine && !text::trim(*machine).empty()) {
        EXPECT_EQ(first.uniqueId(), text::trim(*machine));
        EXPECT_FALSE(fs::exists(folder / "a" / "device-id"));
    } else {
        EXPECT_EQ(first.uniqueId().size(), 32u);
        EXPECT_EQ(first.uniqueId().find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(files::read(folder / "a" / "device-id"), first.uniqueId() + "\n");
        EXPECT_NE(DesktopDevice(folder / "b").uniqueId(), first.uniqueId());
    }
}

TEST(DesktopDevice, DefaultDataFolderFollowsXdgDataHomeThenHome) {
    {
        const ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        const ScopedEnv home("HOME", "/home/anna");
        EXPECT_EQ(DesktopDevice::defaultDataFolder(), fs::path("/srv/data/parlevo"));
    }
    // Unset, empty and relative values all fall back to HOME. The cast gives the list one element
    // type, which a bare nullptr beside string literals would not.
    for (const char* xdgValue : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        const ScopedEnv xdg("XDG_DATA_HOME", xdgValue);
        const ScopedEnv home("HOME", "/home/anna");
        EXPECT_EQ(DesktopDevice::defaultDataFolder(), fs::path("/home/anna/.local/share/parlevo"))
            << (xdgValue ? xdgValue : "(unset)");
    }
}

TEST_F(DesktopDeviceTest, AnUnreadableKeptIdentifierIsSetAsideForANewOne) {
    // This path is never created, so a machine id on the host cannot hide the kept identifier
    // under test.
    const fs::path noMachineId = folder / "no-machine-id";
    for (const auto& kind : parlevo::testing::specialFiles()) {
        SCOPED_TRACE(kind.name);
        const fs::path data = folder / "data";
        fs::remove_all(data);
        fs::create_directories(data);
        kind.make(data / "device-id");
        const DesktopDevice device(data, noMachineId);
        EXPECT_EQ(device.uniqueId().size(), 32u);
        EXPECT_EQ(files::read(data / "device-id"), device.uniqueId() + "\n");
        EXPECT_EQ(parlevo::testing::setAsideCount(data, "device-id"), 1u);
        EXPECT_EQ(DesktopDevice(data, noMachineId).uniqueId(), device.uniqueId());
    }
}
