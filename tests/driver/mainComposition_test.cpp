/*
 * Runs the complete driver on a small test story: start, queue, background tasks, pause and
 * reload, restart, failing saves, fast mode and the pulsing achievement indicator. Tests mostly
 * let simulated time run until the store shows what they wait for, then look at the store, the
 * queue or the files. Advancing tp.clock moves the clock alone, with tasks standing still, while
 * advance and runUntil also run frames and tasks. A state written by onPause comes back when
 * start() runs in a new Game over the same data folder, which is how the tests tell saved data
 * from data held in memory.
 */
#include "driver/mainComposition.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DriverFixture.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace parlevo::driver {
namespace {

using Choices = std::map<int32_t, std::map<std::string, int32_t>>;

class MainCompositionTest : public DriverTest {
protected:
    // The limit is in simulated seconds. The result is false when the condition has not come true
    // by then, which some tests expect.
    bool runUntil(const std::function<bool()>& done, double maxSeconds = 600) {
        return game->tp.time.runUntil(done, maxSeconds);
    }
    bool choiceIn(int32_t origin) const { return CsGlobals::allCurrentChoices.contains(origin); }
    // Counts instead of just finding, because a thread that starts over can have the same event in
    // the queue twice. The check for empty messages guards front(), since picture events carry no
    // lines.
    size_t queued(int32_t th, const std::string& firstLine) {
        size_t n = 0;
        for (const auto& ev : mc().EventQueue()->Queue())
            if (ev.Th == th && !ev.Messages.empty() && ev.Messages.front() == firstLine) ++n;
        return n;
    }
};

TEST_F(MainCompositionTest, StartPlaysTheStoryFromItsStartStatesUpToTheFirstChoice) {
    mc().start();
    EXPECT_EQ(CsGlobals::names.size(), 4u);
    ASSERT_TRUE(game->tp.notifications.channel.has_value());
    // The two threads deliver side by side and either may finish first, so the condition waits for
    // both.
    ASSERT_TRUE(runUntil([&] { return choiceIn(1) && messages(9).size() == 3; }));
    EXPECT_EQ(messages(1), (Strings{"Привет!", "Как дела?", "Ответишь?"}));
    // Thread 0 offers both answers: "Да" leads to state 3 and "Нет" to state 4.
    EXPECT_EQ(CsGlobals::allCurrentChoices[1], (Choices{{0, {{"Да", 3}, {"Нет", 4}}}}));
    EXPECT_EQ(messages(9), (Strings{"<color=#B22222>DEVO</color> — привет", "<color=#008B8B>VaruR0e</color> — хай",
                                    "$image$DEVOimages\\group.png, image"}));
    // Thread 1 waits for state 3, which no answer has reached yet.
    EXPECT_FALSE(CsGlobals::allMessage.contains(6));
}

TEST_F(MainCompositionTest, QueueStepAppliesEveryPendingAnswerAndReleasesOneEvent) {
    mc().start();
    // The counts before the step make the later ones meaningful: thread 2 has its line queued
    // once, and thread 1 has nothing there yet.
    ASSERT_EQ(queued(2, "DEVO — привет"), 1u);
    ASSERT_EQ(queued(1, "Я новенький"), 0u);
    // The keys are threads and the values the states they go to.
    CsGlobals::answer = {{0, 3}, {2, 200}};

    // Both answers are applied in one step; some events fall due meanwhile (the tasks stand still).
    game->tp.clock.advance(2);
    // Called by hand, because moving the clock alone does not run the queue task. This makes sure
    // exactly one step has happened when the checks follow.
    mc().checkQueueStep();
    EXPECT_TRUE(CsGlobals::answer.empty());
    // Thread 0 went on to state 3, which starts thread 1; thread 2 starts over from 200.
    EXPECT_EQ(queued(2, "DEVO — привет"), 2u);
    // Several events are due, but one step releases only one: thread 1's, whose first line opens
    // a new dialog and so arrives without typing.
    ASSERT_EQ(CsGlobals::allMessage.size(), 1u);
    EXPECT_EQ(CsGlobals::allMessage.begin()->first, 6);
    // The first line is stored at once, yet the thread remains in delivery after it.
    EXPECT_EQ(messages(6).size(), 1u);
    EXPECT_EQ(CsGlobals::processedThreads, std::vector<int32_t>{1});
}

TEST_F(MainCompositionTest, OnlineTaskKeepsTheFixedPartnersFixed) {
    const DateTime gone = DateTime::fromLocal(2017, 8, 23);
    CsGlobals::lastSeen = {{1, now().addSeconds(-7200)}, {2, gone}, {2004, now().addSeconds(-60)}};
    mc().startQuest();
    EXPECT_EQ(CsGlobals::lastSeen[1], now());
    EXPECT_EQ(CsGlobals::lastSeen[2004], now());
    // The clock has moved on by a minute, so equality with now() below shows that the task set the
    // times again and not just startQuest.
    advance(60);
    EXPECT_EQ(CsGlobals::lastSeen[1], now());
    EXPECT_EQ(CsGlobals::lastSeen[2004], now());
    EXPECT_EQ(CsGlobals::lastSeen[2], gone);
}

TEST_F(MainCompositionTest, OnlineUpdatesMoveOtherPartnersByWholeMinutesWithinTheirRanges) {
    struct Case {
        const char* name;
        bool afterAbsence;
        double secondsAgo;
        double earliest, latest;  // of the new last-seen time, seconds from now, when it moves
    };
    // The new time is random within a range. In the online task a partner seen 3600 seconds ago
    // moves to between now and 360 seconds ahead, a step of 60 to 66 minutes. After an absence,
    // one seen 600 seconds ago stays in the past, at least 60 seconds back.
    const Case cases[] = {
        {"online task", false, 3600, 0, 360},
        {"after an absence", true, 600, -600, -60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int moved = 0;
        for (int i = 0; i < 300; ++i) {
            const DateTime before = now().addSeconds(-c.secondsAgo);
            // Set anew for each try, so that a move does not change the starting point of the next
            // one.
            CsGlobals::lastSeen = {{5, before}};
            if (c.afterAbsence)
                mc().updateOnlineAfterOpening();
            else
                mc().updateOnlineStep();
            const DateTime after = CsGlobals::lastSeen[5];
            // An update may leave the partner as is; the ranges hold only for a move.
            if (after == before) continue;
            ++moved;
            const double offset = after.secondsSince(now());
            EXPECT_GE(offset, c.earliest);
            EXPECT_LE(offset, c.latest);
            // The step is measured from the old time, not from now, so the seconds of the
            // last-seen time stay the same.
            EXPECT_EQ(static_cast<int64_t>(after.secondsSince(before)) % 60, 0);
        }
        // Among 300 tries some must move and some must not, which rules out an update that does
        // nothing and one that moves the partner on every call.
        EXPECT_GT(moved, 0);
        EXPECT_LT(moved, 300);
    }
    // A partner seen in the future is left alone.
    CsGlobals::lastSeen = {{5, now().addSeconds(120)}};
    for (int i = 0; i < 50; ++i) mc().updateOnlineStep();
    EXPECT_EQ(CsGlobals::lastSeen[5], now().addSeconds(120));
}

TEST_F(MainCompositionTest, InfoPopupShowsHalfTheSessionInLowerCase) {
    struct Case {
        const char* name;
        bool started;
        std::string session;
        std::string id;
    };
    // Half is rounded down: 32 characters give 16, and the 5 of "ABCDE" give 2, "ab". An empty
    // session and a driver without a context both give an empty id and still open the popup.
    const Case cases[] = {
        {"session", true, "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef"},
        {"odd length", true, "ABCDE", "ab"},
        {"empty session", true, "", ""},
        {"no context", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new driver, because the row without a context relies on start() not
        // having been called.
        restartProgram();
        if (c.started) {
            mc().start();
            mc().Context()->Stat().SessionHash(c.session);
        }
        platform::LogCapture log;
        mc().OpenInfoAboutGame();
        const auto* alert = game->tp.alerts.open();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title, "Информация");
        EXPECT_EQ(alert->message,
                  "Сюжет игры полностью выдуман, любые совпадения с реальными персонажами вам мерещатся. \r\n"
                  "В прекрасном мире будущего вам присвоен идентификатор: " +
                      c.id);
        EXPECT_EQ(alert->labels(), Strings{"ОК"});
        EXPECT_TRUE(log.contains("InfoButton clicked + sessionId = " + c.id));
        // Closes the popup, so that the next row does not find this one still open.
        game->tp.alerts.press("ОК");
    }
}

TEST_F(MainCompositionTest, RestartAsksFirstAndThenPlaysTheStoryFromTheBeginning) {
    mc().start();
    ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    // Opens the question and checks its wording, but presses nothing, so each caller chooses the
    // button.
    auto ask = [&] {
        mc().onClickResetProgress();
        const auto* alert = game->tp.alerts.open();
        EXPECT_NE(alert, nullptr);
        if (!alert) return;
        EXPECT_EQ(alert->title, "Начать квест заново?");
        EXPECT_EQ(alert->message, "Отменить это действие будет невозможно.");
        EXPECT_EQ(alert->labels(), (Strings{"Заново", "Отменить"}));
    };

    ask();
    game->tp.alerts.press("Отменить");
    // Cancelling leaves the messages and the open choice as they were.
    EXPECT_EQ(messages(1).size(), 3u);
    EXPECT_TRUE(choiceIn(1));

    ask();
    game->tp.alerts.press("Заново");
    // Checked before any time passes, since the story would soon fill the store again.
    EXPECT_TRUE(CsGlobals::allMessage.empty());
    EXPECT_TRUE(CsGlobals::allDialogs.empty());
    EXPECT_FALSE(choiceIn(1));
    EXPECT_EQ(mc().Context()->Stat().Restart(), 1);
    // The names are back right after the reset, without a new start().
    EXPECT_EQ(CsGlobals::names.size(), 4u);
    ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    EXPECT_EQ(messages(1), (Strings{"Привет!", "Как дела?", "Ответишь?"}));
}

TEST_F(MainCompositionTest, InterruptedDialogueContinuesAfterTheProgramStartsAgain) {
    mc().start();
    // Stops after the first of three lines, in the middle of a delivery, so the pause has to save
    // the rest of the event too.
    ASSERT_TRUE(runUntil([&] { return messages(1).size() == 1; }));
    mc().onPause(true);
    restartProgram();
    // Thirty seconds go by with the program closed; no task runs for them.
    game->tp.clock.advance(30);

    mc().start();
    // The planned notifications are dropped once the game is open again.
    EXPECT_TRUE(mc().schedule.empty());
    EXPECT_EQ(messages(1), Strings{"Привет!"});
    ASSERT_TRUE(CsGlobals::states.contains(0));
    // The saved rest begins behind the line already received, so "Привет!" is not delivered twice.
    // The final check would show a repeated or lost line.
    EXPECT_EQ(CsGlobals::states[0].Messages, Strings{"Как дела?"});
    ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    EXPECT_EQ(messages(1), (Strings{"Привет!", "Как дела?", "Ответишь?"}));
}

// Files larger than the limit cannot be written while it lives, as on a full disk.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is set, because the default action of SIGXFSZ ends
    // the process; ignored, a write beyond the limit fails with an error the driver can report.
    // The limit applies to the whole process, not just to the driver's files.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Only the soft limit is lowered. An unprivileged process cannot raise a lowered hard
        // limit again, so the destructor could not undo it.
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undone in reverse order: the limit goes first, so that at no moment the low limit is in
    // force with the default signal action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the old limit and handler a second time, and possibly too early.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(MainCompositionTest, SavesThatFailKeepTheLastFilesAndThePlayGoesOn) {
    namespace fs = std::filesystem;
    const fs::path progress = tp.data.path() / "Progress.json", statistics = tp.data.path() / "statistic.json";
    mc().start();
    ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    // This pause writes both files in good order; their contents are the reference for the failing
    // saves. Returning to the focus lets the play go on.
    mc().onPause(true);
    mc().onFocus(true);
    const auto progressBefore = platform::files::read(progress), statisticsBefore = platform::files::read(statistics);
    // Both files have to exist, or the later comparisons would compare nothing with nothing.
    ASSERT_TRUE(progressBefore && statisticsBefore);
    {
        // 64 bytes are too few for either file. The limit ends with this block, before the saves
        // that must succeed.
        FileSizeLimit full(64);
        platform::LogCapture log;
        CsGlobals::answer[0] = 3;  // "Да": reaches states, each of which saves the statistics
        ASSERT_TRUE(runUntil([&] { return messages(6).size() >= 1; }));
        mc().onPause(true);
        mc().onFocus(true);
        EXPECT_TRUE(log.contains("The statistics were not saved (cannot write " + statistics.string()));
        EXPECT_TRUE(log.contains("The progress was not saved (cannot write " + progress.string()));
        // A failed save must leave the old file whole, not cut off at the limit.
        EXPECT_EQ(platform::files::read(progress), progressBefore);
        EXPECT_EQ(platform::files::read(statistics), statisticsBefore);
        // The play reaches the next choice while the saves still fail.
        ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    }
    // The next saves go through: the statistics at the next state reached, the progress at the pause.
    const auto& offered = CsGlobals::allCurrentChoices[1].begin()->second;
    // The outer key of the choices is the thread, and the value of an answer is the state it leads
    // to, which is the form CsGlobals::answer takes. Whatever is offered first will do, since any
    // state reached saves the statistics.
    CsGlobals::answer[CsGlobals::allCurrentChoices[1].begin()->first] = offered.begin()->second;
    // Gives the queue task time to apply the answer before the pause.
    advance(1);
    mc().onPause(true);
    EXPECT_NE(platform::files::read(progress), progressBefore);
    EXPECT_NE(platform::files::read(statistics), statisticsBefore);
    // Looks through the whole folder, so that a leftover of a failed or finished save would be
    // noticed.
    for (const auto& e : fs::directory_iterator(tp.data.path()))
        EXPECT_TRUE(e.path() == progress || e.path() == statistics) << e.path();
}

TEST_F(MainCompositionTest, FoldersWhereTheSavedFilesBelongAreMovedAsideAndPlayStartsFresh) {
    namespace fs = std::filesystem;
    for (const char* name : {"Progress.json", "statistic.json"}) {
        fs::create_directory(tp.data.path() / name);
        // A file inside shows that the folder is moved with its contents, and not deleted or
        // replaced.
        std::ofstream(tp.data.path() / name / "kept.txt") << "mine";
    }
    platform::LogCapture log;
    mc().start();
    ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    mc().onPause(true);
    for (const char* name : {"Progress.json", "statistic.json"}) {
        SCOPED_TRACE(name);
        // The pause has written a regular file under the name the folder had.
        EXPECT_TRUE(fs::is_regular_file(tp.data.path() / name));
        size_t aside = 0;
        for (const auto& e : fs::directory_iterator(tp.data.path()))
            if (e.path().filename().string().starts_with(std::string(name) + ".unreadable-")) {
                ++aside;
                EXPECT_EQ(platform::files::read(e.path() / "kept.txt"), "mine");
            }
        // Exactly one folder per name: the saves made during the play must not move anything aside
        // again.
        EXPECT_EQ(aside, 1u);
    }
    EXPECT_TRUE(log.contains("Is a directory"));
}

TEST_F(MainCompositionTest, FailureInsideStartQuestIsReportedAndLeavesTheTasksStopped) {
    // A planned entry is put in beforehand to show that a failed start keeps it and the later
    // successful one clears it.
    mc().schedule = {{"Parlevo", "Кто-то ждет вашего ответа", "app_icon_small", "app_icon_large", now()}};
    platform::Scheduler* scheduler = game->tp.services.scheduler;
    game->tp.services.scheduler = nullptr;  // starting a task fails
    platform::LogCapture log;
    mc().startQuest();
    // Put back right after the call, because the checks below and the return to the game need it.
    game->tp.services.scheduler = scheduler;
    // The failure does not leave startQuest as an exception; the log is where it shows.
    EXPECT_TRUE(log.contains("StackTrace: "));
    EXPECT_TRUE(log.contains("scheduler"));
    // A start that fails halfway must not leave single tasks running, or the later start could add
    // them twice.
    EXPECT_EQ(scheduler->count(&mc()), 0u);
    EXPECT_EQ(mc().schedule.size(), 1u);
    // The next return to the game starts them.
    mc().onFocus(true);
    EXPECT_EQ(scheduler->count(&mc()), 2u);
    EXPECT_TRUE(mc().schedule.empty());
}

TEST_F(MainCompositionTest, DeveloperJumpMovesTheMainThreadOnAndKeepsTheQueue) {
    mc().start();
    ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    // Taken at the first choice, so the events queued by the jump show as growth over it.
    const size_t kept = mc().EventQueue()->Queue().size();
    mc().MoveToState();
    EXPECT_EQ(mc().jumpState, std::optional<uint32_t>(0u));
    EXPECT_EQ(CsGlobals::currentDialog, -2);
    EXPECT_FALSE(choiceIn(1));
    ASSERT_NE(mc().Context(), nullptr);
    // Either answer of state 2 leads through the history to the choice of state 7.
    EXPECT_EQ(mc().Context()->Threads()[0].MCurrentState(), std::optional<uint32_t>(7u));
    EXPECT_GT(mc().EventQueue()->Queue().size(), kept);
    EXPECT_EQ(CsGlobals::names.size(), 4u);
}

TEST_F(MainCompositionTest, EndOfGameReloadsTheOpenEndDialog) {
    CsGlobals::names = {core::NPC("Финал", 15)};
    existingDialog(15, now());
    game->dialog.load(15);
    // Without an ending the dialog offers nothing, so the one answer found later comes from the
    // reload with endGame set.
    ASSERT_TRUE(game->dialog.answers.empty());
    mc().processEndGame();
    EXPECT_TRUE(CsGlobals::endGame);
    ASSERT_EQ(game->dialog.answers.size(), 1u);
    EXPECT_TRUE(game->dialog.answers[0].support);
}

// The fixture story: "Да" leads to a wait of an hour ("Прошёл час"), then through the history to
// "Что дальше?", where "Включи уведомления" ends the game.
class FastModeTest : public MainCompositionTest {
protected:
    // The tap works on the loaded dialog. Setting currentDialog to -1 afterwards leaves it again,
    // so the lines that follow are not delivered to an open dialog.
    void answer(int32_t dialog, const std::string& text) {
        game->dialog.load(dialog);
        game->dialog.tapAnswer(text);
        CsGlobals::currentDialog = -1;
    }
    bool has(int32_t dialog, const std::string& text) {
        const auto& list = messages(dialog);
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    // The first play-through up to its ending, with the mode off.
    void playToTheEnd() {
        // A failed ASSERT in here ends this helper, not the calling test, which would go on with
        // its next step.
        ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
        answer(1, "Да");
        // The limit of 7200 seconds leaves room for the hour's wait. The condition asks for the
        // line as well as the choice, so that it is the choice after "Что дальше?" that gets
        // answered.
        ASSERT_TRUE(runUntil([&] { return choiceIn(1) && has(1, "Что дальше?"); }, 7200));
        answer(1, "Включи уведомления");
        ASSERT_TRUE(runUntil([&] { return CsGlobals::endGame; }, 600));
    }
    // Seconds from now until "Прошёл час" arrives in dialog 1.
    double untilTheHourHasPassed(double max) {
        const DateTime from = now();
        // EXPECT is used because ASSERT cannot return from a function with a value. If the line
        // does not come, the result is the time waited, and the test has already failed.
        EXPECT_TRUE(runUntil([&] { return has(1, "Прошёл час"); }, max));
        return now().secondsSince(from);
    }
};

TEST_F(FastModeTest, IsRefusedOnAFirstPlayThroughAndOfferedOnceAnEndingWasReached) {
    mc().start();
    EXPECT_FALSE(mainComposition::fastModeOffered());
    // Switching on is refused before an ending was reached and changes nothing; switching off
    // succeeds even when the mode is off already.
    EXPECT_FALSE(mc().setFastMode(true));
    EXPECT_FALSE(CsGlobals::fastMode);
    EXPECT_TRUE(mc().setFastMode(false));

    playToTheEnd();
    EXPECT_TRUE(CsGlobals::endingReached);
    EXPECT_TRUE(mainComposition::fastModeOffered());
    EXPECT_TRUE(mc().setFastMode(true));
    EXPECT_TRUE(CsGlobals::fastMode);

    // Another play-through: the hour's wait takes a second, and the mode stays on. What follows the
    // pause is delivery as usual: the partner comes online and types the line.
    CsGlobals::backgroundPlay = false;
    CsGlobals::startAtLogin = true;
    // A reset clears the story and endGame but keeps the player's settings, the fast mode and the
    // fact that an ending was reached. Were endingReached lost, the mode would no longer be
    // offered.
    mc().resetProgress();
    EXPECT_TRUE(CsGlobals::fastMode);
    EXPECT_TRUE(CsGlobals::endingReached);
    EXPECT_FALSE(CsGlobals::backgroundPlay);
    EXPECT_TRUE(CsGlobals::startAtLogin);
    EXPECT_FALSE(CsGlobals::endGame);
    ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    answer(1, "Да");
    // The limit covers the shortened wait of a second and the usual delivery after it.
    EXPECT_LE(untilTheHourHasPassed(60), 15.0);

    // Saved and read back by the next start of the program.
    mc().onPause(true);
    restartProgram();
    // The fresh store has the mode off until start() reads the progress file, so the values below
    // can only come from there.
    EXPECT_FALSE(CsGlobals::fastMode);
    mc().start();
    EXPECT_TRUE(CsGlobals::fastMode);
    EXPECT_TRUE(CsGlobals::endingReached);
    EXPECT_FALSE(CsGlobals::backgroundPlay);
    EXPECT_TRUE(CsGlobals::startAtLogin);

    // Switched off, the pauses are whole again.
    EXPECT_TRUE(mc().setFastMode(false));
    mc().resetProgress();
    EXPECT_FALSE(CsGlobals::fastMode);
    ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
    answer(1, "Да");
    // The hour counts from the answer, and delivery comes on top, so the lower bound is the full
    // 3600 seconds and the search limit is larger.
    EXPECT_GE(untilTheHourHasPassed(7200), 3600.0);
}

TEST_F(FastModeTest, SwitchingOnOrStartingWithItOnBringsAQueuedWaitForwardAndKeepsTheOrder) {
    mc().start();
    playToTheEnd();
    // The order of lines to compare with, recorded with the mode off.
    const Strings firstTime = messages(1);
    for (const bool atStartUp : {false, true}) {
        SCOPED_TRACE(atStartUp ? "start-up with the mode on" : "switched on");
        // The mode has to be off here, so that the hour is queued at full length before the switch
        // shortens it.
        ASSERT_TRUE(mc().setFastMode(false));
        mc().resetProgress();
        ASSERT_TRUE(runUntil([&] { return choiceIn(1); }));
        answer(1, "Да");
        // The hour has begun.
        ASSERT_FALSE(runUntil([&] { return has(1, "Прошёл час"); }, 20));
        if (atStartUp) {
            // As a program that put the switch in the store and was closed before the queue was
            // brought forward leaves it.
            CsGlobals::fastMode = true;
            mc().onPause(true);
            // The pause has saved the mode as on together with a queue that still holds the whole
            // hour; start() has to bring that queue forward itself.
            restartProgram();
            game->tp.clock.advance(5);
            mc().start();
        } else {
            ASSERT_TRUE(mc().setFastMode(true));
        }
        EXPECT_LE(untilTheHourHasPassed(60), 15.0);
        ASSERT_TRUE(runUntil([&] { return choiceIn(1) && has(1, "Что дальше?"); }, 600));
        // The same lines in the same order as in the first play-through, up to its last answer.
        const Strings now1 = messages(1);
        // The last answer is not given in this round, so its list may be shorter and is compared
        // with the beginning of the first one. The size check also keeps the iterator range below
        // inside firstTime.
        ASSERT_LE(now1.size(), firstTime.size());
        EXPECT_EQ(now1, Strings(firstTime.begin(), firstTime.begin() + static_cast<std::ptrdiff_t>(now1.size())));
    }
}

TEST_F(MainCompositionTest, NewAchievementIndicatorPulsesBetweenItsBounds) {
    struct Case {
        double start;
        bool rising;
        std::vector<double> frames;  // opacity after each frame
    };
    // A frame of 1/60 second is one step of 4. From 247 the value rises to 251; 255 would pass the
    // upper bound, so the next step only turns and the value stays at 251 before it falls to 247.
    // At the lower end 54 goes to 50, turns there and rises again.
    const Case cases[] = {
        {247, true, {251, 251, 247, 243}},
        {54, false, {50, 50, 54, 58}},
    };
    for (const auto& c : cases) {
        mc().isNewAchievement = true;
        mc().increaseColor = c.rising;
        mc().starOpacity = c.start;
        std::vector<double> seen;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            mc().frame(1.0 / 60);
            seen.push_back(mc().starOpacity);
        }
        EXPECT_EQ(seen, c.frames) << "from " << c.start;
    }
    // Once acknowledged, it stands still.
    mc().setFlagNewAchievements(false);
    mc().frame(1.0 / 60);
    // 58 is the value the last row ended on.
    EXPECT_EQ(mc().starOpacity, 58);
}

TEST_F(MainCompositionTest, NewAchievementIndicatorPulsesByElapsedTime) {
    struct Case {
        double delta;                // seconds per frame
        std::vector<double> frames;  // opacity after each frame, from 54 falling
    };
    // At 1/20 second the next frames add 12 each: 54, 66, 78. At 1/144 a frame is worth 60/144,
    // about 0.42 steps; the first whole step is reached on the third frame (1.25) and the turn on
    // the fifth (2.08). For the stalled second, step 53 reaches 50 + 51 × 4 = 254, step 54 turns,
    // and six more give 254 - 24 = 230.
    const Case cases[] = {
        {1.0 / 20, {54, 66, 78}},              // three steps a frame: 50, (turn), 54, ...
        {1.0 / 144, {54, 54, 50, 50, 50, 50}},  // a step every 2.4 frames
        {1.0, {230}},                          // a stalled second: 60 steps, up to 254 and back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        mc().isNewAchievement = true;
        mc().increaseColor = false;
        mc().starOpacity = 54;
        std::vector<double> seen;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            mc().frame(c.delta);
            seen.push_back(mc().starOpacity);
        }
        EXPECT_EQ(seen, c.frames);
        // Six frames at 1/144 make 2.5 steps, so half a step is still carried over. It must not
        // count towards the next row.
        mc().isNewAchievement = false;
        mc().frame(0);  // drops what was carried
    }
}

}  // namespace
}  // namespace parlevo::driver
