/*
 * Checks how a session bus is judged usable, first through the direct call with a list of
 * addresses, then through an object that probes in the background and reports by a signal. A
 * private dbus-daemon plays the working bus and mute listeners play the silent ones. The object
 * tests put their address into the environment before they construct the bus, and the guard that
 * does so restores the old value after the bus is gone.
 */
#include "services/SessionBus.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <unistd.h>

#include "MuteBus.h"
#include "PrivateBus.h"
#include "support/TestPlatform.h"

namespace {

using namespace std::chrono_literals;
using parlevo::app::SessionBus;
using parlevo::testing::MuteBus;
using parlevo::testing::PrivateBus;
using parlevo::testing::TempDir;

TEST(SessionBus, AnswersOnlyForABusThatAuthenticatesAndSaysHelloInTime) {
    TempDir dir;
    PrivateBus real;
    ASSERT_TRUE(real.error().empty()) << real.error();
    MuteBus mute(dir.path() / "mute");
    // This name is not a path in the temporary directory, so the process id keeps it apart from
    // that of another test process running at the same time.
    MuteBus muteAbstract("parlevo-mute-" + std::to_string(::getpid()), true);
    ASSERT_TRUE(mute.ok() && muteAbstract.ok());
    const std::string realAddress = real.address().toStdString();
    struct Case {
        std::string address;
        // Three outcomes: true for a bus that answers, false for one given up, and no value where
        // the probe leaves the decision to Qt.
        std::optional<bool> answers;
    };
    // The order within a list decides. With "nobody" first, the probe moves on and the tcp entry
    // leaves the result open; with the mute bus first, its silence settles the result as false and
    // the tcp entry no longer counts.
    const Case cases[] = {
        {realAddress, true},
        {mute.address(), false},
        {muteAbstract.address(), false},
        {"unix:path=" + (dir.path() / "nobody").string(), false},
        // The next address is tried when nothing listens on one, as libdbus does; not when one is silent.
        {"unix:path=" + (dir.path() / "nobody").string() + ";" + realAddress, true},
        {mute.address() + ";" + realAddress, false},
        // Kinds the probe cannot reach are left to Qt.
        {"tcp:host=127.0.0.1,port=9", std::nullopt},
        {"unix:path=" + (dir.path() / "nobody").string() + ";tcp:host=127.0.0.1,port=9", std::nullopt},
        {mute.address() + ";tcp:host=127.0.0.1,port=9", false},
        {"unix:tmpdir=/tmp", std::nullopt},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(SessionBus::answers(c.address, 300ms), c.answers);
    }
}

// Sets the session bus address for its lifetime.
class SessionAddress {
public:
    // Whether the variable existed is kept apart from its value, because qgetenv gives an empty
    // array both for an unset variable and for an empty one, and the two are restored differently.
    explicit SessionAddress(const std::string& address) : had_(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        previous_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
    }
    ~SessionAddress() {
        if (had_)
            qputenv("DBUS_SESSION_BUS_ADDRESS", previous_);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    bool had_;
    QByteArray previous_;
};

TEST(SessionBus, ABusThatNeverAnswersIsGivenUpAfterTheDeadlineAndQtIsSentNowhere) {
    TempDir dir;
    MuteBus mute(dir.path() / "mute");
    ASSERT_TRUE(mute.ok());
    // Must stand before the bus: it is set when the bus is constructed and, as locals are
    // destroyed in reverse, restored only after the bus has gone.
    const SessionAddress address(mute.address());
    SessionBus bus(300ms);
    std::optional<bool> usable;
    QObject::connect(&bus, &SessionBus::ready, [&](bool u) { usable = u; });
    EXPECT_FALSE(bus.known());
    // Waiting this way keeps the event loop running, so the result can be delivered; the ten
    // seconds are only an upper limit far above the 300 ms deadline.
    ASSERT_TRUE(QTest::qWaitFor([&] { return usable.has_value(); }, 10000));
    EXPECT_FALSE(*usable);
    EXPECT_TRUE(bus.known());
    EXPECT_FALSE(bus.connection().isConnected());
    // Whatever in Qt asks for the session bus now fails at once instead of waiting with it.
    EXPECT_EQ(SessionBus::answers(qgetenv("DBUS_SESSION_BUS_ADDRESS").toStdString(), 10s), false);
}

TEST(SessionBus, AProbeStillWaitingEndsWithItsOwner) {
    TempDir dir;
    MuteBus mute(dir.path() / "mute");
    ASSERT_TRUE(mute.ok());
    const SessionAddress address(mute.address());
    const auto start = std::chrono::steady_clock::now();
    {
        // The block's end destroys the bus while its probe still waits. A destructor that sat out
        // the 120 s deadline would break the 60 s limit checked below, so the gap between the two
        // numbers is what makes the check meaningful.
        SessionBus bus(120s);
        EXPECT_FALSE(bus.known());
    }
    // Far below the probe's own deadline: the owner stopped it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

}  // namespace
