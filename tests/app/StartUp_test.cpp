// The window as a program of its own: what its start must survive on the player's machine.
#include <QProcess>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "MuteBus.h"
#include "support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using parlevo::testing::MuteBus;
using parlevo::testing::TempDir;

// Reads the program's output until a line holds `part`, at most `ms`.
bool waitForLine(QProcess& p, QByteArray& seen, const char* part, int ms) {
    QElapsedTimer t;
    t.start();
    while (!seen.contains(part)) {
        const qint64 left = ms - t.elapsed();
        if (left <= 0 || p.state() == QProcess::NotRunning) return false;
        p.waitForReadyRead(static_cast<int>(left));
        seen += p.readAll();
    }
    return true;
}

TEST(StartUp, TheWindowShowsAndATerminationSavesWhileTheSessionBusNeverAnswers) {
    TempDir dir;
    MuteBus mute(dir.path() / "bus");
    ASSERT_TRUE(mute.ok());
    fs::create_directories(dir.path() / "data");
    fs::create_directories(dir.path() / "config");

    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(mute.address()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir.path() / "config").string()));
    game.setProcessEnvironment(env);
    game.setProcessChannelMode(QProcess::MergedChannels);
    game.start(QStringLiteral(PARLEVO_WINDOW_EXE),
               {QStringLiteral("--assets"), QString::fromStdString(parlevo::testing::fixture("story").string()),
                QStringLiteral("--data"), QString::fromStdString((dir.path() / "data").string()), QStringLiteral("--verbose")});
    ASSERT_TRUE(game.waitForStarted(10000));
    QByteArray seen;
    const bool drawn = waitForLine(game, seen, "The window's first frame is drawn", 20000);
    // The bus is still being asked: the game waits for it for seconds, the window did not.
    const bool busPending = !seen.contains("session bus does not answer");
    ::kill(static_cast<pid_t>(game.processId()), SIGTERM);
    const bool ended = game.waitForFinished(20000);
    seen += game.readAll();
    if (!ended) game.kill();
    ASSERT_TRUE(drawn) << seen.toStdString();
    ASSERT_TRUE(ended) << seen.toStdString();
    EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(game.exitCode(), 0) << seen.toStdString();
    EXPECT_TRUE(busPending) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Progress saved!")) << seen.toStdString();
    EXPECT_GT(fs::file_size(dir.path() / "data" / "Progress.json"), 0u);
}

}  // namespace
