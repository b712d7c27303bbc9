/*
 * Shows, closes, hides and minimises real QWindows, or hands in states directly, and checks which
 * callbacks Lifecycle makes and in what order. Recorded wires those callbacks to one string, so a
 * test can compare the whole history, such as "focus pause focus ", in one go. Window changes may
 * need the event loop before they are reported, so tests wait for a state or flush before they
 * compare. Quitting ends the loop, so those cases run in a child process through runUntilQuit,
 * which prints the same string for the parent to match.
 */
#include "services/Lifecycle.h"

#include <QAction>
#include <QIcon>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "driver/CsGlobals.h"
#include "services/Tray.h"

namespace {

using parlevo::app::Lifecycle;
using parlevo::app::Tray;

// What was just done has been heard: the platform's reports and the queued events are handled.
void flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The lambdas capture this, so a Recorded must stay where it was built: a copy's callbacks would
// still write to the first object. Each word ends in a space, so a repeated callback shows up as a
// repeated word.
struct Recorded {
    Lifecycle lifecycle;
    std::string calls;
    bool tray = false;
    bool background = true;
    Recorded() {
        lifecycle.onPause = [this] { calls += "pause "; };
        lifecycle.onFocus = [this] { calls += "focus "; };
        // The offscreen platform has no tray; each test says whether there is one.
        lifecycle.trayAvailable = [this] { return tray; };
        lifecycle.backgroundPlay = [this] { return background; };
    }
    // The host's way: the game plays on in the tray, and saves without a pause at the end.
    void livesInTray() {
        // While onBackground is unset, closing to the tray is heard as a pause; once set, the same
        // close is recorded as "tray " instead.
        lifecycle.onBackground = [this] { calls += "tray "; };
        lifecycle.onQuit = [this] { calls += "save "; };
    }
};

TEST(Lifecycle, ClosingHidesToTheTrayOnlyWithATrayAndBackgroundPlayOn) {
    struct Case {
        bool tray;
        bool background;
        bool hides;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}, Case{false, false, false}}) {
        Recorded r;
        r.tray = c.tray;
        r.background = c.background;
        EXPECT_EQ(r.lifecycle.closeHidesToTray(), c.hides) << "tray " << c.tray << ", background " << c.background;
    }
    // By default the switch is the store's.
    Lifecycle plain;
    // backgroundPlay is left as Lifecycle sets it up, and must follow CsGlobals at each call, not
    // keep the value it first saw.
    plain.trayAvailable = [] { return true; };
    parlevo::driver::CsGlobals::backgroundPlay = false;
    EXPECT_FALSE(plain.closeHidesToTray());
    parlevo::driver::CsGlobals::backgroundPlay = true;
    EXPECT_TRUE(plain.closeHidesToTray());
}

TEST(Lifecycle, ClosingToTheTrayPausesAndHidesAndRestoringBringsTheWindowBack) {
    QWindow window;
    window.resize(200, 300);
    Recorded r;
    r.tray = true;
    r.lifecycle.watch(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(r.calls, "focus ");

    EXPECT_FALSE(window.close()) << "the close is refused: the window stays for the tray";
    EXPECT_FALSE(window.isVisible());
    // An accepted close would destroy the platform window; a handle that is still there shows that
    // the window was merely hidden.
    EXPECT_NE(window.handle(), nullptr);
    EXPECT_FALSE(r.lifecycle.quitting());
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.calls == "focus pause "; }, 1000)) << r.calls;

    r.lifecycle.restore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.calls == "focus pause focus "; }, 1000)) << r.calls;

    // Restoring a minimised window shows it normally; restoring a window in view changes nothing.
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.visibility() == QWindow::Minimized; }, 1000));
    // The platform's own reports of the state come later (the offscreen one passes through Normal).
    flush();
    // Checked after the flush: a late report of Normal could otherwise end the pause unnoticed and
    // leave restore() with nothing to do.
    ASSERT_TRUE(r.lifecycle.paused()) << r.calls;
    r.lifecycle.restore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.visibility() == QWindow::Windowed; }, 1000));
    flush();
    EXPECT_FALSE(r.lifecycle.paused()) << r.calls;
    // Compares just the end, because a passing Normal state may have put an extra focus and pause
    // before it.
    EXPECT_TRUE(r.calls.ends_with("pause focus ")) << r.calls;
    const std::string before = r.calls;
    r.lifecycle.restore();
    flush();
    EXPECT_EQ(r.calls, before);
}

