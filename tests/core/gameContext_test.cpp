#include "core/gameContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver/CsGlobals.h"
#include "platform/Files.h"
#include "scene/Canvas.h"
#include "support/TestPlatform.h"

using namespace parlevo::core;
using parlevo::driver::CsGlobals;
using parlevo::platform::DateTime;
namespace fs = std::filesystem;

namespace {

// Notes the calls in the order they come, with the text of an error kept after the word, so that a
// test can count uploads or search the last error.
struct RecordingServer : parlevo::scene::ServerExchange {
    std::vector<std::string> calls;
    void start(parlevo::statistic::managerAchievements&) override { calls.push_back("download"); }
    void sendAchivToServer(parlevo::statistic::managerAchievements&, parlevo::statistic::statistic&) override {
        calls.push_back("upload");
    }
    void sendErrorToServer(const std::string& text, const std::string&) override { calls.push_back("error " + text); }
};

struct RecordingDriver : parlevo::scene::DriverServices {
    // Runs inside the registration call, which lets a test look at the context at that very moment
    // and not just after the answer has been handled.
    std::function<void()> onRegister;
    int registered = 0;
    void registerNotificationChannel() override {
        ++registered;
        if (onRegister) onRegister();
    }
    std::string gameSession() const override { return "SESSION"; }
    // What the screens ask of the driver; the engine asks none of it.
    void setUnreadMessages() override {}
    void resetStarNewAchievements() override {}
    bool isTyping(int32_t, std::string&) const override { return false; }
    bool setFastMode(bool) override { return false; }
    void OpenInfoAboutGame() override {}
    void onClickResetProgress() override {}
    void MoveToState() override {}
    bool isNewAchievements() const override { return false; }
    std::vector<std::pair<int32_t, const parlevo::statistic::achievement*>> getAchievements() const override { return {}; }
    bool isLoadAchive() const override { return false; }
    void setFlagNewAchievements(bool) override {}
    parlevo::statistic::managerAchievements* getMA() override { return nullptr; }
};

// A file that cannot be read gives an empty text, so a search in it fails and the test reports
// that instead of stopping on an empty optional.
std::string readText(const fs::path& p) { return parlevo::platform::files::read(p).value_or(std::string()); }

// Binary mode keeps the line ends as they are, which matters for edits that match text across
// lines. The stream is a temporary, so the file is flushed and closed before the function returns.
void writeText(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// ---------------------------------------------------------------------------------------------
// Loading the story files

class Loading : public ::testing::Test {
protected:
    // Declared before the canvas because members are made in this order and the canvas takes its
    // services from here.
    parlevo::testing::TestPlatform p;
    parlevo::scene::Canvas canvas{p.services};
};

TEST_F(Loading, ThreadsComeInFileOrderWithFreshPositionsUntilInit) {
    gameContext gc(canvas);
    gc.Load();
    ASSERT_EQ(gc.Threads().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& th = gc.Threads()[i];
        EXPECT_EQ(th.MID(), OptionalId(static_cast<uint32_t>(i)));
        EXPECT_FALSE(th.MLock());  // the file says true; the loader starts fresh
        EXPECT_TRUE(th.MTimeLastMessage().isMin());
    }
    // Thread 1 starts when state 3 is reached rather than at the beginning of the game, which is
    // why init locks it further down.
    EXPECT_EQ(gc.Threads()[1].StartState(), std::vector<int32_t>{3});
    EXPECT_EQ(gc.Lang(), "Russian");
    EXPECT_EQ(gc.PlayerName(), "Игрок");
    ASSERT_EQ(gc.NPCs().size(), 4u);
    EXPECT_EQ(gc.getNPC(6)->mName, "Вера");
    EXPECT_EQ(gc.getNPC(99), nullptr);
    EXPECT_EQ(gc.Threads()[0].state(5)->origin(), -1);  // full-screen state without "origin"
    // One above 426, an identifier the terminal thread uses, so a new state does not collide with
    // it.
    EXPECT_EQ(gc.getIDForNewState(), 427u);

    // Loading leaves the threads unlocked and without a last message time. Init decides which of
    // them may run and stamps the time, so the checks before and after this call differ on
    // purpose.
    gc.init();
    EXPECT_FALSE(gc.Threads()[0].MLock());
    EXPECT_TRUE(gc.Threads()[1].MLock());
    EXPECT_FALSE(gc.Threads()[2].MLock());
    EXPECT_EQ(gc.Threads()[0].MTimeLastMessage(), p.clock.now());
    EXPECT_EQ(gc.SL().records.size(), 6u);
}

TEST_F(Loading, SaveWritesTheWholeContextThatReadsBackToTheSameText) {
    gameContext gc(canvas);
    gc.Load();
    gc.init();
    const fs::path file = p.data.path() / "context.json";
    gc.Save(file);
    const std::string text = readText(file);
    // Searching backwards from position 0 can match only at the very start, so this reads as
    // "begins with": the byte order mark, then the object with "sl" as its first member.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF{\n  \"sl\": {", 0), 0u);
    EXPECT_NE(text.find("\"$type\": \"core.stateFullScreen, parlevo\""), std::string::npos);
    // This context is never loaded from the story, so what it writes back comes from the saved
    // text. The text still has its byte order mark, which the reader has to step over and toText
    // has to produce again for the two to be equal.
    gameContext back(canvas);
    parlevo::platform::json::fromText(text, back, file.string());
    EXPECT_EQ(parlevo::platform::json::toText(back), text);
}

// A copy of the fixture story in which one file is edited.
class BrokenStory : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;

    // Also called by the tests themselves between cases. The directory is emptied first, so
    // neither an earlier edit nor a removed file carries over into the next case.
    void SetUp() override {
        fs::remove_all(dir.path());
        fs::copy(parlevo::testing::fixture("story"), dir.path(), fs::copy_options::recursive);
    }
    // Changes the first occurrence only. The searched text must match the fixture to the last
    // space and line break; when it does not, the assertion leaves this function with the file
    // unchanged and marks the test as failed.
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        const fs::path path = dir.path() / file;
        std::string text = readText(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        writeText(path, text);
    }
    // Gives the message of the first StoryError, or an empty text when the story loads, in which
    // case the searches for the expected parts fail. An exception of another type is not caught
    // and fails the test.
    std::string loadError() {
        parlevo::testing::TestPlatform p(dir.path());
        parlevo::scene::Canvas canvas(p.services);
        gameContext gc(canvas);
        try {
            gc.Load();
        } catch (const StoryError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(BrokenStory, MemberNamesInAnotherLetterCaseAreAccepted) {
    // The value is changed together with the name: 426 in place of 100 shows that the member was
    // really read and not passed over as unknown.
    edit("story/01_terminal.json", "\"MCurrentState\": 100", "\"mcurrentstate\": 426");
    parlevo::testing::TestPlatform p(dir.path());
    parlevo::scene::Canvas canvas(p.services);
    gameContext gc(canvas);
    gc.Load();
    EXPECT_EQ(gc.Threads()[1].MCurrentState(), OptionalId(426u));
}

TEST_F(BrokenStory, StopsWithAMessageNamingTheFileAndThePlaceAtFault) {
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        std::vector<std::string> expected;
    };
    // Each row breaks one rule. Cutting the successors 4 and 3 down to 4 leaves answer 1 without a
    // pair, while replacing 3 by 403 keeps the pair but points outside the thread. For the loop,
    // the successor 101 becomes 100, so the path 100, 426 returns to its start. The expected parts
    // name the file and the place, and leave the rest of the wording free.
    const Case cases[] = {
        {"story/00_main.json", "\"MChoices\": [", "\"MChoices\" [", {"00_main.json", "invalid JSON at line"}},
        {"story/02_group.json", "\"$type\": \"core.stateImage, parlevo\",", "",
         {"02_group.json", "MIDToIState.201", "\"$type\""}},
        {"story/02_group.json", "core.stateImage", "core.statePicture",
         {"02_group.json", "MIDToIState.201", "unknown \"$type\" \"core.statePicture, parlevo\""}},
        {"story/01_terminal.json", "\"MID\": 1,\n  \"MCurrentState\"", "\"MID\": 4,\n  \"MCurrentState\"",
         {"01_terminal.json", "thread identifier 4 is not its position 1"}},
        {"story/00_main.json", "\"MNextStates\": [\n        4,\n        3\n      ]",
         "\"MNextStates\": [\n        4\n      ]", {"00_main.json", "MIDToIState.2", "answer 1", "no successor"}},
        {"story/00_main.json", "\"MNextStates\": [\n        4,\n        3\n      ]",
         "\"MNextStates\": [\n        4,\n        403\n      ]",
         {"00_main.json", "MIDToIState.2", "answer 1 leads to state 403, which is not a state of this thread"}},
        {"story/01_terminal.json", "\"MCurrentState\": 100", "\"MCurrentState\": 999",
         {"01_terminal.json", "MCurrentState 999 is not a state of thread 1"}},
        {"story/01_terminal.json", "\"MNextStates\": [\n        101\n      ]", "\"MNextStates\": [\n        100\n      ]",
         {"01_terminal.json", "states 100 -> 426 -> 100 form a loop"}},
        {"story/00_main.json", "\"MNextStates\": [\n        7\n      ]", "\"MNextStates\": []",
         {"00_main.json", "MIDToIState.6", "has no successor"}},
        {"story/01_terminal.json", "\"MID\": 101", "\"MID\": 37", {"01_terminal.json", "state 37"}},
        {"story/01_terminal.json", "\"origin\": 6,", "\"origin\": 5,", {"01_terminal.json", "dialog 5 is not a character"}},
        {"gc_Russian.json", "\"NPCs\": [", "\"NPCs\": {", {"gc_Russian.json", "invalid JSON"}},
        {"gc_Russian.json", "\"mId\": 6", "\"mId\": \"six\"", {"gc_Russian.json", "NPCs[2].mId"}},
    };
    for (const auto& c : cases) {
        SetUp();  // a fresh copy for each case
        edit(c.file, c.from, c.to);
        const std::string message = loadError();
        for (const auto& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

// Every file is read before the checks speak, and the checks speak in their own order: each thread's
// own findings first, then what spans the story.
TEST_F(BrokenStory, TheFirstFindingIsTheSameWhicheverFileHoldsIt) {
    struct Edit {
        const char* file;
        const char* from;
        const char* to;
    };
    struct Case {
        // Both edits go into the same copy, so two faults are present at once and the message
        // shows which check speaks first.
        std::vector<Edit> edits;
        std::vector<std::string> expected;
    };
    const Edit badLoop{"story/01_terminal.json", "\"MNextStates\": [\n        101\n      ]",
                       "\"MNextStates\": [\n        100\n      ]"};
    const Edit badStart{"story/00_main.json", "\"StartState\": [\n    0\n  ]", "\"StartState\": [\n    777\n  ]"};
    const Edit badDialog{"story/00_main.json", "\"origin\": 1,", "\"origin\": 5,"};
    // Drops the comma after a member, which makes the whole file unreadable as JSON, unlike the
    // other edits, which leave well-formed text with a wrong value.
    const Edit badText{"story/02_group.json", "\"MID\": 2,", "\"MID\": 2"};
    // The unreadable third file wins over the loop in the second, since reading comes before
    // checking. The loop in the second file wins over a wrong start state or dialog in the first,
    // since those two are checked across the story, after each thread's own findings. Between
    // those two, the dialog is reported before the start state.
    const Case cases[] = {
        {{badLoop, badText}, {"02_group.json", "invalid JSON at line"}},
        {{badStart, badLoop}, {"01_terminal.json", "form a loop"}},
        {{badDialog, badLoop}, {"01_terminal.json", "form a loop"}},
        {{badDialog, badStart}, {"00_main.json", "dialog 5 is not a character"}},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& e : c.edits) edit(e.file, e.from, e.to);
        const std::string message = loadError();
        for (const auto& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

TEST_F(BrokenStory, MissingResourcesAreNamed) {
    fs::remove(dir.path() / "gc_Russian.json");
    EXPECT_NE(loadError().find("\"gc_Russian\" is missing"), std::string::npos);
    // Puts the removed file back; otherwise its absence would still be reported and the missing
    // story directory never reached.
    SetUp();
    fs::remove_all(dir.path() / "story");
    EXPECT_NE(loadError().find("no thread files under story/"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Navigation over stories built in code

class Navigation : public ::testing::Test {
protected:
    // The order of the members counts: the canvas is made from the platform, the context and the
    // queue from the canvas, and T is read from the clock last.
    parlevo::testing::TestPlatform p;
    parlevo::scene::Canvas canvas{p.services};
    RecordingServer server;
    RecordingDriver driver;
    gameContext gc{canvas};
    eventQueue eq{&canvas};
    // The moment each test starts from. Expected times are written as T plus seconds and compared
    // exactly.
    DateTime T = p.clock.now();

    // The globals are shared by the whole process, so they are reset on both sides of a test. The
    // server and driver are set on the canvas after the context was made from it, but before any
    // test makes a call that needs them.
    void SetUp() override {
        CsGlobals::resetCsGlobals();
        canvas.server = &server;
        canvas.driver = &driver;
    }
    void TearDown() override { CsGlobals::resetCsGlobals(); }

    // The identifier is the number of threads already present, so it equals the position, the same
    // rule the loader enforces. The start list names the states that set the thread going, with 0
    // for the beginning of the game. The tests finish with the returned reference before they add
    // another thread and look threads up by position afterwards, so none relies on it surviving
    // the next addition.
    thread& addThread(std::vector<int32_t> start, OptionalId current) {
        thread th;
        th.setID(static_cast<uint32_t>(gc.Threads().size()));
        th.StartState(std::move(start));
        th.setCurrentState(current);
        gc.addThreads(std::move(th));
        return gc.Threads().back();
    }
    // Typing time follows the length of the text, and in these tests twelve letters make one
    // second: 12 give 1 second, 24 give 2 and 36 give 3.
    static std::string chars(size_t n) { return std::string(n, 'a'); }
    const eventState& event(size_t i) const { return eq.Queue().at(i); }
};

TEST_F(Navigation, DialogueThenChoiceIsTimedFromTheThreadsBaseAndLocksAtTheChoice) {
    thread& th = addThread({0}, 1);
    th.addState(std::make_unique<stateDialogue>(1, "", std::vector<OptionalId>{2},
                                                std::vector<Phrase>{Phrase(0, chars(24)), Phrase(0, chars(36))},
                                                false, false));
    th.addState(std::make_unique<stateChoice>(2, "", std::vector<OptionalId>{3, 4},
                                              std::vector<Choice>{Choice(0, "a"), Choice(1, "b")}, ""));
    // Comes after the thread is complete and before startGame, because init stamps the time from
    // which the first state is counted.
    gc.init();
    gc.startGame(eq);
    ASSERT_EQ(eq.Queue().size(), 2u);
    EXPECT_EQ(event(0).PublishTime, T.addSeconds(1));
    EXPECT_EQ(event(0).DelayForTyping, (std::vector<float>{2.0f, 3.0f}));
    // The dialogue comes at second 1 and is typed for 2 + 3 seconds, which ends at 6; one more
    // second before the next state gives 7.
    EXPECT_EQ(event(1).PublishTime, T.addSeconds(7));
    // A choice stops the thread: it stays current and locked until continueGame brings an answer.
    EXPECT_TRUE(gc.Threads()[0].MLock());
    EXPECT_EQ(gc.Threads()[0].MCurrentState(), OptionalId(2u));
    EXPECT_EQ(gc.Stat().Track(), (std::vector<int32_t>{1, 2}));
}

// The statistics file is written when a pass ends: after it, a new record reads back every state
// the pass reached, also when the pass stopped at a state the thread does not have.
TEST_F(Navigation, APassLeavesEveryStateItReachedInTheStatisticsFile) {
    struct Case {
        const char* what;
        OptionalId afterSecond;  // the successor of state 2; 99 is not a state of the thread
        bool stops;
    };
    const Case cases[] = {{"ends at a choice", 3u, false}, {"runs into a missing state", 99u, true}};
    for (const auto& c : cases) {
        // Without this the second row could read back the states that the first row had written.
        std::filesystem::remove(parlevo::statistic::statistic::filePath());
        // The fixture's own context is left alone, as each row needs one with no threads and no
        // recorded states.
        gameContext local(canvas);
        thread th;
        th.setID(0);
        th.StartState({0});
        th.setCurrentState(1u);
        th.addState(std::make_unique<stateDialogue>(1, "", std::vector<OptionalId>{2}, std::vector<Phrase>{Phrase(0, "a")},
                                                    false, false));
        th.addState(std::make_unique<stateDialogue>(2, "", std::vector<OptionalId>{c.afterSecond},
                                                    std::vector<Phrase>{Phrase(0, "b")}, false, false));
        th.addState(std::make_unique<stateChoice>(3, "", std::vector<OptionalId>{1}, std::vector<Choice>{Choice(0, "a")}, ""));
        local.addThreads(std::move(th));
        local.init();
        eventQueue events(&canvas);
        if (c.stops)
            EXPECT_THROW(local.startGame(events), StoryError) << c.what;
        else
            local.startGame(events);
        parlevo::statistic::statistic readBack(&canvas);
        readBack.loadStatistic();
        // State 99 was never reached, so it is not recorded, while 1 and 2 must be in the file
        // although the pass ended with an exception.
        const std::vector<int32_t> expected = c.stops ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{1, 2, 3};
        EXPECT_EQ(readBack.Track(), expected) << c.what;
    }
}

TEST_F(Navigation, WaitStatePublishesAfterItsDelayAndPushesTheNextState) {
    thread& th = addThread({0}, 1);
    th.addState(std::make_unique<stateWait>(1, "", std::vector<OptionalId>{2}, 3600, chars(12)));
    th.addState(std::make_unique<stateDialogue>(2, "", std::vector<OptionalId>{}, std::vector<Phrase>{Phrase(0, "x")},
                                                true, false));
    gc.init();
    gc.startGame(eq);
    ASSERT_EQ(eq.Queue().size(), 2u);
    // The wait itself is published at its plain delay, without the leading second that a dialogue
    // gets. That second does count in the base for the state after it, so the next time is 3603
    // and not 3602.
    EXPECT_EQ(event(0).PublishTime, T.addSeconds(3600));
    // base + 1 + 3600 + the title's 1 s of typing, then + 1 for the next state
    EXPECT_EQ(event(1).PublishTime, T.addSeconds(1 + 3600 + 1 + 1));
}

TEST_F(Navigation, PauseUntilATimeOfDayPublishesThenAndTheNextStateFollowsIt) {
    // Has to stay in force until startGame has run, since the time of day is resolved there and
    // not when the state is made.
    parlevo::testing::ScopedTimeZone tz("Europe/Moscow");
    const DateTime start = *DateTime::parse("2024-03-15T21:30:00+03:00");
    // Set before init, which takes the thread's time base from the clock. From 21:30 to 08:00 is
    // ten and a half hours, so the pause is 37800 seconds.
    p.clock.set(start);
    thread& th = addThread({0}, 1);
    th.addState(std::make_unique<stateWait>(1, "", std::vector<OptionalId>{2}, 0, chars(12), "08:00"));
    th.addState(std::make_unique<stateDialogue>(2, "", std::vector<OptionalId>{}, std::vector<Phrase>{Phrase(0, "x")},
                                                true, false));
    gc.init();
    gc.startGame(eq);
    ASSERT_EQ(eq.Queue().size(), 2u);
    const DateTime eight = *DateTime::parse("2024-03-16T08:00:00+03:00");
    EXPECT_EQ(event(0).PublishTime, eight);
    EXPECT_EQ(event(0).TimeForAnswer, static_cast<int32_t>(eight.secondsSince(start)));
    // base + 1 + the pause + the title's 1 s of typing, then + 1 for the next state
    EXPECT_EQ(event(1).PublishTime, eight.addSeconds(1 + 1 + 1));
}

TEST_F(Navigation, HistoryStatesDoNotPushTheTimeBaseByTheirTyping) {
    thread& th = addThread({0}, 46);
    th.addState(std::make_unique<stateDialogue>(46, "", std::vector<OptionalId>{47},
                                                std::vector<Phrase>{Phrase(0, chars(120) + "[-2]")}, false, false));
    th.addState(std::make_unique<stateDialogue>(47, "", std::vector<OptionalId>{}, std::vector<Phrase>{Phrase(0, "x")},
                                                true, false));
    gc.init();
    gc.startGame(eq);
    EXPECT_TRUE(event(0).FlagFast);
    // At twelve letters a second the 120 letters would take ten seconds and push the next state to
    // T + 12. It comes at T + 2, a second for each state, so the typing of the fast one is left
    // out.
    EXPECT_EQ(event(1).PublishTime, T.addSeconds(2));
}

TEST_F(Navigation, ThreadStartedLaterInTheListRunsInTheSamePassEarlierOneAtTheNext) {
    // Thread 0 reaches 1, which starts thread 1 in the same pass; thread 1 reaches 21, which starts
    // thread 2 in the same pass and restarts thread 0, which only runs at the next pass.
    thread& t0 = addThread({0}, 1);
    t0.addState(std::make_unique<stateDialogue>(1, "", std::vector<OptionalId>{}, std::vector<Phrase>{Phrase(0, "a")},
                                                true, false));
    thread& t1 = addThread({1}, 20);
    t1.addState(std::make_unique<stateDialogue>(20, "", std::vector<OptionalId>{21},
                                                std::vector<Phrase>{Phrase(0, "b")}, false, false));
    t1.addState(std::make_unique<stateDialogue>(21, "", std::vector<OptionalId>{},
                                                std::vector<Phrase>{Phrase(0, "c")}, true, false));
    thread& t2 = addThread({21}, 30);
    t2.addState(std::make_unique<stateDialogue>(30, "", std::vector<OptionalId>{}, std::vector<Phrase>{Phrase(0, "d")},
                                                true, false));
    // Looked up afresh because two threads have been added since the first reference was taken.
    thread& early = gc.Threads()[0];
    early.StartState({0, 21});  // thread 0 is also restarted by 21, which comes later in the list
    gc.init();
    gc.startGame(eq);
    std::vector<int32_t> order;
    for (const auto& e : eq.Queue()) order.push_back(e.Th);
    // A pass walks the list once from front to back. Thread 0 plays state 1 and releases thread 1,
    // which plays 20 and 21; state 21 releases thread 2, still ahead in the walk, and thread 0,
    // which has already been passed.
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 1, 2}));
    EXPECT_FALSE(gc.Threads()[0].MLock());  // restarted by 21: it runs at the next pass
    // A new queue holds the events of the second pass alone, so its first entry shows that thread
    // 0 began again from its first line.
    eventQueue next;
    gc.startGame(next);
    ASSERT_FALSE(next.Queue().empty());
    EXPECT_EQ(next.Queue()[0].Th, 0);
    EXPECT_EQ(next.Queue()[0].Messages.at(0), "a");
}

// A scene of one thread that tells the same night as another thread's waits for that thread's
// state: it comes after it whether the state is reached later or was reached before; the other
// thread's place tells, so neither lost statistics nor those left from an earlier game mislead it.
// The other thread tells a whole day more before its next question; a scene that waited for its
// night still follows that night, not the day after: once what the night says has been typed, or,
// when the player has read it already, at once.
TEST_F(Navigation, APauseWaitingForAStateOfAnotherThreadComesAfterThatState) {
    enum class Read { nothing, firstLine, all };  // how much of the night the player has read at the answer
    struct Case {
        const char* what;
        bool awaitedFirst;  // the other thread's answer, which leads to the awaited state, comes first
        bool statisticsAmiss;  // the statistics do not match the progress: emptied, or left from an earlier game
        Read read;
    };
    // The rows cover both orders of the two answers. Statistics are spoiled in opposite
    // directions: emptied when the awaited state was reached, and filled with it when it was not.
    // A decision taken from them would be wrong in both rows.
    const Case cases[] = {{"the awaited state comes later", false, false, Read::nothing},
                          {"the awaited state was reached before", true, false, Read::nothing},
                          {"reached before, the statistics lost", true, true, Read::nothing},
                          {"the statistics of an earlier game name it", false, true, Read::nothing},
                          {"reached before, its first line read", true, false, Read::firstLine},
                          {"reached before and read", true, false, Read::all}};
    // At twelve letters a second this takes 75 seconds, longer than the one-minute window checked
    // at the end. A scene that ignored the typing of this line would therefore come before the
    // earliest time allowed and fail.
    const std::string car = chars(900);  // the night's second line, typed for over a minute
    const double typed = eventState::delay("night") + eventState::delay(car);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Some rows move the clock forward while the player reads, so each row sets it back before
        // making its context.
        p.clock.set(T);
        gameContext local(canvas);
        thread first;
        first.setID(0);
        first.StartState({0});
        first.setCurrentState(1u);
        first.addState(std::make_unique<stateChoice>(1, "", std::vector<OptionalId>{2}, std::vector<Choice>{Choice(0, "a")}, ""));
        first.addState(std::make_unique<stateWait>(2, "", std::vector<OptionalId>{3}, 3600, ""));
        first.addState(std::make_unique<stateDialogue>(3, "", std::vector<OptionalId>{6},
                                                       std::vector<Phrase>{Phrase(0, "night"), Phrase(0, car)}, false, false));
        // The day's pause carries the first thread's own time far past the night. A scene that
        // followed that time, and not the night's, would land a day late and miss the one-minute
        // window.
        first.addState(std::make_unique<stateWait>(6, "", std::vector<OptionalId>{7}, 86400, ""));
        first.addState(std::make_unique<stateDialogue>(7, "", std::vector<OptionalId>{4},
                                                       std::vector<Phrase>{Phrase(0, "next day")}, false, false));
        first.addState(std::make_unique<stateChoice>(4, "", std::vector<OptionalId>{5}, std::vector<Choice>{Choice(0, "b")}, ""));
        first.addState(std::make_unique<stateDialogue>(5, "", std::vector<OptionalId>{}, std::vector<Phrase>{Phrase(0, "x")},
                                                       true, false));
        thread second;
        second.setID(1);
        second.StartState({0});
        second.setCurrentState(10u);
        second.addState(std::make_unique<stateChoice>(10, "", std::vector<OptionalId>{11}, std::vector<Choice>{Choice(0, "c")}, ""));
        // The delay is zero, so whatever holds the scene back comes from the awaited state alone.
        auto awaiting = std::make_unique<stateWait>(11, "", std::vector<OptionalId>{12}, 0, "");
        // Names state 3, which belongs to the other thread and is not among this thread's states.
        awaiting->mAfter = 3u;
        second.addState(std::move(awaiting));
        second.addState(std::make_unique<stateDialogue>(12, "", std::vector<OptionalId>{},
                                                        std::vector<Phrase>{Phrase(0, "her night")}, true, false));
        local.addThreads(std::move(first));
        local.addThreads(std::move(second));
        local.init();
        eventQueue events(&canvas);
        local.startGame(events);
        // Looks an event up by its first line and gives its publish time, or nothing when no such
        // event is queued, which is also how the test shows that a scene has not been told yet.
        const auto published = [&](const std::string& line) -> std::optional<DateTime> {
            for (const auto& e : events.Queue())
                if (!e.Messages.empty() && e.Messages.front() == line) return e.PublishTime;
            return std::nullopt;
        };
        // the player reads what is due, line by line, until the given line has come
        const auto readUntil = [&](const std::string& line) {
            // The bound of twenty steps keeps a line that never comes from looping forever. A
            // failed assertion here leaves the lambda only; the test goes on with the failure
            // recorded.
            for (size_t n = 0; n < 20; ++n) {
                const auto ev = events.getNextStateFromQueue();
                ASSERT_TRUE(ev) << "\"" << line.substr(0, 20) << "\" never came";
                if (!ev->Messages.empty() && ev->Messages.front() == line) return;
            }
            FAIL() << "\"" << line.substr(0, 20) << "\" never came";
        };
        std::optional<DateTime> night;
        DateTime earliest;  // the scene after the pause comes no earlier than this, and within a minute of it
        if (c.awaitedFirst) {
            local.continueGame(2, 0, events);
            // Taken before any reading, since the later limits are all counted from this moment.
            night = published("night");
            ASSERT_TRUE(night);
            ASSERT_TRUE(published("next day"));
            // Makes sure the first thread really has run on by a day, without which the following
            // checks would not tell the two times apart.
            EXPECT_GE(published("next day")->secondsSince(*night), 86400.0);
            // Nothing of the night has been read, so both lines still have to be typed before the
            // other scene may come.
            earliest = night->addSeconds(typed);
            if (c.read != Read::nothing) {
                p.clock.set(*night);
                readUntil("night");
                // The first line has been read at the moment the night was published, so only the
                // typing of the long second line is left to wait for.
                earliest = night->addSeconds(eventState::delay(car));
            }
            if (c.read == Read::all) {
                readUntil(car);
                // An hour after the whole night was read there is nothing left to wait for, and
                // the limit becomes the present moment instead of one in the past.
                p.clock.advance(3600);
                earliest = p.clock.now();
            }
            // Done after the state was reached and before the waiting thread is answered, so the
            // decision has to be made without the record of state 3.
            if (c.statisticsAmiss) local.Stat().Track({});
            local.continueGame(11, 1, events);
        } else {
            // Here the record claims that state 3 was reached while thread 0 still stands at its
            // first question. The waiting thread must stay locked at 11 and queue nothing of its
            // scene.
            if (c.statisticsAmiss) local.Stat().Track({1, 2, 3, 4});
            local.continueGame(11, 1, events);
            EXPECT_TRUE(local.Threads()[1].MLock());
            EXPECT_EQ(local.Threads()[1].MCurrentState(), OptionalId(11u));
            EXPECT_FALSE(published("her night"));
            // Only thread 0 is answered, yet the waiting scene has to be queued by this same call;
            // there is no further call for thread 1.
            local.continueGame(2, 0, events);
            night = published("night");
            ASSERT_TRUE(night);
            earliest = night->addSeconds(typed);
        }
        const auto hers = published("her night");
        ASSERT_TRUE(hers);
        EXPECT_GE(*hers, *night);
        EXPECT_GE(night->secondsSince(T), 3600.0);
        EXPECT_GE(*hers, earliest) << hers->toIso() << " before " << earliest.toIso();
        // The upper limit catches a scene that comes too late, such as one placed after the
        // following day, while the check before it catches one that comes too early.
        EXPECT_LE(hers->secondsSince(earliest), 60.0) << hers->toIso() << " for " << earliest.toIso();
    }
}

TEST_F(Navigation, EveryEndingThreadUploadsAndTheLastOneEndsTheGame) {
    // Stops at its question and does not finish, so the single upload counted below comes from
    // thread 1.
    thread& t0 = addThread({0}, 1);
    t0.addState(std::make_unique<stateChoice>(1, "", std::vector<OptionalId>{2}, std::vector<Choice>{Choice(0, "a")},
                                              ""));
    thread& t1 = addThread({0}, 10);
    t1.addState(std::make_unique<stateDialogue>(10, "", std::vector<OptionalId>{}, std::vector<Phrase>{Phrase(0, "x")},
                                                true, true));
    gc.init();
    gc.startGame(eq);
    EXPECT_EQ(std::count(server.calls.begin(), server.calls.end(), "upload"), 1);
    EXPECT_TRUE(gc.isEndGame());  // thread 0 waits for an answer, thread 1 is finished
    EXPECT_EQ(gc.Stat().EndDate(), p.clock.now());
    // The mark has to be on the last event, as the queue is delivered in order and the game ends
    // for the player when that event comes.
    EXPECT_TRUE(eq.Queue().back().EndGame);
}

// One choice with three answers, each leading to a dialogue that returns to the choice. The
// context treats these three identifiers specially: 402 is refused until 426 has been reached, and
// 37 registers the notification channel. As each answer leads back to state 7, a test can give
// several in a row.
class LockedAnswers : public Navigation {
protected:
    void SetUp() override {
        // Comes first because it resets the globals and sets the driver and server that the calls
        // at the end of this method may use.
        Navigation::SetUp();
        thread& th = addThread({0}, 7);
        th.addState(std::make_unique<stateChoice>(
            7, "", std::vector<OptionalId>{426, 402, 37},
            std::vector<Choice>{Choice(0, "В терминал"), Choice(1, "Печать"), Choice(2, "Уведомления")}, "Куда?"));
        for (StateId id : {426u, 402u, 37u}) {
            auto st = std::make_unique<stateDialogue>(id, "", std::vector<OptionalId>{7},
                                                      std::vector<Phrase>{Phrase(0, "state " + std::to_string(id))},
                                                      false, false);
            // The choice gets the same origin below, so a message that the context inserts itself
            // can be checked for the dialog it appears in.
            st->origin(5);
            th.addState(std::move(st));
        }
        auto* choice = dynamic_cast<stateChoice*>(th.state(7));
        choice->origin(5);
        gc.init();
        gc.startGame(eq);
    }
    // Starts at a given index because the queue already holds the question put there by startGame;
    // tests pass 1, or the size noted before an answer, to see only what that answer added.
    std::vector<std::string> firstLines(size_t from) const {
        std::vector<std::string> out;
        for (size_t i = from; i < eq.Queue().size(); ++i) out.push_back(event(i).Messages.at(0));
        return out;
    }
};

TEST_F(LockedAnswers, RefusedAnswerQueuesTheLockMessageAndOffersTheSameAnswersAgain) {
    // Separates the present from the thread's old time base, so the repeated question can be shown
    // to come one second after the answer, at T + 61.
    p.clock.advance(60);
    gc.continueGame(402, 0, eq);
    // The first question, the refusal and the question again. State 402 itself is not queued, and
    // the thread remains at 7, so the refused answer leaves no progress behind.
    ASSERT_EQ(eq.Queue().size(), 3u);
    EXPECT_EQ(event(1).Messages, std::vector<std::string>{"У вас нет документа под печать, получите его в Терминале."});
    EXPECT_EQ(event(1).Origin, 5);
    EXPECT_EQ(event(2).Messages, std::vector<std::string>{"Куда?"});
    EXPECT_EQ(event(2).Choices->size(), 3u);
    EXPECT_EQ(event(2).PublishTime, p.clock.now().addSeconds(1));
    EXPECT_EQ(gc.Threads()[0].MCurrentState(), OptionalId(7u));
}

TEST_F(LockedAnswers, ReachingTheUnlockingStateQueuesItsMessageFirstAndTheRepeatMessageLater) {
    gc.continueGame(426, 0, eq);
    EXPECT_EQ(firstLines(1), (std::vector<std::string>{"Вам дали пустой документ. Нужно поставить печать #1 и печать #2.",
                                                       "state 426", "Куда?"}));
    // The second visit to 426 is told apart by its first line: the unlocking message is given
    // once, and from then on the one saying that the document is already there.
    const size_t before = eq.Queue().size();
    gc.continueGame(426, 0, eq);
    EXPECT_EQ(firstLines(before), (std::vector<std::string>{"Документ уже получен.", "state 426", "Куда?"}));
    gc.continueGame(402, 0, eq);  // accepted now, and it unlocks stamp #1
    // The answer adds three events: the unlocking message, state 402 and the question. The message
    // is therefore third from the end, whatever was queued before.
    EXPECT_EQ(eq.Queue().at(eq.Queue().size() - 3).Messages.at(0), "Ура! Печать #1 поставлена!");
}

TEST_F(LockedAnswers, TheNotificationAnswerRegistersTheChannelBeforeTheThreadMoves) {
    OptionalId stateAtRegistration;
    // Copies the current state during the registration call. After the answer the thread is back
    // at 7 anyway, so a check made then could not show which of the two came first.
    driver.onRegister = [&] { stateAtRegistration = gc.Threads()[0].MCurrentState(); };
    gc.continueGame(37, 0, eq);
    EXPECT_EQ(driver.registered, 1);
    EXPECT_EQ(stateAtRegistration, OptionalId(7u));
    EXPECT_EQ(gc.Threads()[0].MCurrentState(), OptionalId(7u));  // back at the choice after 37
    // Another answer from the same choice must not register again; the count stays at 1.
    gc.continueGame(426, 0, eq);
    EXPECT_EQ(driver.registered, 1);
}

TEST_F(LockedAnswers, AnswerForAMissingThreadIsReportedAndDropped) {
    const size_t before = eq.Queue().size();
    // No thread has position 9. The call must return without throwing or queuing, and the error
    // sent to the server is the only sign of it.
    gc.continueGame(426, 9, eq);
    EXPECT_EQ(eq.Queue().size(), before);
    ASSERT_FALSE(server.calls.empty());
    EXPECT_NE(server.calls.back().find("currentTh is null"), std::string::npos);
}

TEST_F(LockedAnswers, RandomSuccessorQueuesTheChosenAnswerAsThePlayersLine) {
    // The pick is random, so the test accepts any of the three successors and works out from the
    // result which answer must have been shown.
    const OptionalId next = gc.moveToNextState(0, eq);
    ASSERT_TRUE(next);
    const auto* choice = dynamic_cast<const stateChoice*>(gc.Threads()[0].state(7));
    const auto& succ = choice->getNextStates();
    // A state that is not among the successors gives an index equal to the size, and the assertion
    // below stops before it is used on the answers.
    const auto idx = static_cast<size_t>(std::find(succ.begin(), succ.end(), next) - succ.begin());
    ASSERT_LT(idx, succ.size());
    // Successor and answer share a position, and the "@" in front marks the line as the player's
    // own: a pick of 402 at index 1 has to show "@Печать".
    EXPECT_EQ(eq.Queue().back().Messages.at(0), "@" + std::string(choice->mChoices[idx].mText));
    EXPECT_FALSE(gc.Threads()[0].MLock());
    // A thread position that does not exist gives the identifier 0 rather than an empty value, so
    // a caller cannot tell this case by testing for emptiness.
    EXPECT_EQ(gc.moveToNextState(5, eq), OptionalId(0u));
}

// A number beyond the answers and a negative one both lead to the fixed text, so a stale or wrong
// answer number never reads outside the list.
TEST(gameContextText, ChoiceTextWithoutAMatchingAnswerIsTheApology) {
    const stateChoice c(1, "", {2, 3}, {Choice(0, "да"), Choice(1, "нет")}, "");
    EXPECT_EQ(gameContext::getTextChoice(c, 1), "@нет");
    EXPECT_EQ(gameContext::getTextChoice(c, 5), gameContext::MissingChoiceText);
    EXPECT_EQ(gameContext::getTextChoice(c, -1), gameContext::MissingChoiceText);
}

}  // namespace
