/*
 * Checks that the start-at-login choice ends up as a desktop entry file, or as no file. Each test
 * gets its own temporary configuration home, and the fixture puts the environment and the shared
 * settings back afterwards. The tests build Autostart objects for that folder, switch the entry on
 * and off with apply, then read the written file back and have an external validator judge it. The
 * settings switch is tested with and without an installed Autostart.
 */
#include "services/Autostart.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "driver/CsGlobals.h"
#include "platform/Files.h"

namespace {

using parlevo::app::Autostart;
namespace fs = std::filesystem;
namespace files = parlevo::platform::files;

// A temporary folder as the desktop's configuration home, with XDG_CONFIG_HOME pointing at it.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folder.
        home = fs::temp_directory_path() / ("parlevo-autostart-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv. An unset variable leaves previous empty, and TearDown then unsets it
        // instead of making it blank.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous = old;
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    void TearDown() override {
        if (previous)
            ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // The settings test installs a pointer to a local object that is gone by now, so it is
        // cleared before another test can use it.
        parlevo::app::useAutostart(nullptr);
        parlevo::driver::CsGlobals::startAtLogin = false;
        fs::remove_all(home);
    }
    // The Exec line of the entry file.
    static std::string execLine(const fs::path& entry) {
        // A missing file reads as empty text, which gives an empty result and not an exception.
        std::istringstream in(files::read(entry).value_or(""));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("Exec=")) return line.substr(5);
        return {};
    }
    // desktop-file-validate's complaints about the file (empty when it is valid or not installed).
    static std::string validatorComplaints(const fs::path& entry) {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // A missing tool yields a message, so a test that expects no complaints fails and says
        // what to install.
        if (tool.isEmpty()) return "desktop-file-validate is not installed (scripts/setup installs desktop-file-utils)";
        QProcess p;
        p.start(tool, {QString::fromStdString(entry.string())});
        p.waitForFinished(10000);
        const std::string out = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
        // Valid means exit code 0 and no "error" in either output stream; warnings alone do not
        // count.
        return p.exitCode() == 0 && out.find("error") == std::string::npos ? std::string() : out;
    }

    fs::path home;
    std::optional<std::string> previous;
};

TEST_F(AutostartTest, TheConfigurationHomeIsXdgConfigHomeWhenAbsoluteElseTheHomeConfigFolder) {
    EXPECT_EQ(Autostart::defaultConfigHome(), home);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const char* userHome = std::getenv("HOME");
    ASSERT_NE(userHome, nullptr);
    EXPECT_EQ(Autostart::defaultConfigHome(), fs::path(userHome) / ".config");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(Autostart::defaultConfigHome(), fs::path(userHome) / ".config");
}

TEST_F(AutostartTest, TheEntryIsWrittenToStartTheProgramHiddenAndRemovedAgain) {
    const Autostart autostart(*Autostart::defaultConfigHome(), "/usr/bin/parlevo");
    EXPECT_EQ(autostart.entry(), home / "autostart" / "parlevo.desktop");
    EXPECT_FALSE(autostart.present());
    EXPECT_TRUE(autostart.apply(false)) << "removing what is not there is no failure";

    ASSERT_TRUE(autostart.apply(true));
    ASSERT_TRUE(autostart.present());
    EXPECT_EQ(execLine(autostart.entry()), "/usr/bin/parlevo --hidden");
    EXPECT_EQ(validatorComplaints(autostart.entry()), "");
    // Nothing but the entry is left in the folder (no temporaries).
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "autostart"), fs::directory_iterator()), 1);

    // Writing again keeps it; an entry left by another build is brought up to date.
    ASSERT_TRUE(autostart.apply(true));
    // Stands in for an entry with an outdated path. The next apply must rewrite the content and
    // not stop at finding the file there.
    files::writeAtomic(autostart.entry(), "[Desktop Entry]\nExec=/old/parlevo --hidden\n");
    ASSERT_TRUE(autostart.apply(true));
    EXPECT_EQ(execLine(autostart.entry()), "/usr/bin/parlevo --hidden");

    ASSERT_TRUE(autostart.apply(false));
    EXPECT_FALSE(autostart.present());
    EXPECT_TRUE(fs::exists(home / "autostart")) << "the folder is the desktop's, it stays";
}

// Two layers of escaping add up. Quoting turns a double quote into backslash and quote, and the
// entry's string format then doubles that backslash; a single backslash thus ends up as four. A
// percent sign is doubled, while Cyrillic letters need no quotes. The --hidden argument stays
// outside the quotes.
TEST_F(AutostartTest, AProgramPathWithSpecialCharactersIsQuotedAsTheDesktopEntryFormatWants) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/my games/parlevo", R"("/opt/my games/parlevo" --hidden)"},
        {"/opt/100%/parlevo", R"("/opt/100%%/parlevo" --hidden)"},
        {R"(/opt/a"b$c/parlevo)", R"("/opt/a\\"b\\$c/parlevo" --hidden)"},
        {R"(/opt/back\slash/parlevo)", R"("/opt/back\\\\slash/parlevo" --hidden)"},
        {"/opt/игры/parlevo", "/opt/игры/parlevo --hidden"},
    };
    for (const Case& c : cases) {
        // The cases share one configuration home, so each apply also replaces the entry of the
        // case before it.
        const Autostart autostart(home, c.path);
        ASSERT_TRUE(autostart.apply(true)) << c.path;
        EXPECT_EQ(execLine(autostart.entry()), c.exec) << c.path;
        EXPECT_EQ(validatorComplaints(autostart.entry()), "") << c.path;
    }
    // A line break cannot be written in an entry: nothing is written.
    const Autostart broken(home / "other", "/opt/a\nb/parlevo");
    // This object has its own folder, "other", so the entry left by the loop above cannot make
    // present() true.
    EXPECT_FALSE(broken.apply(true));
    EXPECT_FALSE(broken.present());
}

TEST_F(AutostartTest, TheSettingsSwitchStoresTheChoiceAndFollowsItWithTheEntry) {
    // Without an installed Autostart (tests of the window) only the store changes.
    EXPECT_TRUE(parlevo::app::setStartAtLogin(true));
    EXPECT_TRUE(parlevo::driver::CsGlobals::startAtLogin);
    EXPECT_FALSE(fs::exists(home / "autostart"));

    const Autostart autostart(home, "/usr/bin/parlevo");
    // Only the address is handed over, so the object must outlive its use by the switch.
    parlevo::app::useAutostart(&autostart);
    EXPECT_TRUE(parlevo::app::setStartAtLogin(true));
    EXPECT_TRUE(autostart.present());
    EXPECT_TRUE(parlevo::app::setStartAtLogin(false));
    EXPECT_FALSE(parlevo::driver::CsGlobals::startAtLogin);
    EXPECT_FALSE(autostart.present());
}

TEST_F(AutostartTest, AFolderThatCannotBeWrittenIsReportedAndLeavesNoEntry) {
    // A file in the folder's place: fails for every user, root too.
    files::writeAtomic(home / "autostart", "not a folder");
    const Autostart autostart(home, "/usr/bin/parlevo");
    EXPECT_FALSE(autostart.apply(true));
    // The file in the way must also survive the failed attempt unchanged.
    EXPECT_EQ(files::read(home / "autostart"), "not a folder");
}

}  // namespace