TEST(Lifecycle, StartingInTheBackgroundCatchesUpAndPausesWithoutShowingTheWindow) {
    QWindow window;
    window.resize(200, 300);
    Recorded r;
    r.tray = true;
    r.lifecycle.watch(&window);
    r.lifecycle.startInBackground();
    // Both words must be there as soon as the call returns, with no event loop in between: the
    // focus stands for an opening that was not shown, the pause for the hidden window.
    EXPECT_EQ(r.calls, "focus pause ");
    EXPECT_FALSE(window.isVisible());
    r.lifecycle.restore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 1000));
    EXPECT_EQ(r.calls, "focus pause focus ");
}

TEST(Lifecycle, TheTrayIconAndItsOpenEntryBringTheWindowBack) {
    QWindow window;
    window.resize(200, 300);
    Recorded r;
    r.tray = true;
    r.lifecycle.watch(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Tray tray(r.lifecycle, QIcon());
    ASSERT_EQ(tray.menu().actions().size(), 2);
    EXPECT_EQ(tray.menu().actions()[0]->text(), QStringLiteral("Открыть"));
    EXPECT_EQ(tray.menu().actions()[1]->text(), QStringLiteral("Выйти"));
    EXPECT_EQ(tray.icon().contextMenu(), &tray.menu());

    struct Case {
        const char* what;
        std::function<void()> click;
        bool restores;
    };
    const Case cases[] = {
        {"Открыть", [&] { tray.openAction().trigger(); }, true},
        {"a click on the icon", [&] { tray.iconActivated(QSystemTrayIcon::Trigger); }, true},
        {"a double click on the icon", [&] { tray.iconActivated(QSystemTrayIcon::DoubleClick); }, true},
        {"the menu button (the menu opens)", [&] { tray.iconActivated(QSystemTrayIcon::Context); }, false},
    };
    for (const Case& c : cases) {
        // Each pass begins by closing to the tray. The menu case leaves the window hidden, so a
        // case added after it would start from a hidden window, not a visible one.
        window.close();
        ASSERT_FALSE(window.isVisible()) << c.what;
        c.click();
        if (c.restores)
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 1000)) << c.what;
        else
            flush();
        EXPECT_EQ(window.isVisible(), c.restores) << c.what;
        EXPECT_FALSE(r.lifecycle.quitting()) << c.what;
    }
}

TEST(Lifecycle, MinimisingPausesOnceAndRestoringFocusesOnce) {
    QWindow window;
    window.resize(200, 300);
    Recorded r;
    r.lifecycle.watch(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(r.calls, "focus ");

    // The offscreen platform reports the minimised state through visibilityChanged like a desktop does.
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.visibility() == QWindow::Minimized; }, 1000));
    EXPECT_EQ(r.calls, "focus pause ");
    EXPECT_TRUE(r.lifecycle.paused());
    // Hidden as well, and the application hidden: still one pause.
    r.lifecycle.windowVisibilityChanged(QWindow::Hidden);
    // Minimised, Hidden and application hidden have now been reported in a row, yet a single
    // showNormal() below must be enough to bring focus back.
    r.lifecycle.applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(r.calls, "focus pause ");

    window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.visibility() == QWindow::Windowed; }, 1000));
    EXPECT_EQ(r.calls, "focus pause focus ");
    window.requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    r.lifecycle.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(r.calls, "focus pause focus ") << "already in focus";
}

