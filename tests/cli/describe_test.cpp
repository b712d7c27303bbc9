/*
 * Calls the command-line entry point in process and checks its exit code and the text it writes.
 * The describe and events cases run on the small fixture story through one helper, which supplies
 * the folders and cuts the output into lines; the last test reads the shipped story instead. Many
 * expectations are whole JSON lines compared as text, so key order and number format count as much
 * as the values.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "support/TestPlatform.h"

namespace {

using parlevo::testing::fixture;

struct Result {
    int code;
    std::vector<std::string> lines;
    std::string err;
};

// The folder options go after the caller's arguments, so an empty list still reaches the entry
// point as options without a command. The data folder is new for each call, so no call finds
// another's files.
Result runCli(std::vector<std::string> args) {
    parlevo::testing::TempDir data;
    args.insert(args.end(), {"--assets", fixture("story").string(), "--data", data.path().string()});
    std::ostringstream out, err;
    Result r;
    r.code = parlevo::cli::run(args, out, err);
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    r.err = err.str();
    return r;
}

TEST(cli, DescribeListsEachThreadThenItsStatesInKeyOrder) {
    const Result r = runCli({"describe"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Three thread lines plus ten, three and three states. Thread 0 has index 0 and its states 1
    // to 10, which puts thread 1's own line at index 11.
    ASSERT_EQ(r.lines.size(), 3u + 10u + 3u + 3u);
    EXPECT_EQ(r.lines[0], R"({"thread":0,"lock":false,"current":1,"startState":[0]})");
    EXPECT_EQ(r.lines[2],
              R"({"thread":0,"state":2,"kind":"stateChoice","origin":1,"description":"[C-2]: Ответишь?","wait":0,)"
              R"("image":"","messages":["Ответишь?"],"choices":{"Да":3,"Нет":4},"next":[4,3],"endThread":false,"endGame":false})");
    EXPECT_EQ(r.lines[5],
              R"({"thread":0,"state":5,"kind":"stateFullScreen","origin":-1,"description":"[F-5]:  [FULLSCREEN]","wait":5,)"
              R"("image":"fullscreens\\city.png, fullscreen, zoom","messages":[],"choices":{},"next":[45],"endThread":false,"endGame":false})");
    EXPECT_EQ(r.lines[11], R"({"thread":1,"lock":true,"current":100,"startState":[3]})");
}

TEST(cli, EventsPrintsThePassTheAnswersAndThePositions) {
    // Pins the local zone, so that no expected time depends on the machine's.
    parlevo::testing::ScopedTimeZone tz("Europe/Berlin");
    // Each answer is thread:target state, and they are taken in the order given: the refused 402
    // first, then 3.
    const Result r = runCli({"events", "--now", "2024-03-15T12:00:00+01:00", "--answer", "0:402", "--answer", "0:3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.lines[0],
              R"({"th":0,"origin":1,"publish":"2024-03-15T12:00:01+01:00","timeForAnswer":0,"messages":["Привет!","Как дела?"],)"
              R"("delays":[0.5833333,0.75],"choices":{},"image":"","fast":false,"endGame":false})");
    // The echoed answer serves as the anchor: the next two lines are read relative to it, so the
    // number of lines before it doesn't matter.
    const auto answer = std::find(r.lines.begin(), r.lines.end(), R"({"answer":[0,402]})");
    ASSERT_NE(answer, r.lines.end());
    // 402 needs the terminal's document: refused, and the same question comes again.
    EXPECT_NE(answer[1].find(R"("messages":["У вас нет документа под печать, получите его в Терминале."])"),
              std::string::npos)
        << answer[1];
    EXPECT_NE(answer[2].find(R"("messages":["Ответишь?"])"), std::string::npos) << answer[2];
    // Answer 3 moves thread 0 on to its next question and starts thread 1, which reaches the terminal.
    EXPECT_EQ(r.lines[r.lines.size() - 4], R"({"thread":0,"lock":true,"current":7})");
    // Positions are counted back from the closing locks line. Describe shows this thread at 100
    // before any answer, so 101 proves that it moved.
    EXPECT_EQ(r.lines[r.lines.size() - 3], R"({"thread":1,"lock":true,"current":101})");
    EXPECT_EQ(r.lines.back(), R"({"locks":[false,true,true,true,true,true]})");
}

TEST(cli, BadArgumentsAndBrokenStoriesExitWithTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"fly"}, {"events"}, {"events", "--now", "yesterday"}, {"events", "--now", "2024-01-01T00:00:00Z", "--answer", "x"}}) {
        const Result r = runCli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
    struct Dated {
        std::vector<std::string> args;
        const char* why;
    };
    // Two kinds of refusal: a day missing from the calendar (2023 is no leap year), and a real
    // date whose year falls below 200 or above 9899.
    const Dated dates[] = {
        {{"run", "--start", "2026-02-31T12:00:00+01:00"}, "--start \"2026-02-31T12:00:00+01:00\" is not an ISO 8601 date and time that exists"},
        {{"run", "--start", "9999-12-31T12:00:00Z"}, "lies outside the years 200 to 9899"},
        {{"run", "--start", "0001-01-05T12:00:00Z"}, "lies outside the years 200 to 9899"},
        {{"events", "--now", "2023-02-29T00:00:00Z"}, "--now \"2023-02-29T00:00:00Z\" is not an ISO 8601 date and time that exists"},
        {{"events", "--now", "9950-06-01T00:00:00Z"}, "lies outside the years 200 to 9899"},
    };
    for (const auto& d : dates) {
        const Result r = runCli(d.args);
        // Each row is command, option, date, so index 2 names the failing date.
        EXPECT_EQ(r.code, 2) << d.args[2];
        EXPECT_NE(r.err.find(d.why), std::string::npos) << r.err;
    }
    // Called directly, because the helper would add a second --assets naming the good fixture.
    std::ostringstream out, err;
    EXPECT_EQ(parlevo::cli::run({"describe", "--assets", fixture("nothing-here").string()}, out, err), 2);
    EXPECT_NE(err.str().find("nothing-here"), std::string::npos);
}

}  // namespace

namespace {

TEST(cli, DescribeShowsAPauseUntilATimeOfDay) {
    parlevo::testing::TempDir data;
    std::ostringstream out, err;
    ASSERT_EQ(parlevo::cli::run({"describe", "--assets", (parlevo::testing::sourceDir() / "assets").string(), "--data",
                                 data.path().string()},
                                out, err),
              0)
        << err.str();
    std::istringstream in(out.str());
    size_t until = 0;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(R"(,"until":")");
        if (at == std::string::npos) continue;
        ++until;
        EXPECT_NE(line.find(R"("kind":"stateWait")"), std::string::npos) << line;
        // "until" follows "wait" and holds HH:MM, or the span HH:MM-HH:MM.
        EXPECT_EQ(line.rfind(R"("wait":)", at), line.find(R"("wait":)")) << line;
        // The searched text is 10 characters long, so the hour is at +10, its colon at +12 and the
        // minutes at +13. At +15 comes the closing quote, or the dash of a span, whose second time
        // fills +16 to +20 and moves the quote to +21.
        EXPECT_EQ(line[at + 12], ':') << line;
        const size_t end = line[at + 15] == '-' ? at + 21 : at + 15;
        if (end != at + 15) {
            EXPECT_EQ(line[at + 18], ':') << line;
        }
        EXPECT_EQ(line.substr(end, 10), R"(","image":)") << line;
    }
    // Without this count the test would pass on output with no such pause, since the loop would
    // check nothing.
    EXPECT_GT(until, 0u) << "the bundled story has pauses until a time of day";
}

}  // namespace
