// The window as a program of its own: what its start must survive on the player's machine.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MuteBus.h"
#include "support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using parlevo::testing::MuteBus;
using parlevo::testing::TempDir;

constexpr const char* FirstFrame = "The window's first frame is drawn";

// The window on the fixture story, offscreen, with folders of its own under `dir`.
class Game {
public:
    Game(const fs::path& dir, const std::string& busAddress) : data(dir / "data") {
        fs::create_directories(data);
        fs::create_directories(dir / "config");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(busAddress));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir / "config").string()));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~Game() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    bool start() {
        process.start(QStringLiteral(PARLEVO_WINDOW_EXE),
                      {QStringLiteral("--assets"), QString::fromStdString(parlevo::testing::fixture("story").string()),
                       QStringLiteral("--data"), QString::fromStdString(data.string()), QStringLiteral("--verbose")});
        return process.waitForStarted(10000);
    }
    // Reads the output until it holds `part`, at most `ms`.
    bool waitFor(const char* part, int ms) {
        QElapsedTimer t;
        t.start();
        while (!output.contains(part)) {
            const qint64 left = ms - t.elapsed();
            if (left <= 0 || process.state() == QProcess::NotRunning) return false;
            process.waitForReadyRead(static_cast<int>(left));
            output += process.readAll();
        }
        return true;
    }
    // SIGTERM; true when the game ended with status 0 within `ms`.
    bool terminate(int ms) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(ms);
        output += process.readAll();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    std::string log() const { return output.toStdString(); }

    fs::path data;
    QProcess process;
    QByteArray output;
};

TEST(StartUp, TheWindowShowsAndATerminationSavesWhileTheSessionBusNeverAnswers) {
    TempDir dir;
    MuteBus mute(dir.path() / "bus");
    ASSERT_TRUE(mute.ok());
    Game game(dir.path(), mute.address());
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.waitFor(FirstFrame, 20000)) << game.log();
    // The bus is still being asked: the game waits for it for seconds, the window did not.
    const bool busPending = !game.output.contains("session bus cannot be reached or does not answer");
    ASSERT_TRUE(game.terminate(20000)) << game.log();
    EXPECT_TRUE(busPending) << game.log();
    EXPECT_TRUE(game.output.contains("Progress saved!")) << game.log();
    EXPECT_GT(fs::file_size(game.data / "Progress.json"), 0u);
}

TEST(StartUp, TheLockFileAloneKeepsASecondStartOutWhileTheSessionBusNeverAnswers) {
    TempDir dir;
    MuteBus mute(dir.path() / "bus");
    ASSERT_TRUE(mute.ok());
    Game first(dir.path(), mute.address());
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitFor(FirstFrame, 20000)) << first.log();

    Game second(dir.path(), mute.address());
    ASSERT_TRUE(second.start());
    // It gives up on the bus after its deadline and ends without a window of its own.
    ASSERT_TRUE(second.waitFor("already running", 20000)) << second.log();
    ASSERT_TRUE(second.process.waitForFinished(20000)) << second.log();
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(second.output.contains(FirstFrame)) << second.log();

    EXPECT_EQ(first.process.state(), QProcess::Running);
    ASSERT_TRUE(first.terminate(20000)) << first.log();
    EXPECT_TRUE(first.output.contains("Progress saved!")) << first.log();
}

TEST(StartUp, SpecialFilesInTheDataFolderAreSetAsideAndTheWindowShows) {
    for (const auto& kind : parlevo::testing::specialFiles()) {
        SCOPED_TRACE(kind.name);
        // The log and the lock file are only written: a large regular file there is the game's own.
        std::vector<std::string> names = {"Progress.json", "statistic.json"};
        if (!kind.regular) names.insert(names.end(), {"parlevo.log", "parlevo.lock"});
        TempDir dir;
        Game game(dir.path(), "unix:path=" + (dir.path() / "no-bus").string());
        for (const auto& name : names) kind.make(game.data / name);
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(game.waitFor(FirstFrame, 20000)) << game.log();
        ASSERT_TRUE(game.terminate(20000)) << game.log();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game.data / "Progress.json")));
        EXPECT_GT(fs::file_size(game.data / "Progress.json"), 0u);
        for (const auto& name : names) EXPECT_EQ(parlevo::testing::setAsideCount(game.data, name), 1u) << name;
    }
}

}  // namespace