TEST(Lifecycle, HidingTheWindowPausesAndShowingItFocuses) {
    QWindow window;
    window.resize(200, 300);
    Recorded r;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    r.lifecycle.watch(&window);  // a window already on screen counts as focus
    EXPECT_EQ(r.calls, "focus ");
    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.calls == "focus pause "; }, 1000)) << r.calls;
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.calls == "focus pause focus "; }, 1000)) << r.calls;
}

TEST(Lifecycle, AnotherWindowInFrontKeepsTheGameRunning) {
    QWindow window;
    window.resize(200, 300);
    Recorded r;
    r.lifecycle.watch(&window);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Both windows belong to this application, so moving between them need not make it inactive;
    // the state is handed in directly to cover losing the front to another program.
    r.lifecycle.applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(r.calls, "focus ");
}

TEST(Lifecycle, InTheTrayTheGamePlaysOnUntilTheWindowComesBack) {
    QWindow window;
    window.resize(200, 300);
    Recorded r;
    r.tray = true;
    r.livesInTray();
    r.lifecycle.watch(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    // A fixed wait, not a poll: polling for "focus tray " would succeed at once and miss a pause
    // that comes a moment later.
    QTest::qWait(20);
    // The window hidden, the application hidden: no pause while the game lives in the tray.
    r.lifecycle.windowVisibilityChanged(QWindow::Hidden);
    r.lifecycle.applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(r.calls, "focus tray ");
    EXPECT_TRUE(r.lifecycle.inTray());
    EXPECT_FALSE(r.lifecycle.paused());
    r.lifecycle.restore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 1000));
    QTest::qWait(20);
    EXPECT_EQ(r.calls, "focus tray focus ");
    // Minimising stays a pause.
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.visibility() == QWindow::Minimized; }, 1000));
    EXPECT_EQ(r.calls, "focus tray focus pause ");

    // Started hidden: the catch-up of an opening, then the tray; with background play off, a pause.
    for (const bool background : {true, false}) {
        // No window is watched here: startInBackground() alone must make the calls. With
        // onBackground set, the background switch still decides: true gives "focus tray ", false
        // gives "focus pause ".
        Recorded hidden;
        hidden.tray = true;
        hidden.background = background;
        hidden.livesInTray();
        hidden.lifecycle.startInBackground();
        EXPECT_EQ(hidden.calls, background ? "focus tray " : "focus pause ");
    }
}

// No window takes part. The first Active gives focus, the next three states together give one
// pause, and the second Active gives focus again: five reports, three words.
TEST(Lifecycle, TheApplicationStateAloneAlsoPausesAndFocuses) {
    Recorded r;
    r.lifecycle.applicationStateChanged(Qt::ApplicationActive);
    r.lifecycle.applicationStateChanged(Qt::ApplicationInactive);
    r.lifecycle.applicationStateChanged(Qt::ApplicationSuspended);
    r.lifecycle.applicationStateChanged(Qt::ApplicationHidden);
    r.lifecycle.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(r.calls, "focus pause focus ");
}

// Runs the real main event loop in a child process until the trigger ends it; the child's exit status
// is that of the loop (42 when nothing ended it), and it prints the calls in their order.
[[noreturn]] void runUntilQuit(const std::function<void(Lifecycle&, QWindow&)>& trigger, bool livesInTray) {
    QWindow window;
    window.resize(200, 300);
    Recorded r;
    if (livesInTray) r.livesInTray();
    r.lifecycle.watch(&window);
    // Must come before the trigger: without a handler, SIGTERM or SIGINT would kill the child by
    // its default action, and no exit status would reach the parent.
    r.lifecycle.catchTerminationSignals();
    // Marks the moment the loop ends, so a "pause " or "save " standing before "quit " is known to
    // have happened while the application still ran.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { r.calls += "quit "; });
    window.show();
    QTimer::singleShot(50, [&] { trigger(r.lifecycle, window); });
    // Turns a trigger that never quits into status 42 after five seconds, so the case fails and
    // does not hang.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(42); });
    const int rc = QCoreApplication::exec();
    // Goes to stderr, since that is the stream a gtest death test matches against.
    std::fprintf(stderr, "calls: %s| status %d\n", r.calls.c_str(), rc);
    std::fflush(stderr);
    // Leaves at once with the loop's status, running no destructors or exit handlers that could
    // add output or change the status.
    std::_Exit(rc);
}

