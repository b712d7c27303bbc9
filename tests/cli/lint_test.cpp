/*
 * Runs the story lint, the graph drawing and the `describe` command over small stories and looks
 * for known text in what they print. One fixture copies the sample story into a temporary
 * directory, where tests change it by exact text edits before linting; its largest test also loads
 * each edited copy, so that lint and loader are held to the same verdict. A second fixture
 * assembles a two-thread story from JSON fragments and writes it out at each lint, to check the
 * timing warnings. An edit shows only in lint calls made after it, so several tests lint before
 * and after one edit to prove which change brings a finding.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Cli.h"
#include "StoryTools.h"
#include "platform/Files.h"
#include "support/TestPlatform.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be read gives an empty string, so a wrong file name shows up in edit() as text
// that was not found.
std::string readText(const fs::path& p) { return parlevo::platform::files::read(p).value_or(std::string()); }

// The fixture story with a few edits, linted.
class Lint : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    // Works on a copy, because the tests overwrite story files and the fixture directory is shared
    // with other tests.
    void SetUp() override { fs::copy(parlevo::testing::fixture("story"), dir.path(), fs::copy_options::recursive); }
    // Replaces only the first occurrence of `from`, compared byte for byte, including line breaks
    // and indentation. Where a short text occurs several times, the caller has to add neighbouring
    // text until the first match is the wanted one.
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = readText(dir.path() / file);
        const size_t at = text.find(from);
        // A failed ASSERT returns from this helper only: the test is marked failed but runs on
        // with the file unchanged, so later failures in the same test may just follow from this
        // one.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        // Binary mode keeps the line breaks as they are, which later multi-line patterns rely on.
        // The temporary stream is closed at the end of the statement, so the next lint reads the
        // complete file.
        std::ofstream(dir.path() / file, std::ios::binary) << text;
    }
    // Gives the exit code and the findings from standard output; what goes to the error stream is
    // dropped.
    std::pair<int, std::string> lint() {
        std::ostringstream out, err;
        const int code = parlevo::cli::lintStory(dir.path(), out, err);
        return {code, out.str()};
    }
};

// Six edits but eight expected findings: the missing picture and the lock record for state 1069
// come from the fixture as it stands. All must appear in a single run, so no finding may stop the
// lint early.
TEST_F(Lint, ReportsEveryFindingAtOnceWithFileThreadAndState) {
    edit("story/00_main.json", "Старое сообщение[-3;10:15]", "Старое сообщение без даты");
    edit("story/02_group.json", "VaruR0e — хай", "Кто-то — хай");
    // The following "MCurrentState" line is part of the pattern so that the match is the thread's
    // own MID and not that of a state or an answer.
    edit("story/01_terminal.json", "\"MID\": 1,\n  \"MCurrentState\"", "\"MID\": 7,\n  \"MCurrentState\"");
    edit("story/00_main.json", "\"origin\": 2,", "\"origin\": 77,");
    edit("achievements/achievements_Russian.json", "\"IDPrevious\": 100", "\"IDPrevious\": 999");
    edit("story/02_group.json", "\"StartState\": [\n    0\n  ]", "\"StartState\": [\n    0,\n    55\n  ]");
    const auto [code, out] = lint();
    EXPECT_EQ(code, 1);
    for (const char* expected : {
             "00_main.json: thread 0: state 45: line 0 of a history state lacks its date annotation",
             "02_group.json: thread 2: state 200: line 1 of the group chat names no participant: \"Кто-то — хай\"",
             "01_terminal.json: thread 7: thread identifier 7 is not its position 1",
             "00_main.json: thread 0: state 45: dialog 77 is not a character",
             "achievements_Russian.json: achievement 101: IDPrevious 999 names no state of the story",
             "00_main.json: thread 0: state 4: the picture \"images\\cat.png\" does not exist",
             "lock record 4: state 1069 is not a state of the story",
             "02_group.json: thread 2: start state 55 is not a state of the story",
         })
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST_F(Lint, UnreachableStatesAndThreadsAreWarnings) {
    // Naming 4 twice keeps two next states for the two answers, so the only thing that changes is
    // that nothing leads to state 3 any more.
    edit("story/00_main.json", "\"MNextStates\": [\n        4,\n        3\n      ]", "\"MNextStates\": [\n        4,\n        4\n      ]");
    const auto [code, out] = lint();
    EXPECT_NE(out.find("warning: " + (dir.path() / "story/00_main.json").string() + ": thread 0: state 3: unreachable state"),
              std::string::npos)
        << out;
    // State 3 started thread 1; nothing else does.
    EXPECT_NE(out.find("thread 1: the thread never starts"), std::string::npos) << out;
    // The finding must not be an error as well. The colon after the 3 keeps longer numbers such as
    // 30 from matching.
    EXPECT_EQ(out.find("error: " + (dir.path() / "story/00_main.json").string() + ": thread 0: state 3:"), std::string::npos);
}

// A thread that waits for its start and begins with a pause waiting for a state would be started by
// that state: the loader refuses it, as it does a pause waiting for a state of its own thread.
TEST_F(Lint, AStartedThreadThatBeginsWithAPauseWaitingForAStateIsRefused) {
    // Makes the thread begin at state 202, the pause that the next edit lets wait for state 3.
    edit("story/02_group.json", "\"MCurrentState\": 200,", "\"MCurrentState\": 202,");
    edit("story/02_group.json", "\"MDelay\": 10,", "\"MDelay\": 10, \"MAfter\": 3,");
    const std::string finding = "the thread begins with a pause waiting for state 3 but has start states";
    // With the start list still holding only 0 the finding must be absent: the pause at the
    // beginning is not enough without a start state.
    EXPECT_EQ(lint().second.find(finding), std::string::npos);
    edit("story/02_group.json", "\"StartState\": [\n    0\n  ]", "\"StartState\": [\n    3\n  ]");
    const auto [code, out] = lint();
    EXPECT_NE(out.find("error: " + (dir.path() / "story/02_group.json").string() + ": thread 2: " + finding), std::string::npos)
        << out;
}

// A pause of the group thread that waits for a state of the main thread: fine while some way reaches
// that state, a warning once none does, since the group thread would stop there.
TEST_F(Lint, APauseWaitingForAStateNoWayReachesIsAWarning) {
    // MCurrentState is left alone here, so the pause in state 202 lies further along the thread
    // instead of at its beginning, and the refusal tested above does not apply.
    edit("story/02_group.json", "\"MDelay\": 10,", "\"MDelay\": 10, \"MAfter\": 3,");
    const std::string warning = "warning: " + (dir.path() / "story/02_group.json").string() +
                                ": thread 2: state 202: waits for state 3, which no way reaches: the thread stops here";
    // State 3 can still be reached at this point. The edit below takes away the way to it, and the
    // same text must then appear.
    EXPECT_EQ(lint().second.find(warning), std::string::npos);
    edit("story/00_main.json", "\"MNextStates\": [\n        4,\n        3\n      ]", "\"MNextStates\": [\n        4,\n        4\n      ]");
    const auto [code, out] = lint();
    EXPECT_NE(out.find(warning), std::string::npos) << out;
}

TEST_F(Lint, AFileThatIsNotJsonIsOneFindingAndTheRestIsStillChecked) {
    // Opening the stream empties the file first, so these few bytes are its whole content.
    std::ofstream(dir.path() / "story/01_terminal.json", std::ios::binary) << "{ not json";
    const auto [code, out] = lint();
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("01_terminal.json: invalid JSON at line 1"), std::string::npos) << out;
    EXPECT_NE(out.find("00_main.json: thread 0: state 4: the picture"), std::string::npos) << out;
}

// The loader and the lint give one verdict: what the lint calls an error in the story files, the
// game refuses to load, naming the file, and the reverse; what the game plays all the same is a
// warning, and the game loads it.
// `count` lines of `bytes` letters each, in place of one line's "MPhrase" member.
std::string manyLines(size_t count, size_t bytes) {
    // Only the member is built, without braces, since it takes the place of a member inside an
    // existing line object.
    const std::string line = "\"MPhrase\": \"" + std::string(bytes, 'a') + "\"";
    std::string out = line;
    // Each round closes the current object and opens the next, and the last one stays open for the
    // brace already in the file. A count of 3 gives the first member plus two rounds; a count of 0
    // would still give one line.
    for (size_t i = 1; i < count; ++i) out += "}, {\"MPhraseOrigin\": 0, " + line;
    return out;
}

TEST_F(Lint, TheLoaderRefusesWhatTheLintCallsAnErrorAndTakesWhatItWarnsAbout) {
    struct Case {
        const char* name;
        const char* file;
        std::string from, to;
        const char* finding;  // in the lint's line and in the loader's message
        // Decides both verdicts: true means a lint warning and a story that loads, false means a
        // lint error and a refusal.
        bool warning = false;
    };
    // The size cases are chosen to pass one limit at a time. Ten lines of 7000 bytes make 70000,
    // over the 65536 for a state, while each stays under 8192; 1025 lines of one letter break only
    // the count. The picture path is 7 bytes of `images\` plus 2000. The 33 MiB of spaces are
    // valid JSON whitespace, so only the file size is at fault. The lone \xD0 begins a two-byte
    // UTF-8 character that never continues.
    const Case cases[] = {
        {"a start state that does not exist", "story/02_group.json", "\"StartState\": [\n    0\n  ]",
         "\"StartState\": [\n    0,\n    55\n  ]", "start state 55 is not a state of the story", true},
        {"a group line naming no participant", "story/02_group.json", "VaruR0e — хай", "Кто-то — хай",
         "of the group chat names no participant", true},
        {"a pause until a time of day that is none", "story/00_main.json", "\"MDelay\": 3600,",
         "\"MDelay\": 3600, \"MUntil\": \"25:00\",", "MUntil \"25:00\" is not a time of day", true},
        {"a pause waiting for a state the story lacks", "story/00_main.json", "\"MDelay\": 3600,",
         "\"MDelay\": 3600, \"MAfter\": 55,", "MAfter 55 is not a state of the story; the thread would stand on this pause for ever"},
        {"a pause waiting for a state of its own thread", "story/00_main.json", "\"MDelay\": 3600,",
         "\"MDelay\": 3600, \"MAfter\": 1,", "MAfter 1 is a state of this thread"},
        {"answers numbered out of place", "story/00_main.json", "\"MID\": 1,\n          \"MText\": \"Да\"",
         "\"MID\": 5,\n          \"MText\": \"Да\"", "answers are numbered by position", true},
        {"a dialog of the largest identifier", "story/00_main.json", "\"origin\": 2,", "\"origin\": 2147483647,",
         "dialog 2147483647 is not a character"},
        {"a dialog of identifier -1", "story/00_main.json", "\"origin\": 2,", "\"origin\": -1,", "dialog -1 is not a character"},
        {"a dialogue state without lines", "story/01_terminal.json",
         "\"MPhrases\": [\n        {\n          \"MPhraseOrigin\": 0,\n          \"MPhrase\": \"Я новенький\"\n        }\n      ]",
         "\"MPhrases\": []", "a dialogue state without lines"},
        {"a history line without its date", "story/00_main.json", "Старое сообщение[-3;10:15]", "Старое сообщение[-3;25:15]",
         "lacks its date annotation: bad time of day"},
        {"an active thread that cannot be one", "gc_Russian.json", "\"ActiveThreads\": [\n    0,", "\"ActiveThreads\": [\n    -3,",
         "member ActiveThreads[0] expected a non-negative whole number in range"},
        {"a story text that is not UTF-8", "story/01_terminal.json", "Я новенький", "Я нов\xD0", "MPhrase is not valid UTF-8"},
        {"200 000 nested brackets", "story/01_terminal.json", "{", std::string(200'000, '['), "nested deeper than 256 levels"},
        {"a line past the longest", "story/01_terminal.json", "Я новенький", std::string(9000, 'a'),
         "line 0 is 9000 bytes long, more than the 8192 allowed"},
        {"an answer past the longest", "story/00_main.json", "\"MText\": \"Нет\"", "\"MText\": \"" + std::string(10'000, 'n') + "\"",
         "answer 0 is 10000 bytes long, more than the 8192 allowed"},
        {"a picture path past the longest", "story/00_main.json", "images\\\\cat.png", "images\\\\" + std::string(2000, 'c'),
         "MPath is 2007 bytes long, more than the 1024 allowed"},
        {"a state past the most text", "story/01_terminal.json", "\"MPhrase\": \"Я новенький\"", manyLines(10, 7000),
         "bytes of text, more than the 65536 allowed"},
        {"a state past the most lines", "story/01_terminal.json", "\"MPhrase\": \"Я новенький\"", manyLines(1025, 1),
         "has 1025 lines or answers, more than the 1024 allowed"},
        {"a story file past the largest", "story/01_terminal.json", "{", "{" + std::string(size_t{33} << 20, ' '),
         "larger than 33554432 bytes"},
    };
    // The unedited story is kept beside the temporary directory, not inside it, because that
    // directory is emptied for every case. It therefore has to be removed by hand at the end.
    const std::string good = dir.path().string() + "-good";
    fs::copy(dir.path(), good, fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old files must go first: fs::copy without an overwrite option fails on files that
        // already exist.
        fs::remove_all(dir.path());
        fs::copy(good, dir.path(), fs::copy_options::recursive);
        edit(c.file, c.from, c.to);
        const auto [code, out] = lint();
        // The fixture's pictures and sounds are missing, so the lint fails for them in every case.
        EXPECT_EQ(code, 1);
        const std::string path = (dir.path() / c.file).string();
        // `found` needs severity, file and finding together on one line. `asError` looks for the
        // finding on error lines of whatever file, so a warning that is also reported as an error
        // elsewhere fails the case.
        bool found = false, asError = false;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            found = found || (line.starts_with((c.warning ? "warning: " : "error: ") + path) &&
                              line.find(c.finding) != std::string::npos);
            asError = asError || (line.starts_with("error: ") && line.find(c.finding) != std::string::npos);
        }
        EXPECT_TRUE(found) << out;
        EXPECT_EQ(asError, !c.warning) << out;

        // Every run gets its own data directory, so no case starts from something an earlier one
        // left behind.
        parlevo::testing::TempDir data;
        std::ostringstream describeOut, describeErr;
        // The same edited story goes to the loader: exit status 0 where the lint only warns, 2
        // where it calls an error.
        EXPECT_EQ(parlevo::cli::run({"describe", "--assets", dir.path().string(), "--data", data.path().string()}, describeOut,
                                    describeErr),
                  c.warning ? 0 : 2)
            << describeErr.str();
        // A story that loads gives no refusal, so there is no message to compare.
        if (c.warning) continue;
        EXPECT_NE(describeErr.str().find(path), std::string::npos) << describeErr.str();
        // Lint and loader are searched for the same text, so rewording a finding in just one of
        // them breaks this test.
        EXPECT_NE(describeErr.str().find(c.finding), std::string::npos) << describeErr.str();
    }
    // And the story as it stands loads, though the lint misses its pictures and sounds.
    fs::remove_all(dir.path());
    fs::copy(good, dir.path(), fs::copy_options::recursive);
    // The kept copy may be deleted only now, after the story has been restored from it for the
    // last load.
    fs::remove_all(good);
    std::ostringstream describeOut, describeErr;
    parlevo::testing::TempDir data;
    EXPECT_EQ(parlevo::cli::run({"describe", "--assets", dir.path().string(), "--data", data.path().string()}, describeOut,
                                describeErr),
              0)
        << describeErr.str();
}

TEST(Graph, DrawsThreadsAnswersLocksAndAchievements) {
    std::ostringstream out, err;
    // Reads the fixture in place, since no edits are made. An ASSERT is used because the checks
    // below mean nothing if drawing failed.
    ASSERT_EQ(parlevo::cli::graphStory(parlevo::testing::fixture("story"), out, err), 0) << err.str();
    const std::string dot = out.str();
    // The fragments cover one thing each: thread clusters, an edge labelled with its answer, a red
    // edge, a dotted edge from a state to the thread it starts, and a long line cut short with
    // dots. The doubled backslash before the n stands for the two characters that Graphviz itself
    // turns into a line break.
    for (const char* expected : {"digraph story {", "subgraph cluster_0 {", "subgraph cluster_2 {",
                                 "s2 -> s3 [label=\"Да\"];", "s7 -> s402 [label=\"В терминал\", color=red, fontcolor=red];",
                                 "s3 -> s100 [style=dotted, color=blue, label=\"starts\"];", "fillcolor=gold",
                                 "s426 [label=\"[D-426]: Терминал выдал докумен...\\ndialog 6\", color=darkgreen"})
        EXPECT_NE(dot.find(expected), std::string::npos) << expected << "\n" << dot;
    EXPECT_EQ(dot.back(), '\n');
}

}  // namespace

namespace {

// A two-thread story written state by state, for the timing warnings.
class LintTiming : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    // One JSON member per state, collected for each thread. lint() does not clear the lists, so a
    // test can lint the same states again with other arguments.
    std::vector<std::string> states[2];

    void SetUp() override {
        // The directories have to exist before lint() writes into them, as an output stream does
        // not create them.
        fs::create_directories(dir.path() / "story");
        fs::create_directories(dir.path() / "achievements");
        fs::copy_file(parlevo::testing::fixture("story") / "gc_Russian.json", dir.path() / "gc_Russian.json");
    }
    // `next` goes into the array unchanged, so it may be one number, several separated by commas,
    // or the word null.
    static std::string common(int id, const std::string& next, bool end = false) {
        return "\"origin\": 2, \"MID\": " + std::to_string(id) + ", \"MDescription\": \"\", \"MNextStates\": [" + next +
               "], \"MEndThread\": " + (end ? "true" : "false") + ", \"MEndGame\": false";
    }
    // Passing "null" as `next` also sets MEndThread, which makes this line the last of its thread.
    void say(int th, int id, const std::string& line, const std::string& next) {
        const bool end = next == "null";
        states[th].push_back("\"" + std::to_string(id) + "\": {\"$type\": \"core.stateDialogue, parlevo\", " +
                             common(id, next, end) + ", \"MPhrases\": [{\"MPhraseOrigin\": 0, \"MPhrase\": \"" + line +
                             "\"}]}");
    }
    // `delay` is in seconds. An empty `until` leaves a plain delay, which says nothing about the
    // time of day at which the thread goes on. MEndThread stays false, so a pause needs a state
    // after it.
    void wait(int th, int id, int delay, const std::string& until, const std::string& next) {
        states[th].push_back("\"" + std::to_string(id) + "\": {\"$type\": \"core.stateWait, parlevo\", " +
                             common(id, next) + ", \"MDelay\": " + std::to_string(delay) +
                             ", \"MTitle\": \"\", \"MUntil\": \"" + until + "\"}");
    }
    // Answers and next states are matched by position: the first answer leads to `a`, the second
    // to `b`.
    void ask(int th, int id, const std::string& title, int a, int b) {
        states[th].push_back("\"" + std::to_string(id) + "\": {\"$type\": \"core.stateChoice, parlevo\", " +
                             common(id, std::to_string(a) + ", " + std::to_string(b)) +
                             ", \"MChoices\": [{\"MID\": 0, \"MText\": \"да\"}, {\"MID\": 1, \"MText\": \"нет\"}], "
                             "\"MTitle\": \"" + title + "\"}");
    }
    // Writes both thread files and the achievements anew, then returns only the timing warnings.
    // `achievements` holds ready JSON members, and `startOfSide` is the list of states that start
    // thread 1.
    std::string lint(const std::string& achievements, const std::string& startOfSide) {
        for (int th = 0; th < 2; ++th) {
            std::string body;
            for (const auto& s : states[th]) body += (body.empty() ? "" : ", ") + s;
            // The threads always begin at states 1 and 100, so each test has to define both.
            const int first = th == 0 ? 1 : 100;
            std::ofstream(dir.path() / "story" / (th == 0 ? "00_main.json" : "01_side.json"), std::ios::binary)
                << "{\"MID\": " << th << ", \"MCurrentState\": " << first << ", \"StartState\": ["
                << (th == 0 ? "0" : startOfSide) << "], \"MIDToIState\": {" << body << "}}";
        }
        std::ofstream(dir.path() / "achievements/achievements_Russian.json", std::ios::binary)
            << "{\"achievements\": {" << achievements << "}}";
        std::ostringstream out, err;
        // The exit code is ignored, because findings unrelated to timing may set it.
        parlevo::cli::lintStory(dir.path(), out, err);
        // only the warnings about timing; the mini story has no pictures
        std::string timing;
        std::istringstream lines(out.str());
        // Each kept line is cut to begin at "thread", which drops the severity and the temporary
        // path, so a test can compare the whole result with fixed text.
        for (std::string line; std::getline(lines, line);)
            if (line.find("time of day") != std::string::npos || line.find("achievement \"") != std::string::npos)
                timing += line.substr(line.find(": thread ") + 2) + "\n";
        return timing;
    }
    // The key is the number of the state that earns the achievement; the title is what the
    // warnings quote, and what the tests search for.
    static std::string achievement(int id, const char* title) {
        return "\"" + std::to_string(id) + "\": {\"title\": \"" + title + "\", \"description\": \"\", \"IDPrevious\": -1}";
    }
};

// The story forks at state 2: one way runs 3, 4, 6 with only a two-hour delay, the other 5, 7, 6
// with a pause until 08:00. They meet at state 6 and both go on through the 22:00 pause to state
// 9.
TEST_F(LintTiming, LinesNamingATimeOfDayNeedAPauseUntilATimeOfDayOnEveryWayToThem) {
    say(0, 1, "Привет. Вчера была вечеринка", "2");  // not a time of day
    ask(0, 2, "Ну?", 3, 5);
    // A delay alone fixes no time of day, since the answer before it can come at whatever hour the
    // player likes.
    wait(0, 3, 7200, "", "4");
    say(0, 4, "Доброе утро!", "6");                  // two hours after an answer: anywhere on the clock
    wait(0, 5, 0, "08:00", "7");
    say(0, 7, "Доброе УТРО!", "6");                  // in place
    say(0, 6, "Созвонимся в 23:52", "8");            // one of the two ways has no such pause
    wait(0, 8, 0, "22:00", "9");
    say(0, 9, "Спокойной ночи", "null");             // both ways pass the 22:00 pause
    say(1, 100, "Утром напишу", "null");             // started from a state in place
    const std::string placedStart = lint("", "9");
    // Comparing the complete text also proves the silence about states 1, 7, 9 and 100, which a
    // search for single findings would not.
    EXPECT_EQ(placedStart,
              "thread 0: state 4: line 0 names a time of day (\"утро\") that no pause until a time of day puts in "
              "place: \"Доброе утро!\"\n"
              "thread 0: state 6: line 0 names a time of day (\"23:52\") that no pause until a time of day puts in "
              "place: \"Созвонимся в 23:52\"\n");
    // started from the first state instead, the side thread's line lands anywhere
    EXPECT_NE(lint("", "1").find("thread 1: state 100: line 0 names a time of day (\"утром\")"), std::string::npos);
}

// Four achievements cover the cases: delivered at once, over a minute later, behind a pause until
// a time of day, and in a thread started by the first state after the answer.
TEST_F(LintTiming, AchievementsDeliveredOverAMinuteAfterTheirAnswerAreReported) {
    ask(0, 1, "Ну?", 2, 3);
    say(0, 2, "Сразу после ответа", "4");            // reached at once: fine
    wait(0, 4, 60, "", "5");
    say(0, 5, "Через минуту с лишним", "null");      // 1 + 1.5 s of typing, then 1 + 60, then 1
    wait(0, 3, 0, "08:00", "6");
    say(0, 6, "Утром", "null");
    // Thread 1 starts from state 2, right after the answer, so its 30 seconds plus a little typing
    // stay under the minute.
    wait(1, 100, 30, "", "101");
    say(1, 101, "Тридцать секунд после начала", "null");
    const std::string out = lint(achievement(2, "Сразу") + ", " + achievement(5, "Поздно") + ", " +
                                     achievement(3, "Пауза") + ", " + achievement(101, "Сбоку"),
                                 "2");
    // The closing quote is part of the search, so the line "Сразу после ответа" cannot be taken
    // for the title.
    EXPECT_EQ(out.find("\"Сразу\""), std::string::npos) << out;
    EXPECT_EQ(out.find("\"Сбоку\""), std::string::npos) << out;
    // The steps noted at state 5 add up to 1 + 1.5 + 1 + 60 + 1 = 64.5 seconds, which the warning
    // gives as whole seconds, 64.
    EXPECT_NE(out.find("thread 0: state 5: the state of achievement \"Поздно\" is delivered 64 s"), std::string::npos)
        << out;
    // A pause until 08:00 has no fixed length, so the warning names the pause instead of a number
    // of seconds.
    EXPECT_NE(out.find("thread 0: state 3: the state of achievement \"Пауза\" is delivered a pause until a time of day"),
              std::string::npos)
        << out;
}

}  // namespace
