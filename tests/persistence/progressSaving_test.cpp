/*
 * Saves a played game to Progress.json, resets the store, loads the file into a newly built Game
 * and compares the two. Much of the state sits in static members of CsGlobals, so resetStore has
 * to run between save and load, or left-over values would pass for loaded ones. Other tests
 * replace the good file with a damaged, ill-fitting or special one and check what the loader
 * keeps, refuses or renames. The two kill tests save in a child process, kill it after a random
 * pause, and check in the parent that the files are whole and hold what the child reported.
 */
#include "persistence/progressSaving.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "core/gameContext.h"
#include "driver/CsGlobals.h"
#include "platform/cryptor.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "scene/Canvas.h"
#include "statistic/statistic.h"
#include "support/KilledChild.h"
#include "support/TestPlatform.h"
#include "ProgressGame.h"

namespace parlevo::persistence {
namespace {

namespace fs = std::filesystem;
using driver::CsGlobals;
using platform::DateTime;
using platform::Log;


// A read that fails gives an empty string, so a missing file shows up as a failed comparison in
// the test and not as an exception.
std::string readBytes(const fs::path& p) { return parlevo::platform::files::read(p).value_or(std::string()); }

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// have been handed over when the function returns; binary mode leaves the line breaks of the test
// data as they are.
void writeBytes(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Sorted, because a directory iterator gives no particular order. Names with a leading dot are
// listed too, so a temporary such as .Progress.json.tmp-4242-0 can't go unnoticed.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}


// Where one thread of the story stands. The defaulted comparison lets a whole vector of these be
// checked with one EXPECT_EQ.
struct Position {
    core::OptionalId state;
    bool lock;
    bool operator==(const Position&) const = default;
};

// The entries follow the order of Threads(), so two results can be compared only if both games
// were built from the same story.
std::vector<Position> positions(const core::gameContext& gc) {
    std::vector<Position> out;
    for (const auto& th : gc.Threads()) out.push_back({th.MCurrentState(), th.MLock()});
    return out;
}

const DateTime FireTime = DateTime::fromUnixSeconds(1710493200);  // 2024-03-15T09:00:00Z
// Of these five values just the text and the fire time reach the file; the title and the two icon
// names do not.
const std::vector<ScheduleEntry> Schedule{
    {"Parlevo", "Кто-то ждет вашего ответа", "app_icon_small", "app_icon_large", FireTime}};

// A game in the middle of the story: every saved member differs from its fresh value.
void playSomeWay(Game& g) {
    // This event fills the optional parts of a queued message: a second text, a typing delay, two
    // answers, a time limit and an image path whose backslash has to be escaped in JSON.
    core::eventState pending("Ты где?", 0, 6);
    pending.Messages.push_back("Ответь!");
    pending.DelayForTyping.push_back(0.85f);
    (*pending.Choices)["Дома"] = 5;
    (*pending.Choices)["На работе"] = 6;
    pending.TimeForAnswer = 30;
    pending.ImagePath = "photos\\cat_image";
    g.events.addEventState(pending);
    // The second queued event carries the flags and a publish time instead. Later tests rely on
    // there being two queued events and on their order, as they alter Queue()[0] and Queue()[1]
    // separately.
    core::eventState fast("Давно это было", 2, 9);
    fast.FlagFast = true;
    fast.EndGame = true;
    fast.PublishTime = DateTime::fromLocal(2019, 8, 23, 14, 5, 9);
    g.events.addEventState(fast);

    // Three different records get one change each: record 1 is unlocked, record 0 gets a new lock
    // message, record 5 a new repeat message. A loader that mixed up the records would be caught.
    auto& records = g.gc.SL().records;
    records[1].IsLock(false);
    records[0].LockMessage("Сначала найди документ");
    records[5].RepeatMessage("Уже было");

    // Covers three positions: thread 0 locked at a state, thread 1 running at one, thread 2 locked
    // with none. Thread 2 has to stay locked, since a running thread without a state does not fit
    // the story and would be changed on load.
    auto& threads = g.gc.Threads();
    threads[0].setCurrentState(37);
    threads[0].MLock(true);
    threads[1].setCurrentState(101);
    threads[1].MLock(false);
    threads[2].setCurrentState(std::nullopt);
    threads[2].MLock(true);

    // The event under key 1 and the 1 in processedThreads belong together. A thread marked there
    // without an event in states is released on load, and the round trip would no longer give back
    // the same list.
    core::eventState inFlight("Сейчас расскажу", 1, 2);
    inFlight.Messages.push_back("$image$photos\\map");
    CsGlobals::states.insert_or_assign(1, inFlight);
    CsGlobals::processedThreads = {1};
    // Deliberately out of numeric order: the order of the dialogs is part of what must come back.
    CsGlobals::allDialogs = {2, 1, 6};
    // Messages and times have to match in number for each dialog, here two and two for dialog 1,
    // one and one for dialog 6. The loader refuses a file in which they differ.
    CsGlobals::allMessage[1] = {"Привет", "$p$Привет 🙂"};
    CsGlobals::allMessage[6] = {"http://example.org"};
    CsGlobals::allTime[1] = {DateTime::fromLocal(2024, 3, 1, 9, 30, 0), DateTime::fromLocal(2024, 3, 1, 9, 31, 15)};
    // The extra ticks give a time that is not a round second; it has to come back exactly.
    CsGlobals::allTime[6] = {DateTime::fromLocal(2024, 3, 14, 23, 59, 59).addTicks(1234567)};
    // Keyed by dialog, then by thread, then by answer text, with the state the answer leads to as
    // the value: dialog 6 offers two answers of thread 0, to states 5 and 6.
    CsGlobals::allCurrentChoices[6][0] = {{"Дома", 5}, {"На работе", 6}};
    // Thread 1 and the state chosen for it. The state must belong to that same thread, or the load
    // would not keep the answer as it is.
    CsGlobals::answer = {{1, 101}};
    CsGlobals::unreadMessage = {{6, 2}, {2, 0}};
    // An open dialog, chosen to show that it is not carried over: the file gets -1 in its place.
    CsGlobals::currentDialog = 6;
    CsGlobals::lastSeen = {{2, DateTime::fromLocal(2017, 8, 23, 18, 0, 0)}, {6, DateTime::fromLocal(2024, 3, 15, 11, 55, 0)}};
    CsGlobals::speedTyping = 0.85f;
    CsGlobals::pushNotification = false;
    CsGlobals::vibrationNotification = false;
    CsGlobals::soundNotification = true;
    CsGlobals::mode = CsGlobals::Mode::Night;
    CsGlobals::TwoWeeksPast = true;
    CsGlobals::platformSettings = {31, 42, 22, 63, 160, 120, 70};
    CsGlobals::FontCoefficient = 1.15f;
    CsGlobals::delays = {{0, 600}, {1, 0}};
    CsGlobals::endGame = true;
    CsGlobals::backgroundPlay = false;
    CsGlobals::startAtLogin = true;
    CsGlobals::quietHours = false;
    // Times of day in minutes after midnight: 22 * 60 is 1320 and 7 * 60 + 30 is 450. Another test
    // searches the JSON for just these two numbers, so a change here has to be made there as well.
    CsGlobals::quietFrom = 22 * 60;
    CsGlobals::quietUntil = 7 * 60 + 30;
    // Has to be true for fastMode to survive the load, because the loader turns the fast mode off
    // in a game without an ending.
    CsGlobals::endingReached = true;
    CsGlobals::fastMode = true;

    // A negative remainder and texts that end in spaces are included because a careless writer or
    // reader could clamp the one and trim the others.
    g.typing.currentDialogue = {{1, 0.3f}, {6, -0.05f}};
    g.typing.typingDialogue = {{1, false}, {6, true}};
    g.typing.typingState = {{1, "В сети"}, {6, "печатает.. "}, {9, "VaruR0e печатает   "}};
}

// GoogleTest builds a new fixture for each test, and with it a new platform p. The static store
// outlives the fixture, so it is reset both before and after.
class ProgressFile : public ::testing::Test {
protected:
    void SetUp() override { resetStore(); }
    void TearDown() override { resetStore(); }

    // The decrypted JSON of the file as it stands.
    std::string storedJson() const {
        // The byte-order mark is not part of the Base64 text and has to go before decoding.
        const std::string bytes = readBytes(progressSaving::fileFor("Progress"));
        return platform::cryptor::decode(platform::text::stripBom(bytes));
    }

    testing::TestPlatform p;
};

// Goes once round the full circle: save, note what was saved, reset, load, compare, and save again
// to compare the texts.
TEST_F(ProgressFile, SaveThenLoadRestoresTheGameAndSavesTheSameTextAgain) {
    platform::LogCapture log;
    std::string firstJson, queueText, locksText;
    std::vector<Position> saved;
    TypingInfo typing;
    std::vector<core::NPC> characters;
    {
        // The first game lives in a block of its own, so it is destroyed before the second one is
        // built. What is needed of it later is copied into the variables above.
        Game g(p.services);
        playSomeWay(g);
        progressSaving saver;
        saver.save(store, g.events, g.gc, g.typing, "Progress", Schedule);
        firstJson = storedJson();
        queueText = platform::json::toText(g.events);
        locksText = platform::json::toText(g.gc.SL());
        saved = positions(g.gc);
        typing = g.typing;
        characters = g.gc.NPCs();
    }
    EXPECT_TRUE(log.contains("Progress saved!"));

    // Copies and not references: the reset below and the load change these globals, and a
    // reference would then be compared with itself.
    const auto inFlight = platform::json::toText(CsGlobals::states);
    const auto dialogs = CsGlobals::allDialogs;
    const auto messages = CsGlobals::allMessage;
    const auto times = CsGlobals::allTime;
    const auto choices = CsGlobals::allCurrentChoices;
    const auto lastSeen = CsGlobals::lastSeen;

    resetStore();
    Game fresh(p.services);
    // Without this check a loader that did nothing could pass the position comparison further
    // down, if the story happened to start at the saved positions.
    ASSERT_NE(positions(fresh.gc), saved);
    progressSaving loader;
    // The schedule passed here is empty, unlike the one that was saved.
    ASSERT_TRUE(loader.load(store, fresh.events, fresh.gc, fresh.typing, "Progress", {}));
    EXPECT_TRUE(log.contains("Progress.json найден!"));
    EXPECT_TRUE(log.contains("Progress loaded!"));

    // The queue and the locks are compared as JSON text, which covers their members in one go. The
    // two direct checks on records that follow show that the text was not equal merely because
    // both sides were unchanged.
    EXPECT_EQ(platform::json::toText(fresh.events), queueText);
    EXPECT_EQ(platform::json::toText(fresh.gc.SL()), locksText);
    EXPECT_FALSE(fresh.gc.SL().records[1].IsLock());
    EXPECT_EQ(fresh.gc.SL().records[0].LockMessage(), "Сначала найди документ");
    EXPECT_EQ(positions(fresh.gc), saved);
    EXPECT_EQ(fresh.typing, typing);

    EXPECT_EQ(platform::json::toText(CsGlobals::states), inFlight);
    EXPECT_EQ(CsGlobals::processedThreads, std::vector<int32_t>{1});
    EXPECT_EQ(CsGlobals::allDialogs, dialogs);
    EXPECT_EQ(CsGlobals::allMessage, messages);
    EXPECT_EQ(CsGlobals::allTime, times);
    EXPECT_EQ(CsGlobals::allCurrentChoices, choices);
    EXPECT_EQ(CsGlobals::answer, (std::map<int32_t, int32_t>{{1, 101}}));
    EXPECT_EQ(CsGlobals::unreadMessage, (std::map<int32_t, int32_t>{{2, 0}, {6, 2}}));
    EXPECT_EQ(CsGlobals::currentDialog, -1);  // a restored game opens on the dialog list
    EXPECT_EQ(CsGlobals::lastSeen, lastSeen);
    EXPECT_EQ(CsGlobals::speedTyping, 0.85f);
    EXPECT_FALSE(CsGlobals::pushNotification);
    EXPECT_FALSE(CsGlobals::vibrationNotification);
    EXPECT_TRUE(CsGlobals::soundNotification);
    EXPECT_EQ(CsGlobals::mode, CsGlobals::Mode::Night);
    EXPECT_TRUE(CsGlobals::TwoWeeksPast);
    EXPECT_EQ(CsGlobals::platformSettings, (platform::PlatformSettings{31, 42, 22, 63, 160, 120, 70}));
    EXPECT_EQ(CsGlobals::FontCoefficient, 1.15f);
    EXPECT_EQ(CsGlobals::delays, (std::map<int32_t, int32_t>{{0, 600}, {1, 0}}));
    EXPECT_TRUE(CsGlobals::endGame);
    EXPECT_FALSE(CsGlobals::backgroundPlay);
    EXPECT_TRUE(CsGlobals::startAtLogin);
    EXPECT_FALSE(CsGlobals::quietHours);
    EXPECT_EQ(CsGlobals::quietFrom, 22 * 60);
    EXPECT_EQ(CsGlobals::quietUntil, 7 * 60 + 30);
    EXPECT_TRUE(CsGlobals::endingReached);
    EXPECT_TRUE(CsGlobals::fastMode);
    // The characters are not stored: start-up appended them and the load appends them again.
    std::vector<core::NPC> twice = characters;
    // The list therefore holds the characters twice, in the same order each time. A load that
    // returns false leaves them there once.
    twice.insert(twice.end(), characters.begin(), characters.end());
    EXPECT_EQ(CsGlobals::names, twice);

    progressSaving again;
    // The globals are not quite those of the first save: currentDialog is now -1 and names holds a
    // doubled list. The texts can still be equal because the file gets -1 and an empty list in
    // both cases.
    again.save(store, fresh.events, fresh.gc, fresh.typing, "Progress", Schedule);
    EXPECT_EQ(storedJson(), firstJson);
}

TEST_F(ProgressFile, FileIsBase64AfterAByteOrderMarkAndKeepsOnlyTextAndFireTimeOfTheSchedule) {
    Game g(p.services);
    playSomeWay(g);
    progressSaving().save(store, g.events, g.gc, g.typing, "Progress", Schedule);

    const std::string bytes = readBytes(p.data.path() / "Progress.json");
    ASSERT_TRUE(bytes.starts_with(platform::text::Bom));
    // The mark is three bytes long, EF BB BF, so the Base64 text starts at index 3.
    EXPECT_TRUE(platform::cryptor::IsBase64String(bytes.substr(3)));
    // No line break and no brace means one unbroken line without plain JSON in it.
    EXPECT_EQ(bytes.find_first_of("\r\n{"), std::string::npos);

    const std::string json = storedJson();
    for (const char* member : {"\"contextData\"", "\"sl\"", "\"events\"", "\"globalData\"", "\"typingInfo\"", "\"schedule\""})
        EXPECT_NE(json.find(member), std::string::npos) << member;
    // The order of the members is part of the format under test, checked here by position in the
    // text.
    EXPECT_LT(json.find("\"contextData\""), json.find("\"sl\""));
    EXPECT_LT(json.find("\"typingInfo\""), json.find("\"schedule\""));
    // Pins the last lines down to the blank, which also proves that the title and the icon names
    // are not in the schedule entry.
    EXPECT_TRUE(json.ends_with(
        "  \"schedule\": [\n"
        "    {\n"
        "      \"Text\": \"Кто-то ждет вашего ответа\",\n"
        "      \"FireTime\": \"2024-03-15T09:00:00Z\"\n"
        "    }\n"
        "  ],\n"
        "  \"Release\": 1,\n"
        "  \"Fingerprint\": \"\"\n"
        "}"));
    EXPECT_NE(json.find("\"currentDialog\": -1,"), std::string::npos);
    EXPECT_NE(json.find("\"names\": [],"), std::string::npos);
    EXPECT_NE(json.find("\"2\": null"), std::string::npos);  // thread 2 has no current state
    EXPECT_NE(json.find("\"$type\": \"core.eventState, parlevo\""), std::string::npos);
    // In-flight events of the store carry no type tag: only the two queued ones do.
    size_t tags = 0;
    // Each search starts one character after the last hit, so a tag is counted once and the loop
    // ends when find returns npos.
    for (size_t at = json.find("\"$type\""); at != std::string::npos; at = json.find("\"$type\"", at + 1)) ++tags;
    EXPECT_EQ(tags, 2u);
}

// One saved game is written in four forms, and the loader has to tell them apart by content, with
// or without a byte-order mark, encrypted or plain.
TEST_F(ProgressFile, ReadsTheFileInEveryFormItMayHave) {
    std::string json;
    std::vector<Position> saved;
    {
        Game g(p.services);
        playSomeWay(g);
        progressSaving saver;
        saver.save(store, g.events, g.gc, g.typing, "Progress", Schedule);
        json = storedJson();
        saved = positions(g.gc);
    }
    // The store has not been reset since the game was played, so this copy is the expected value
    // for the four loads.
    const auto messages = CsGlobals::allMessage;
    const std::string bom(platform::text::Bom);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The bytes are all built before the loop, from the one JSON text. The third form turns each
    // \n into \r\n and the second adds \r\n after the Base64 text, as an editor might leave it.
    const Case cases[] = {
        {"encrypted, as saved", bom + platform::cryptor::encrypt(json)},
        {"encrypted, without a byte-order mark, with a line break", platform::cryptor::encrypt(json) + "\r\n"},
        {"plain JSON with Windows line breaks", bom + platform::text::replaceAll(json, "\n", "\r\n")},
        {"plain JSON without a byte-order mark", json},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(p.data.path() / "Progress.json", c.bytes);
        // Without a reset in each round, the values loaded from the previous form would satisfy
        // the checks for the next.
        resetStore();
        Game fresh(p.services);
        // The file name and the schedule are left to their defaults; the default name leads to the
        // same Progress.json.
        EXPECT_TRUE(progressSaving().load(store, fresh.events, fresh.gc, fresh.typing));
        EXPECT_EQ(positions(fresh.gc), saved);
        EXPECT_EQ(fresh.events.Queue().size(), 2u);
        EXPECT_EQ(CsGlobals::allMessage, messages);
        EXPECT_EQ(CsGlobals::mode, CsGlobals::Mode::Night);
        EXPECT_EQ(fresh.typing.typingState.at(6), "печатает.. ");
        // A successful load leaves the file in place, sets nothing aside and leaves no temporary
        // behind.
        EXPECT_EQ(folderEntries(p.data.path()), std::vector<std::string>{"Progress.json"});
    }
}

// A file written before the desktop and fast-mode settings were saved: they take their defaults,
// except that a game that had ended has reached an ending; and the fast mode is never on without one.
TEST_F(ProgressFile, AFileWithoutTheDesktopAndFastModeSettingsLoadsWithTheirDefaults) {
    std::string json;
    {
        Game g(p.services);
        playSomeWay(g);
        progressSaving().save(store, g.events, g.gc, g.typing, "Progress", Schedule);
        json = storedJson();
    }
    // Cuts members out of the JSON text, each together with the comma and line break before it.
    // From `X,\n    "quietFrom": 1320,\n    Y` the part from the first comma up to the second
    // goes, which leaves `X,\n    Y`. It works for a member indented by four spaces that is not
    // the first of its object and whose value holds no comma. The text is taken by value, so json
    // stays whole for the other cases.
    const auto without = [&](std::string text, std::initializer_list<const char*> members) {
        for (const char* m : members) {
            const std::string line = std::string(",\n    \"") + m + "\": ";
            const size_t at = text.find(line);
            EXPECT_NE(at, std::string::npos) << m;
            if (at == std::string::npos) continue;
            const size_t end = text.find_first_of(",\n", at + line.size());
            text.erase(at, end - at);
        }
        return text;
    };
    // A text that is not found leaves the result unchanged without a complaint, so a case built
    // this way needs its own check that the change took place.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return platform::text::replaceAll(text, from, to);
    };
    const auto old =
        without(json, {"backgroundPlay", "startAtLogin", "quietHours", "quietFrom", "quietUntil", "endingReached", "fastMode"});
    ASSERT_EQ(old.find("fastMode"), std::string::npos);
    struct Case {
        const char* name;
        std::string json;
        bool endingReached, fastMode;
    };
    // The first two cases differ in endGame alone, and endingReached follows it. In the third the
    // file says fastMode is true but neither endGame nor endingReached, so the load must switch it
    // off. In the fourth 1440 is 24 * 60, the first minute past the day, and -1 the last before
    // it; endingReached and fastMode are untouched there and stay true.
    const Case cases[] = {
        {"written before the settings, the game not ended", replaced(old, "\"endGame\": true", "\"endGame\": false"), false, false},
        {"written before the settings, the game ended", old, true, false},
        {"the fast mode on without an ending", replaced(replaced(json, "\"endGame\": true", "\"endGame\": false"),
                                                        "\"endingReached\": true", "\"endingReached\": false"),
         false, false},
        {"quiet hours outside the day", replaced(replaced(json, "\"quietFrom\": 1320", "\"quietFrom\": 1440"),
                                                 "\"quietUntil\": 450", "\"quietUntil\": -1"),
         true, true},
    };
    // If the quiet hours were written in another way, the replacements would do nothing and the
    // fourth case would test an ordinary file.
    ASSERT_NE(cases[3].json.find("\"quietFrom\": 1440"), std::string::npos);
    ASSERT_NE(cases[3].json.find("\"quietUntil\": -1"), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(p.data.path() / "Progress.json", std::string(platform::text::Bom) + platform::cryptor::encrypt(c.json));
        resetStore();
        // Set to the opposite of the expected defaults after the reset, so the checks hold only if
        // the load itself assigns them. A loader that skipped missing members would leave these
        // values standing.
        CsGlobals::backgroundPlay = false;
        CsGlobals::startAtLogin = true;
        CsGlobals::quietHours = false;
        CsGlobals::quietFrom = 0;
        CsGlobals::quietUntil = 0;
        CsGlobals::fastMode = true;
        Game fresh(p.services);
        ASSERT_TRUE(progressSaving().load(store, fresh.events, fresh.gc, fresh.typing));
        // Night comes from the file, which shows that the rest of the record was still read.
        EXPECT_EQ(CsGlobals::mode, CsGlobals::Mode::Night);
        EXPECT_EQ(CsGlobals::endingReached, c.endingReached);
        EXPECT_EQ(CsGlobals::fastMode, c.fastMode);
        // The other two cases still have these three members in their files, with the played
        // values, so the defaults do not apply to them.
        if (std::string(c.name).starts_with("written before")) {
            EXPECT_TRUE(CsGlobals::backgroundPlay);
            EXPECT_FALSE(CsGlobals::startAtLogin);
            EXPECT_TRUE(CsGlobals::quietHours);
        }
        // A file without them, or with times outside the day, has the default hours.
        if (!std::string(c.name).starts_with("the fast mode")) {
            // Both times fall back together: 23:00 and 8:00, or 1380 and 480 minutes. The case
            // left out keeps the 1320 and 450 of its own file.
            EXPECT_EQ(CsGlobals::quietFrom, 23 * 60);
            EXPECT_EQ(CsGlobals::quietUntil, 8 * 60);
        }
    }
}

TEST_F(ProgressFile, WithoutAFileTheGameStartsFromTheStoryAndStaleTemporariesGo) {
    // Stands for what an interrupted save leaves behind. The load has to remove it although there
    // is no Progress.json to read.
    writeBytes(p.data.path() / ".Progress.json.tmp-4242-0", "half a progr");
    Game g(p.services);
    const auto before = positions(g.gc);
    platform::LogCapture log;
    EXPECT_FALSE(progressSaving().load(store, g.events, g.gc, g.typing));
    EXPECT_EQ(positions(g.gc), before);
    EXPECT_TRUE(g.events.isEmpty());
    // The characters are in the list once, so a load without a file must not append them a second
    // time.
    EXPECT_EQ(CsGlobals::names, g.gc.NPCs());
    EXPECT_TRUE(folderEntries(p.data.path()).empty());
    EXPECT_FALSE(log.contains("Progress loaded!"));
}

// The bytes of the saved game after a change to its record, encrypted as the game writes them.
std::function<std::string(const std::string&, const std::string&)> altered(std::function<void(progressSaving&)> change) {
    // Takes change by value, because the returned function is called long after altered has
    // returned. The file's bytes are ignored and the record is rebuilt from the JSON, so the
    // result differs from a good file just by the change made.
    return [change](const std::string&, const std::string& json) {
        progressSaving record;
        platform::json::fromText(json, record, "good");
        change(record);
        return std::string(platform::text::Bom) + platform::cryptor::encrypt(record.toJson());
    };
}

// The bytes of the file a game in the middle of the story saves.
std::string savedSomeWay(testing::TestPlatform& p) {
    // The globals stay filled with the played game afterwards; the callers reset the store before
    // they load.
    Game g(p.services);
    playSomeWay(g);
    progressSaving().save(store, g.events, g.gc, g.typing, "Progress", Schedule);
    return readBytes(p.data.path() / "Progress.json");
}

// A file put in place of a good one: its bytes, given the good file's bytes and its JSON.
struct Replacement {
    const char* name;
    // Takes both forms because some cases cut the encrypted bytes while others edit the JSON and
    // encrypt it again.
    std::function<std::string(const std::string& good, const std::string& json)> make;
};

// A file that exists but cannot be read is kept, byte for byte, under another name; the game then
// starts from the story as if there were none.
TEST(progressSavingUnreadable, FileIsMovedAsideAndTheGameStartsFresh) {
    // Declared before the table, as the functions in it refer to bom and do not copy it.
    const std::string bom(platform::text::Bom);
    const Replacement cases[] = {
        {"written on another device", [&](const std::string&, const std::string& json) {
             return bom + platform::cryptor::encrypt(json, "a1b2c3d4e5f60718293a4b5c6d7e8f90");
         }},
        {"encrypted text cut at a block of four", [](const std::string& good, const std::string&) {
             // Keeps the length a multiple of four, so the text is still well-formed Base64 and
             // the fault has to be found later. With 1003 bytes, (1003 - 3) / 2 / 4 * 4 is 500,
             // and 503 bytes remain, mark included.
             return good.substr(0, 3 + (good.size() - 3) / 2 / 4 * 4);
         }},
        {"encrypted text cut anywhere", [](const std::string& good, const std::string&) {
             // Whole Base64 has a length of 4k. Taking off 7 leaves a remainder of 1, which no
             // Base64 text can have.
             return good.substr(0, good.size() - 7);
         }},
        {"plain JSON cut short", [&](const std::string&, const std::string& json) {
             return bom + json.substr(0, json.size() / 2);
         }},
        {"JSON that is not a progress record", [&](const std::string&, const std::string&) {
             // Valid JSON of the wrong shape: allMessage is an array of numbers where the record
             // has lists of texts by dialog.
             return bom + "{\"globalData\": {\"allMessage\": [1, 2]}}";
         }},
        {"not text at all", [](const std::string&, const std::string&) { return std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10); }},
        {"600 KB of nested brackets", [](const std::string&, const std::string&) { return std::string(600'000, '['); }},
        {"a text that is not UTF-8", [&](const std::string&, const std::string& json) {
             // The smiley takes four bytes in UTF-8, F0 9F 99 82. Keeping the first two leaves a
             // character that breaks off in the middle.
             return bom + platform::cryptor::encrypt(platform::text::replaceAll(json, "Привет 🙂", "Привет \xF0\x9F"));
         }},
        {"a day the calendar does not have", [&](const std::string&, const std::string& json) {
             return bom + platform::cryptor::encrypt(platform::text::replaceAll(json, "2024-03-01T09:30:00", "2024-02-31T09:30:00"));
         }},
        {"a typing speed beyond any number", [&](const std::string&, const std::string& json) {
             // The largest float is about 3.4e38, so 1e39 is a valid JSON number that the member
             // cannot hold.
             return bom + platform::cryptor::encrypt(platform::text::replaceAll(json, "\"speedTyping\": 0.85", "\"speedTyping\": 1e39"));
         }},
        // Records that decrypt and parse but do not fit the story.
        {"fewer times than messages", altered([](progressSaving& r) { r.globalData.allTime[1].pop_back(); })},
        {"times of a dialog without messages", altered([](progressSaving& r) { r.globalData.allTime[4] = {DateTime()}; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetStore();
        // A new platform in each round, so the folder holds one file and the check for a single
        // entry below is exact.
        testing::TestPlatform p;
        const fs::path file = p.data.path() / "Progress.json";
        const std::string good = savedSomeWay(p);
        const std::string bad = c.make(good, platform::cryptor::decode(platform::text::stripBom(good)));
        writeBytes(file, bad);

        // The second reset clears the played game that savedSomeWay left in the globals; the first
        // one cleared the round before.
        resetStore();
        Game fresh(p.services);
        const auto before = positions(fresh.gc);
        const auto locksBefore = platform::json::toText(fresh.gc.SL());
        platform::LogCapture log;
        EXPECT_FALSE(progressSaving().load(store, fresh.events, fresh.gc, fresh.typing));

        // A refused file must leave no trace in the game. Some of the cases parse completely and
        // fail just on the number of times, so the checks have to be finished before a value is
        // taken over, or the locks or the mode would already have changed.
        EXPECT_EQ(positions(fresh.gc), before);
        EXPECT_EQ(platform::json::toText(fresh.gc.SL()), locksBefore);
        EXPECT_TRUE(fresh.events.isEmpty());
        EXPECT_TRUE(fresh.typing.typingState.empty());
        EXPECT_TRUE(CsGlobals::allMessage.empty());
        EXPECT_EQ(CsGlobals::mode, CsGlobals::Mode::Classic);
        EXPECT_EQ(CsGlobals::names, fresh.gc.NPCs());
        EXPECT_FALSE(log.contains("Progress loaded!"));

        const auto entries = folderEntries(p.data.path());
        // ASSERT and not EXPECT, since the next lines use entries[0].
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].starts_with("Progress.json.unreadable-")) << entries[0];
        const fs::path aside = p.data.path() / entries[0];
        // What was set aside is the bad file as written, so nothing in it is lost.
        EXPECT_EQ(readBytes(aside), bad);
        EXPECT_TRUE(log.contains(file.string()));
        EXPECT_TRUE(log.contains(aside.string()));
    }
    // These tests have no fixture, so the store is reset by hand for whichever test runs next.
    resetStore();
}

// A record that parses but names threads or states the story does not have is carried over, not
// set aside: the game loads, every thread stands at a state of its own, and what was read stays.
TEST(progressSavingUnfit, AGameThatDoesNotFitTheStoryLoadsAtStatesTheStoryHas) {
    const std::string bom(platform::text::Bom);
    const Replacement cases[] = {
        {"a thread the story does not have", [&](const std::string&, const std::string&) {
             // Built from an empty record and not from the saved one, so it has no messages. The
             // comparison of allMessage below makes an exception for this case.
             progressSaving other;
             other.contextData.currentStates[7] = 1;
             other.contextData.locks[7] = false;
             return bom + platform::cryptor::encrypt(other.toJson());
         }},
        {"an offered answer to an unknown state",
         altered([](progressSaving& r) { r.globalData.allCurrentChoices[6][0]["Дома"] = 999999; })},
        {"an offered answer of a thread the story lacks",
         altered([](progressSaving& r) { r.globalData.allCurrentChoices[6] = {{7, {{"Да", 1}}}}; })},
        {"a pending answer to an unknown state", altered([](progressSaving& r) { r.globalData.answer[1] = 999999; })},
        {"a pending answer to another thread's state", altered([](progressSaving& r) { r.globalData.answer[1] = 3; })},
        {"a queued choice of an unknown state",
         altered([](progressSaving& r) { (*r.events.Queue()[0].Choices)["Дома"] = 999999; })},
        {"a queued event of a thread the story lacks", altered([](progressSaving& r) { r.events.Queue()[1].Th = 12; })},
        {"an event in flight with an unknown state",
         altered([](progressSaving& r) { (*r.globalData.states[1].Choices)["Дальше"] = 999999; })},
        {"a current state of another thread", altered([](progressSaving& r) { r.contextData.currentStates[1] = 3; })},
        {"a running thread without a current state", altered([](progressSaving& r) {
             // Both lines are needed. Thread 0 was saved locked, and a locked thread may stand
             // without a state, as thread 2 does.
             r.contextData.currentStates[0] = std::nullopt;
             r.contextData.locks[0] = false;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetStore();
        testing::TestPlatform p;
        const fs::path file = p.data.path() / "Progress.json";
        const std::string good = savedSomeWay(p);
        const std::string json = platform::cryptor::decode(platform::text::stripBom(good));
        // The unaltered record. Apart from the first case, the changes leave the messages alone,
        // so the loaded ones have to equal these.
        progressSaving wanted;
        platform::json::fromText(json, wanted, "good");
        writeBytes(file, c.make(good, json));

        resetStore();
        Game fresh(p.services);
        platform::LogCapture log;
        ASSERT_TRUE(progressSaving().load(store, fresh.events, fresh.gc, fresh.typing));
        // A locked thread without a current state is a valid position and is passed over. The
        // others must name a state that the thread itself has; one that exists in another thread
        // does not count.
        for (const auto& th : fresh.gc.Threads())
            if (th.MCurrentState() || !th.MLock()) {
                EXPECT_NE(th.state(th.MCurrentState()), nullptr) << *th.MID();
            }
        // Tells whether a state belongs to the thread at that index. The signs are tested before
        // the casts, which would turn a negative number into a huge positive one. The pointer at
        // the end counts as true when the state was found.
        const auto fits = [&](int32_t th, int32_t state) {
            return th >= 0 && static_cast<size_t>(th) < fresh.gc.Threads().size() && state >= 0 &&
                   fresh.gc.Threads()[static_cast<size_t>(th)].state(static_cast<uint32_t>(state));
        };
        // From here on the loops look at the answers that are left after the load. They accept
        // both a dropped answer and one moved to a known state, but not one that leads nowhere.
        for (const auto& ev : fresh.events.Queue())
            for (const auto& [text, state] : *ev.Choices) EXPECT_TRUE(fits(ev.Th, state)) << text;
        for (const auto& [th, ev] : CsGlobals::states)
            for (const auto& [text, state] : *ev.Choices) EXPECT_TRUE(fits(th, state)) << text;
        for (const auto& [dialog, byThread] : CsGlobals::allCurrentChoices)
            for (const auto& [th, answers] : byThread)
                for (const auto& [text, state] : answers) EXPECT_TRUE(fits(th, state)) << text;
        for (const auto& [th, state] : CsGlobals::answer) EXPECT_TRUE(fits(th, state));
        // The name is compared as a std::string, because two const char pointers would be compared
        // by address.
        EXPECT_EQ(CsGlobals::allMessage, c.name == std::string("a thread the story does not have")
                                             ? decltype(CsGlobals::allMessage){}
                                             : wanted.globalData.allMessage);
        for (const auto& name : folderEntries(p.data.path())) EXPECT_EQ(name.find("unreadable"), std::string::npos) << name;
        EXPECT_TRUE(log.contains("carried over"));
    }
    resetStore();
}

// Opening a named pipe for reading, for example, waits for a writer, so a path that is not a
// regular file cannot simply be read. It has to be renamed out of the way, as an unreadable file
// is, so that the name is free for the next save.
TEST(progressSavingUnreadable, ASpecialFileIsSetAsideWithoutWaitingAndTheNextSaveWritesAFile) {
    for (const auto& kind : testing::specialFiles()) {
        SCOPED_TRACE(kind.name);
        resetStore();
        testing::TestPlatform p;
        const fs::path file = p.data.path() / "Progress.json";
        kind.make(file);

        Game fresh(p.services);
        const auto before = positions(fresh.gc);
        platform::LogCapture log;
        EXPECT_FALSE(progressSaving().load(store, fresh.events, fresh.gc, fresh.typing));
        EXPECT_EQ(positions(fresh.gc), before);
        EXPECT_TRUE(fresh.events.isEmpty());
        EXPECT_TRUE(CsGlobals::allMessage.empty());

        const auto entries = folderEntries(p.data.path());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].starts_with("Progress.json.unreadable-")) << entries[0];
        EXPECT_TRUE(log.contains(file.string()));
        EXPECT_TRUE(log.contains((p.data.path() / entries[0]).string()));

        // The game that met the special file goes on and saves, which shows that the path can be
        // used again.
        playSomeWay(fresh);
        progressSaving().save(store, fresh.events, fresh.gc, fresh.typing, "Progress", Schedule);
        // symlink_status does not follow a link, so a link that points to a regular file would
        // fail here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    }
    resetStore();
}

TEST_F(ProgressFile, AThreadMarkedInDeliveryWithNothingInFlightIsReleased) {
    {
        Game g(p.services);
        playSomeWay(g);
        // Replaces the {1} set by playSomeWay. Thread 1 has its event in states, thread 2 has
        // none, so the load keeps 1 and drops 2.
        CsGlobals::processedThreads = {2, 1};
        progressSaving().save(store, g.events, g.gc, g.typing, "Progress", Schedule);
    }
    resetStore();
    Game fresh(p.services);
    platform::LogCapture log;
    ASSERT_TRUE(progressSaving().load(store, fresh.events, fresh.gc, fresh.typing));
    EXPECT_EQ(CsGlobals::processedThreads, std::vector<int32_t>{1});
    EXPECT_TRUE(log.contains("marks thread 2 as in delivery without an event in flight"));
    // The repair concerns the mark alone; the two messages of dialog 1 are still loaded.
    EXPECT_EQ(CsGlobals::allMessage[1].size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// A save killed at any moment leaves whole files: for each of the progress and the statistics, the
// one before or the one it wrote.

constexpr size_t KillLines = 40;

// Both numbers are in the text, so a line from another save or in the wrong place differs:
// killLine(7, 0) begins with "Сохранение 7, строка 0".
std::string killLine(size_t save, size_t line) {
    return "Сохранение " + std::to_string(save) + ", строка " + std::to_string(line) + " — файл должен быть целым";
}

// The save counter stands in every line and in two more members; they agree when the file is one
// whole save.
size_t countOfLoadedSave(const TypingInfo& typing) {
    // Gives 0 when dialog 1 has no messages. Otherwise the count is taken from unreadMessage and
    // compared with the typing state and the forty lines; a missing typing state is read as "0",
    // which does not match a save, as they are numbered from 1.
    const auto& lines = CsGlobals::allMessage[1];
    if (lines.empty()) return 0;
    const auto count = static_cast<size_t>(CsGlobals::unreadMessage[1]);
    EXPECT_EQ(lines.size(), KillLines);
    EXPECT_EQ(CsGlobals::allTime[1].size(), KillLines);
    EXPECT_EQ(typing.typingState.count(1) ? typing.typingState.at(1) : "0", std::to_string(count));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], killLine(count, i)) << i;
    return count;
}

// The statistics counter: the track holds it, over and over.
size_t countOfLoadedStatistics(const statistic::statistic& st) {
    // Gives 0 for an empty track. A track made of two different saves would hold two different
    // numbers and fail the comparison with its first entry.
    const auto& track = st.Track();
    if (track.empty()) return 0;
    EXPECT_EQ(track.size(), KillLines);
    for (const int32_t id : track) EXPECT_EQ(id, track.front());
    return static_cast<size_t>(track.front());
}

// Saves the progress and the statistics in turn, each with its counter one up, forever, reporting
// every finished save through `done` ('p' or 's'). The file that has fewer saves goes first, so that
// on a slow machine, where most kills come during the first save, both still get saved.
[[noreturn]] void saveForever(Game& g, size_t progressCount, size_t statisticsCount, int done) {
    // Applies to the first round alone; after that the two take turns. With 5 progress saves and 4
    // statistics saves in the files, the statistics go first.
    bool skipProgress = statisticsCount < progressCount;
    Log::setSink([](platform::LogLevel, std::string_view) {});
    try {
        progressSaving saver;
        const DateTime at = DateTime::fromUnixSeconds(1710493200);
        const auto report = [done](char what) {
            // Tries again when a signal interrupts the write. The letter is sent after the save
            // has returned, so a letter received means a finished save, while a kill between the
            // two leaves a save that was not reported.
            while (::write(done, &what, 1) < 0 && errno == EINTR) {
            }
        };
        for (;;) {
            if (!skipProgress) {
                // The counter goes up first and is then written into the lines, the unread count
                // and the typing state, the places countOfLoadedSave compares.
                ++progressCount;
                auto& lines = CsGlobals::allMessage[1];
                lines.clear();
                for (size_t i = 0; i < KillLines; ++i) lines.push_back(killLine(progressCount, i));
                CsGlobals::allTime[1] = std::vector<DateTime>(KillLines, at);
                CsGlobals::unreadMessage[1] = static_cast<int32_t>(progressCount);
                g.typing.typingState[1] = std::to_string(progressCount);
                saver.save(store, g.events, g.gc, g.typing, "Progress", Schedule);
                report('p');
            }
            skipProgress = false;

            ++statisticsCount;
            g.gc.Stat().Track(std::vector<int32_t>(KillLines, static_cast<int32_t>(statisticsCount)));
            g.gc.Stat().saveStatistic();
            report('s');
        }
    } catch (...) {
        ::_exit(3);
    }
}

TEST(progressSavingKill, AKilledSaveLeavesThePreviousOrTheNewFiles) {
    constexpr int Kills = 1000;
    resetStore();
    testing::TestPlatform p;
    const fs::path folder = p.data.path();
    Game g(p.services);
    // A fixed seed gives the same sequence of pauses in each run with the same library; where in a
    // save the kill falls still depends on the machine.
    std::mt19937 random(20240315);
    std::uniform_int_distribution<int> pauseMicroseconds(0, 3000);
    // The value returned here is handed back to setSink after the loop.
    const auto quiet = Log::setSink([](platform::LogLevel, std::string_view) {});

    // The counts found in the files at the last check. The next child starts from them, so the
    // numbers go on rising over all the kills.
    size_t progressInFile = 0, statisticsInFile = 0;
    int killedWhileWriting = 0;
    // Stops after the first round with a failed EXPECT, as later rounds would build on files
    // already known to be wrong.
    for (int kill = 0; kill < Kills && !::testing::Test::HasFailure(); ++kill) {
        const auto child = testing::runAndKill([&](int fd) { saveForever(g, progressInFile, statisticsInFile, fd); },
                                               std::chrono::microseconds(pauseMicroseconds(random)));
        ASSERT_TRUE(child.killed()) << "the saving process failed by itself";
        size_t progressSaves = 0, statisticsSaves = 0;
        for (const char c : child.written) (c == 'p' ? progressSaves : statisticsSaves)++;

        // Has to be listed before the loads, which clear temporaries away. The result is recorded
        // but not asserted, because it depends on timing.
        const auto entries = folderEntries(folder);
        if (std::any_of(entries.begin(), entries.end(),
                        [](const std::string& e) { return e != "Progress.json" && e != "statistic.json"; }))
            ++killedWhileWriting;
        // The parent still holds what it loaded in the previous round. The store is reset and the
        // track emptied below so that the counts come from the files.
        resetStore();
        const bool loaded = progressSaving().load(store, g.events, g.gc, g.typing);
        g.gc.Stat().Track({});
        g.gc.Stat().loadStatistic();
        // After both loads just the two real files may be left: no temporary, and no file set
        // aside as unreadable.
        for (const auto& e : folderEntries(folder))
            ASSERT_TRUE(e == "Progress.json" || e == "statistic.json") << e << " after kill " << kill;
        // Before the first finished save there may be no file at all, and a load that returns
        // false is then correct.
        if (progressInFile + progressSaves > 0) {
            ASSERT_TRUE(loaded) << "after kill " << kill;
        }
        const size_t progressNow = loaded ? countOfLoadedSave(g.typing) : 0;
        const size_t statisticsNow = countOfLoadedStatistics(g.gc.Stat());
        // The saves that reported back are in; the one under way when the kill came may be too.
        EXPECT_TRUE(progressNow == progressInFile + progressSaves || progressNow == progressInFile + progressSaves + 1)
            << "after kill " << kill << ": " << progressInFile << " + " << progressSaves << " saves, file has " << progressNow;
        // If the file held 12 and the child reported 3, then 15 and 16 are accepted. With 14 a
        // finished save would be lost, and 17 would need two unreported ones. The progress count
        // above follows the same rule.
        EXPECT_TRUE(statisticsNow == statisticsInFile + statisticsSaves ||
                    statisticsNow == statisticsInFile + statisticsSaves + 1)
            << "after kill " << kill << ": " << statisticsInFile << " + " << statisticsSaves << " saves, file has "
            << statisticsNow;
        // Taken from the files and not from the sum, since an unreported save may have got in.
        progressInFile = progressNow;
        statisticsInFile = statisticsNow;
    }
    Log::setSink(quiet);
    // Guards against a run in which the kills came too early for a save to finish, where the loop
    // would have proved nothing.
    EXPECT_GT(progressInFile, 0u);
    EXPECT_GT(statisticsInFile, 0u);
    ::testing::Test::RecordProperty("progressSaves", static_cast<int>(progressInFile));
    ::testing::Test::RecordProperty("statisticsSaves", static_cast<int>(statisticsInFile));
    ::testing::Test::RecordProperty("killedWhileWriting", killedWhileWriting);
    resetStore();
}

// ---------------------------------------------------------------------------------------------
// Navigation killed at any moment: the statistics file is whole and holds every state reached by
// the passes that finished.

constexpr int KillStoryStates = 400;  // one thread; every tenth state asks for an answer
// The states are numbered without gaps, 1000 to 1399.
constexpr int32_t KillStoryFirst = 1000;

// Unlike writeBytes, this creates the folders above the file first, as the story is spread over
// subfolders.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A story whose passes each reach ten new states and stop at an answer.
void writeKillStory(const fs::path& root) {
    writeFile(root / "gc_Russian.json", R"({"Lang": "Russian", "PlayerName": "", "ActiveThreads": [], "NPCs": [{"mName": "Аня", "mId": 1}]})");
    writeFile(root / "achievements" / "achievements_Russian.json",
              R"({"achievements": {"1005": {"title": "Начало", "description": "Пять шагов", "IDPrevious": 1003}}})");
    std::ostringstream s;
    s << R"({"MID": 0, "MCurrentState": )" << KillStoryFirst << R"(, "StartState": [0], "MIDToIState": {)";
    // States 1009, 1019 and so on up to 1389 are choices, the rest dialogue. The last one, 1399,
    // would be a choice by its number but is made a dialogue with no next state and MEndThread
    // set, so that the story ends. That makes forty passes of ten states: 1000 to 1009, then 1010
    // to 1019 after the first answer.
    for (int i = 0; i < KillStoryStates; ++i) {
        const int32_t id = KillStoryFirst + i;
        const bool last = i == KillStoryStates - 1;
        s << (i ? ", " : "") << '"' << id << R"(": {"$type": "core.)" << (i % 10 == 9 && !last ? "stateChoice" : "stateDialogue")
          << R"(, parlevo", "origin": 1, "MID": )" << id << R"(, "MNextStates": [)" << (last ? "" : std::to_string(id + 1))
          << R"(], "MEndThread": )" << (last ? "true" : "false");
        if (i % 10 == 9 && !last)
            s << R"(, "MChoices": [{"MID": 0, "MText": "Дальше"}], "MTitle": "Что дальше?"})";
        else
            s << R"(, "MPhrases": [{"MPhraseOrigin": 0, "MPhrase": "Шаг )" << i << R"("}]})";
    }
    s << "}}";
    writeFile(root / "story" / "00_thread.json", s.str());
}

// Plays the story pass by pass: the first pass, then one answer per pass. After each pass it
// reports, in one write, the states that pass added to the track. At the end it waits to be killed.
[[noreturn]] void navigateForever(core::gameContext& gc, int done) {
    Log::setSink([](platform::LogLevel, std::string_view) {});
    try {
        core::eventQueue events;
        // Sends the number of new states followed by their ids. For the first pass that is 10,
        // 1000, ..., 1009, eleven words or 44 bytes.
        const auto report = [&](size_t before) {
            const auto& track = gc.Stat().Track();
            std::vector<int32_t> message{static_cast<int32_t>(track.size() - before)};
            message.insert(message.end(), track.begin() + static_cast<std::ptrdiff_t>(before), track.end());
            const size_t bytes = message.size() * sizeof(int32_t);
            // A write to a pipe of up to PIPE_BUF bytes is not split, so a kill leaves the whole
            // report or none of it.
            if (bytes > PIPE_BUF) ::_exit(4);  // the report would not be one atomic write
            while (::write(done, message.data(), bytes) < 0 && errno == EINTR) {
            }
        };
        // The track already holds the states of earlier children, so the new ones are counted from
        // its present end.
        size_t before = gc.Stat().Track().size();
        gc.startGame(events);
        report(before);
        for (;;) {
            const core::thread& th = gc.Threads().front();
            // A finished pass leaves the thread locked at a state, either at a choice or at the
            // end. Anything else ends the child with a code of its own and fails the test.
            if (!th.MLock() || !th.MCurrentState()) ::_exit(5);
            const core::AState* at = th.state(th.MCurrentState());
            if (at->isEndThread()) break;
            before = gc.Stat().Track().size();
            // Answers with the one next state of the choice, so at 1009 the game goes on to 1010.
            gc.continueGame(static_cast<int32_t>(*at->getNextStates().front()), 0, events);
            report(before);
        }
        // pause returns after a handled signal, hence the loop. The child must not exit at the end
        // of the story, because the test accepts a killed child only.
        for (;;) ::pause();
    } catch (...) {
        ::_exit(3);
    }
}

TEST(progressSavingKill, AKilledNavigationKeepsEveryStateOfTheFinishedPasses) {
    constexpr int Kills = 150;
    resetStore();
    testing::TempDir assets;
    writeKillStory(assets.path());
    testing::TestPlatform p(assets.path());
    const fs::path folder = p.data.path();
    const fs::path file = statistic::statistic::filePath();
    scene::Canvas canvas(p.services);
    core::gameContext gc(canvas);
    // The parent loads the story but does not start the game, so each child plays it from state
    // 1000, with its new states added to the track it was given.
    gc.Load();
    gc.init();
    std::mt19937 random(20240316);
    std::uniform_int_distribution<int> pauseMicroseconds(0, 20000);
    // A pass saves with a flush, which a busy disk can hold for longer than the short pauses: every
    // tenth child runs for up to a tenth of a second, so finished passes are reported on a slow disk too.
    std::uniform_int_distribution<int> longPauseMicroseconds(20000, 100000);
    const auto quiet = Log::setSink([](platform::LogLevel, std::string_view) {});

    std::vector<int32_t> inFile;  // the track the last check found in the file
    size_t passesReported = 0, grown = 0;
    for (int kill = 0; kill < Kills && !::testing::Test::HasFailure(); ++kill) {
        // Every tenth child, numbers 9, 19 and so on to 149, gets the long pause; that is 15 of
        // the 150.
        const auto child = testing::runAndKill([&](int fd) { navigateForever(gc, fd); },
                                               std::chrono::microseconds(kill % 10 == 9 ? longPauseMicroseconds(random)
                                                                                         : pauseMicroseconds(random)));
        ASSERT_TRUE(child.killed()) << "the navigating process failed by itself";
        const std::string& bytes = child.written;
        // The reports consist of whole 32-bit words, so a remainder would mean that one had been
        // cut.
        ASSERT_EQ(bytes.size() % sizeof(int32_t), 0u);
        std::vector<int32_t> words(bytes.size() / sizeof(int32_t));
        // Copied rather than cast, as the string's buffer holds chars and not integers. The copy
        // is skipped for an empty report, where the vector's pointer may be null.
        if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());

        // The child began with the track the parent holds, the file's; every finished pass added its states.
        std::vector<int32_t> expected = inFile;
        // Steps from report to report. With 22 words, two passes of ten, at goes 0, 11, 22, and
        // passesReported rises by two. The check inside keeps a wrong count from reading past the
        // end.
        for (size_t at = 0; at < words.size(); ++passesReported) {
            const auto count = static_cast<size_t>(words[at]);
            ASSERT_LE(at + 1 + count, words.size()) << "a report was cut";
            expected.insert(expected.end(), words.begin() + static_cast<std::ptrdiff_t>(at + 1),
                            words.begin() + static_cast<std::ptrdiff_t>(at + 1 + count));
            at += 1 + count;
        }

        // Emptied first, so that the track compared below is the one in the file and not the one
        // left in memory.
        gc.Stat().Track({});
        platform::LogCapture log;
        gc.Stat().loadStatistic();
        EXPECT_FALSE(log.contains("cannot be read")) << "after kill " << kill;
        for (const auto& e : folderEntries(folder))
            EXPECT_FALSE(e.find("unreadable") != std::string::npos) << e << " after kill " << kill;
        // No file is acceptable as long as no pass has been reported.
        if (!expected.empty()) {
            ASSERT_TRUE(fs::exists(file)) << "after kill " << kill;
        }
        const auto& track = gc.Stat().Track();
        // Every state of the finished passes, in order; beyond them at most the pass under way.
        ASSERT_GE(track.size(), expected.size()) << "after kill " << kill;
        // The size check before this one stops the test when the track is shorter, so std::equal
        // does not read past its end.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), track.begin())) << "after kill " << kill;
        // Ten is the length of a pass in this story. If writeKillStory changes it, this bound has
        // to change too.
        EXPECT_LE(track.size(), expected.size() + 10) << "after kill " << kill;
        if (track.size() > inFile.size()) ++grown;
        // The parent's track now equals the file, and the next child starts out with it, so inFile
        // is the right beginning for the next expected list.
        inFile = track;
    }
    Log::setSink(quiet);
    // At least one pass must have been reported and the file must have grown once, or the
    // comparisons were made on empty lists.
    EXPECT_GT(passesReported, 0u);
    EXPECT_GT(grown, 0u);
    ::testing::Test::RecordProperty("passesReported", static_cast<int>(passesReported));
    ::testing::Test::RecordProperty("statesInFile", static_cast<int>(inFile.size()));
    resetStore();
}

}  // namespace
}  // namespace parlevo::persistence
