/*
 * Checks that one game at a time holds a folder: claim() answers Mine to the first SingleInstance
 * and Elsewhere to a later one while the first lives. A lock in the folder settles who owns it,
 * and a D-Bus connection lets the later start make the owner emit activationRequested. The
 * instances of a test share one process, while the bus and the folder belong to that test alone.
 */
#include "services/SingleInstance.h"

#include <QProcess>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "PrivateBus.h"

namespace {

using parlevo::app::SingleInstance;
using parlevo::testing::PrivateBus;
namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so nothing runs against a bus
        // that reported an error.
        if (!bus.error().empty()) FAIL() << bus.error();
        // Process id and test name keep parallel runs apart. Ids come round again, so a folder
        // left under the same name is cleared first.
        root = fs::temp_directory_path() / ("parlevo-instance-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
    }
    void TearDown() override { fs::remove_all(root); }
    // Gives a new name on each call, c1, then c2, so that two instances do not ask for the same
    // connection.
    QDBusConnection connection() { return bus.connect(QStringLiteral("c%1").arg(++connections)); }

    PrivateBus bus;
    fs::path root;
    int connections = 0;
};

TEST_F(SingleInstanceTest, ASecondStartOnTheSameFolderBringsTheFirstBackAndEnds) {
    SingleInstance first(root / "a", connection());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Mine);
    // The name is asked for without waiting; a second start reaches the game once it has it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.answering(); }, 5000));

    // The same folder, also written another way.
    SingleInstance second(root / "a", connection());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Elsewhere);
    // Checked without a wait: the request must have reached first by the time claim() returns.
    EXPECT_EQ(activations, 1);
    SingleInstance third(root / "b" / ".." / "a", connection());
    EXPECT_EQ(third.serviceName(), first.serviceName());
    EXPECT_EQ(third.claim(), SingleInstance::Claim::Elsewhere);
    EXPECT_EQ(activations, 2);

    // Another folder is another game.
    SingleInstance other(root / "b", connection());
    EXPECT_NE(other.serviceName(), first.serviceName());
    EXPECT_EQ(other.claim(), SingleInstance::Claim::Mine);
    EXPECT_EQ(activations, 2);
}

TEST_F(SingleInstanceTest, TheBusCanComeAfterTheLockDecided) {
    SingleInstance first(root / "a");
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Mine);
    SingleInstance early(root / "a");
    EXPECT_EQ(early.claim(), SingleInstance::Claim::Elsewhere);
    // Neither side has a bus yet, so the lock alone turns early away and its request reaches
    // nobody.
    EXPECT_EQ(activations, 0);

    first.useBus(connection());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.answering(); }, 5000));
    SingleInstance second(root / "a");
    ASSERT_EQ(second.claim(), SingleInstance::Claim::Elsewhere);
    // second has already lost its claim; the request can only go out now that it has a connection.
    second.useBus(connection());
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, TheFolderIsFreeAgainOnceTheGameEnded) {
    {
        SingleInstance first(root / "a", connection());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::Mine);
    }
    // Leaving the inner scope destroyed first, and that gives the folder up.
    SingleInstance next(root / "a", connection());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Mine);
}

TEST_F(SingleInstanceTest, ALockLeftByAGameThatDiedIsTakenOver) {
    // A process that has ended: its identifier names nobody now.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(gone.waitForFinished(5000));
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    {
        // A process id means something only on the machine that issued it, so the lock also names
        // this host.
        std::ofstream lock(root / "a" / "parlevo.lock");
        lock << deadPid << "\nparlevo\n" << QSysInfo::machineHostName().toStdString() << "\n";
    }
    SingleInstance next(root / "a", connection());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Mine);
}

TEST_F(SingleInstanceTest, WithoutASessionBusTheLockStillKeepsASecondGameOut) {
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/parlevo-bus"),
                                                            QStringLiteral("nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    {
        // The inner scope ends both instances before the connection they share is dropped by its
        // name.
        SingleInstance first(root / "a", nowhere);
        ASSERT_EQ(first.claim(), SingleInstance::Claim::Mine);
        SingleInstance second(root / "a", nowhere);
        EXPECT_EQ(second.claim(), SingleInstance::Claim::Elsewhere);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

}  // namespace