// The name becomes part of the test's name, so it may hold just letters, digits and underscores.
// The calls go into a regular expression as they are, so special characters there would need
// escaping.
struct QuitCase {
    const char* name;
    std::function<void(Lifecycle&, QWindow&)> trigger;
    const char* calls;
    bool livesInTray = false;
};

class LifecycleQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(LifecycleQuit, PausesThenQuitsWithStatusZero) {
    // Runs the child as a fresh start of the test binary and not as a bare fork, which would carry
    // over Qt's state without its other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QuitCase& c = GetParam();
    // The bar is escaped because a bare one means "or" in a regular expression, and the list of
    // calls alone would then match. For SIGTERM the text sought is "calls: focus pause quit |
    // status 0".
    EXPECT_EXIT(runUntilQuit(c.trigger, c.livesInTray), ::testing::ExitedWithCode(0), std::string("calls: ") + c.calls + "\\| status 0");
}

// Recorded starts with no tray, so a plain close() in a trigger quits; cases that need the tray
// replace trayAvailable on the Lifecycle, since a trigger is not given the Recorded.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, LifecycleQuit,
    ::testing::Values(QuitCase{"SIGTERM", [](Lifecycle&, QWindow&) { std::raise(SIGTERM); }, "focus pause quit "},
                      QuitCase{"SIGINT", [](Lifecycle&, QWindow&) { std::raise(SIGINT); }, "focus pause quit "},
                      QuitCase{"Close", [](Lifecycle&, QWindow& w) { w.close(); }, "focus pause quit "},
                      QuitCase{"CloseWithBackgroundPlayOff",
                               [](Lifecycle& l, QWindow& w) {
                                   l.trayAvailable = [] { return true; };
                                   l.backgroundPlay = [] { return false; };
                                   w.close();
                               },
                               "focus pause quit "},
                      QuitCase{"TrayMenuQuit",
                               [](Lifecycle& l, QWindow& w) {
                                   l.trayAvailable = [] { return true; };
                                   w.close();  // to the tray first
                                   Tray tray(l, QIcon());
                                   tray.quitAction().trigger();
                               },
                               "focus pause quit "},
                      QuitCase{"Quit", [](Lifecycle& l, QWindow&) { l.quit(); }, "focus pause quit "},
                      QuitCase{"CloseWhileMinimised",
                               [](Lifecycle& l, QWindow& w) {
                                   l.windowVisibilityChanged(QWindow::Minimized);
                                   w.close();
                               },
                               "focus pause quit "},
                      QuitCase{"TrayMenuQuitFromTheTray",
                               [](Lifecycle& l, QWindow& w) {
                                   // With onBackground set, the close records "tray ", and the
                                   // quit then records "save " with no pause between.
                                   l.trayAvailable = [] { return true; };
                                   w.close();
                                   Tray tray(l, QIcon());
                                   tray.quitAction().trigger();
                               },
                               "focus tray save quit ", true},
                      QuitCase{"SIGTERMInTheTray",
                               [](Lifecycle& l, QWindow& w) {
                                   l.trayAvailable = [] { return true; };
                                   w.close();
                                   std::raise(SIGTERM);
                               },
                               "focus tray save quit ", true},
                      QuitCase{"QuitFromTheWindowSavesWithoutAPause", [](Lifecycle& l, QWindow&) { l.quit(); },
                               "focus save quit ", true},
                      QuitCase{"TwoSignals",
                               [](Lifecycle&, QWindow&) {
                                   // Both are raised in one callback, so the event loop gets no
                                   // turn between them; together they must give one pause and one
                                   // quit.
                                   std::raise(SIGTERM);
                                   std::raise(SIGINT);
                               },
                               "focus pause quit "}),
    [](const ::testing::TestParamInfo<QuitCase>& param) { return std::string(param.param.name); });

}  // namespace
