// The makers' page: the figures it counts from the sessions' latest tracks, the charts it draws from
// them, hostile texts shown as text, empty data shown as such, and the page as a browser renders it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AdminPage.h"
#include "HttpServer.h"
#include "Query.h"
#include "ServerTestSupport.h"
#include "Service.h"
#include "platform/Text.h"
#include "support/TestPlatform.h"

namespace parlevo::server {
namespace {
namespace fs = std::filesystem;
using parlevo::testing::TempDir;

// A store that holds a fixed list of latest states and a fixed report.
class FixedStore final : public Store {
public:
    // Sessions and report are handed over separately and never compared, so a test must keep them
    // in step itself; knownStore() gives a count of 5 with five tracks.
    FixedStore(std::vector<SessionState> sessions, Report report)
        : sessions_(std::move(sessions)), report_(std::move(report)) {}
    // Writing throws instead of being ignored, so a page computation that tried to change the
    // store would fail its test.
    void addUploads(std::span<const Upload>, const LogMark*) override { throw std::logic_error("read-only store"); }
    int64_t loggedThrough(const std::string&) override { return 0; }
    void addError(const ErrorReport&) override { throw std::logic_error("read-only store"); }
    void addKnownAchievements(std::span<const int32_t>) override { throw std::logic_error("read-only store"); }
    std::vector<AchievementCount> achievementCounts() override { return report_.achievements; }
    int64_t uploadCount() override { return report_.uploads; }
    Report report() override { return report_; }
    void forEachLatest(const std::function<void(const SessionState&)>& visit) override {
        // Counted once per call, not per session, so a test can tell how often the whole store was
        // walked.
        ++walks;
        for (const auto& s : sessions_) visit(s);
    }
    int walks = 0;

private:
    std::vector<SessionState> sessions_;
    Report report_;
};

// Hides parlevo::servertest::session(int) throughout this namespace, even where a function has a
// using directive for servertest; the last test therefore spells that one out in full.
SessionState session(const char* name, std::vector<int32_t> track) {
    SessionState s;
    s.session = name;
    s.track = std::move(track);
    return s;
}

// Two threads; the second one ends the game at 21 or 22. Names and notes carry markup on purpose.
StoryInfo knownStory() {
    StoryInfo story;
    // Achievement 60, which knownStore() reports, is left out here on purpose of the fallback
    // title: the charts expect "Достижение 60" for it. The title of 50 carries both quotes and a
    // tag, so it tests escaping in attributes as well as in text.
    story.achievements = {{37, "На связи", "Включить уведомления", 7}, {50, "Сказать \"да\" <b>", "Согласиться", 20}};
    story.threads = {{0, "Лиза Сомова (00_main)", "story/00_main.json"}, {1, "Нулевой узел <группа>", "story/01.json"}};
    // Files a state under its id with the thread it belongs to; the two flags say whether reaching
    // it ends the thread and whether it ends the game.
    const auto add = [&](int32_t id, int64_t thread, const char* note, bool endThread, bool endGame) {
        story.states[id] = {thread, note, "[D-" + std::to_string(id) + "]: ...", endThread, endGame};
    };
    add(10, 0, "start", false, false);
    add(11, 0, "ask", false, false);
    // Ends its thread but not the game, so session B, which stops here, must still count as being
    // without an ending.
    add(12, 0, "bye", true, false);
    add(20, 1, "group_start", false, false);
    add(21, 1, "ending_good", true, true);
    add(22, 1, "ending_bad & sad", true, true);
    return story;
}

// Holds the characters <, >, " and &, so a page that forgets to escape one of them differs from
// the expected text.
const char* const HostileError = "<script>alert(\"x\")</script>&";

FixedStore knownStore() {
    Report r;
    // Matches the number of tracks below; the ending shares are taken over the sessions walked,
    // the total shown on the page over this figure.
    r.sessions = 5;
    r.uploads = 12;
    r.errors = 4;
    r.playersPerDay = {{"2024-03-01", 4}, {"2024-03-02", 10}, {"2024-03-03", 1}};
    // The figures are id, reached and at the fork: 1 of 8 gives 12.5%, 2 of 3 gives 66.7%. The 0
    // of 0 of achievement 60 must come out as 0.0 and not as a division by zero.
    r.achievements = {{37, 1, 8}, {50, 2, 3}, {60, 0, 0}};
    // The byte \xff can never occur in UTF-8, so the second text checks that the page replaces
    // what it cannot encode.
    r.errorGroups = {{HostileError, 3}, {"StackTrace: boom\nat line \xff 2", 1}};
    // The tracks mix threads. A stops at 11 in thread 0 and at 21 in thread 1; C stops at 10, at
    // 20 and at 999, which the story does not know; D has no stop at all; E passes 22 before it
    // ends at 21.
    return FixedStore({session("A", {10, 20, 11, 21}), session("B", {10, 11, 12}), session("C", {10, 20, 999}),
                       session("D", {}), session("E", {20, 22, 10, 21})},
                      r);
}

constexpr int64_t Now = 1700000000;  // 2023-11-14 22:13:20 UTC

TEST(PageFigures, CountTheLastStatePerThreadAndTheEndingsOfEachSession) {
    FixedStore store = knownStore();
    const PageFigures f = collectFigures(store, knownStory(), Now);
    // The stops and endings must come out of a single pass over the sessions.
    EXPECT_EQ(store.walks, 1);
    EXPECT_EQ(f.computedAt, "2023-11-14T22:13:20Z");
    EXPECT_EQ(f.report.sessions, 5);
    EXPECT_EQ(f.walked, 5);

    // Each row is thread, state, sessions. State 10 has 2 because C and E both stop there in
    // thread 0. Threads ascend, with unknown states under thread -1 at the end; within a thread
    // the larger count comes first, which puts 21 before 20.
    const std::vector<std::tuple<int64_t, int32_t, int64_t>> expected = {
        {0, 10, 2}, {0, 11, 1}, {0, 12, 1}, {1, 21, 2}, {1, 20, 1}, {-1, 999, 1}};
    std::vector<std::tuple<int64_t, int32_t, int64_t>> stops;
    for (const auto& s : f.stops) stops.emplace_back(s.thread, s.state, s.sessions);
    EXPECT_EQ(stops, expected);

    // E went through both endings; B, C and D reached none.
    EXPECT_EQ(f.endings, (std::vector<std::pair<int32_t, int64_t>>{{21, 2}, {22, 1}}));
    // Together with the endings this exceeds the five sessions, 2 + 1 + 3 = 6, because E is
    // counted under both 21 and 22. Endings are counted by visit, not by last state.
    EXPECT_EQ(f.withoutEnding, 3);

    // Achievement 37 comes from the store, 50 only from the story, 60 only from the store.
    ASSERT_EQ(f.report.achievements.size(), 3u);
    EXPECT_EQ(f.report.achievements[0], (AchievementCount{37, 1, 8}));
    EXPECT_EQ(f.report.achievements[1], (AchievementCount{50, 2, 3}));
    EXPECT_EQ(f.report.achievements[2], (AchievementCount{60, 0, 0}));
    // An achievement that the store has no figures for joins the list with zeros. It lands between
    // 50 and 60, so the merged list is ordered by id and not simply appended to.
    StoryInfo more = knownStory();
    more.achievements.push_back({55, "Новое", "", -1});
    const PageFigures g = collectFigures(store, more, Now);
    ASSERT_EQ(g.report.achievements.size(), 4u);
    EXPECT_EQ(g.report.achievements[2], (AchievementCount{55, 0, 0}));
}

TEST(PageFigures, WithoutTheStoryEveryStopIsTheLastStateOfTheTrack) {
    FixedStore store = knownStore();
    const PageFigures f = collectFigures(store, StoryInfo{}, Now);
    std::vector<std::tuple<int64_t, int32_t, int64_t>> stops;
    for (const auto& s : f.stops) stops.emplace_back(s.thread, s.state, s.sessions);
    // With no states to look up, a track has one stop, its last entry, under thread -1: A and E
    // give 21, B gives 12, C gives 999, and the empty track of D gives nothing.
    EXPECT_EQ(stops, (std::vector<std::tuple<int64_t, int32_t, int64_t>>{{-1, 21, 2}, {-1, 12, 1}, {-1, 999, 1}}));
    EXPECT_TRUE(f.endings.empty());
}

// A chart mark as the page (or the browser's DOM) carries it.
struct Mark {
    // The value stays text so that the printed digits can be compared exactly, such as "0.0" or
    // "66.7"; expectKnownCharts() turns it into a number for the length.
    std::string chart, label, value;
    double x = 0, y = 0, width = 0, height = 0;
};

std::string unescape(std::string s) {
    // The ampersand has to come last: "&amp;lt;" stands for the text "&lt;", and decoding &amp;
    // first would turn it on into "<". Searching again from at + 1 likewise keeps a freshly
    // written "&" from being decoded twice.
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::strlen(from), to);
    return s;
}

std::vector<Mark> bars(const std::string& html) {
    // The match ends at the first ">", so one inside an attribute value has to be written as &gt;
    // for the tag to be read whole.
    static const std::regex rect(R"re(<rect\b[^>]*>)re");
    // The hyphen in the name is needed for data-chart, data-label and data-value; values are
    // recognised in double quotes only.
    static const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
    std::vector<Mark> marks;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), rect); it != std::sregex_iterator(); ++it) {
        const std::string tag = it->str();
        std::map<std::string, std::string> a;
        for (auto at = std::sregex_iterator(tag.begin(), tag.end(), attribute); at != std::sregex_iterator(); ++at)
            a[(*at)[1]] = unescape((*at)[2]);
        // A rectangle without a class reads as an empty string here and is skipped, as is one with
        // a different class.
        if (a["class"] != "bar") continue;
        // A bar with a missing or non-numeric coordinate makes std::stod throw, so broken geometry
        // fails the test instead of passing as 0. The marks keep the order in which the page draws
        // them.
        marks.push_back({a["data-chart"], a["data-label"], a["data-value"], std::stod(a["x"]), std::stod(a["y"]),
                         std::stod(a["width"]), std::stod(a["height"])});
    }
    return marks;
}

std::map<std::string, std::vector<Mark>> byChart(const std::vector<Mark>& marks) {
    std::map<std::string, std::vector<Mark>> charts;
    // Appending keeps the drawing order within a chart, which the checks rely on when they compare
    // by index.
    for (const auto& m : marks) charts[m.chart].push_back(m);
    return charts;
}

// The charts of the known data set: every figure, and lengths in proportion to the values.
void expectKnownCharts(const std::string& html) {
    // Not const, because looking up a chart that was not drawn adds an empty list; the size check
    // then reports 0 marks.
    auto charts = byChart(bars(html));
    const auto check = [&](const std::string& chart, const std::vector<std::pair<std::string, std::string>>& expected,
                           bool vertical, double sizePerUnit) {
        SCOPED_TRACE(chart);
        const auto& marks = charts[chart];
        // Must be fatal, as the loop indexes both lists. It leaves just this lambda, so the
        // remaining charts are still checked.
        ASSERT_EQ(marks.size(), expected.size());
        for (size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].label, expected[i].first);
            EXPECT_EQ(marks[i].value, expected[i].second);
            const double size = vertical ? marks[i].height : marks[i].width;
            // The tolerance covers the rounding of the printed value: 66.7 times 5 is 333.5, while
            // a bar drawn from the exact two thirds is 333.33 long.
            EXPECT_NEAR(size, std::stod(marks[i].value) * sizePerUnit, 0.3) << marks[i].label;
        }
    };
    // The busiest day is the full height of 220.
    check("players-per-day", {{"2024-03-01", "4"}, {"2024-03-02", "10"}, {"2024-03-03", "1"}}, true, 22.0);
    const auto& days = charts["players-per-day"];
    // A fatal failure inside check() does not end this function, so the size is checked again
    // before the days are indexed.
    ASSERT_EQ(days.size(), 3u);
    EXPECT_LT(days[0].x, days[1].x);
    EXPECT_NEAR(days[0].y + days[0].height, days[1].y + days[1].height, 0.01);  // one base line
    // A full bar of 500 is 100%.
    check("achievements", {{"На связи", "12.5"}, {"Сказать \"да\" <b>", "66.7"}, {"Достижение 60", "0.0"}}, false, 5.0);
    // Out of the five sessions walked, each one 100 long.
    check("endings", {{"ending_good (21)", "2"}, {"ending_bad & sad (22)", "1"}, {"Без концовки (ещё в игре)", "3"}},
          false, 100.0);
    // Per thread, the share of its sessions over a bar of 240.
    check("stops-0", {{"10", "2"}, {"11", "1"}, {"12", "1"}}, false, 60.0);
    // Thread 1 has three sessions, so one of them is 240 / 3 = 80 long; thread 0 has four, hence
    // 60 above.
    check("stops-1", {{"21", "2"}, {"20", "1"}}, false, 80.0);
    // The double hyphen is the prefix "stops-" followed by thread -1. Its single session fills the
    // whole bar.
    check("stops--1", {{"999", "1"}}, false, 240.0);
}

TEST(AdminPage, DrawsTheFiguresOfAKnownDataSet) {
    FixedStore store = knownStore();
    const StoryInfo story = knownStory();
    const std::string page = renderAdminPage(collectFigures(store, story, Now), story);
    expectKnownCharts(page);

    EXPECT_NE(page.find("data-total=\"sessions\"><span class=\"n\">5</span>"), std::string::npos);
    EXPECT_NE(page.find("data-total=\"uploads\"><span class=\"n\">12</span>"), std::string::npos);
    EXPECT_NE(page.find("data-total=\"errors\"><span class=\"n\">4</span>"), std::string::npos);
    EXPECT_NE(page.find("2023-11-14 22:13:20 UTC"), std::string::npos);
    EXPECT_NE(page.find("12.5% (1 из 8)"), std::string::npos);
    // The ending 21 was reached by 2 of the 5 sessions walked.
    EXPECT_NE(page.find("2 · 40.0%"), std::string::npos);
    // Every stop shows the story's note on its state, and the thread is named.
    EXPECT_NE(page.find("<span class=\"slug\">group_start</span>"), std::string::npos);
    EXPECT_NE(page.find("Нить 0: Лиза Сомова (00_main)"), std::string::npos);
    EXPECT_NE(page.find("<tr data-count=\"3\"><td class=\"num\">3</td>"), std::string::npos);
    // The known data fills every section, so no panel for missing data may appear.
    EXPECT_EQ(page.find("data-empty"), std::string::npos);
    EXPECT_EQ(page.find("no-assets"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos) << "no script, and none smuggled in";
}

TEST(AdminPage, DaysWithoutUploadsAreDrawnAsEmptyDays) {
    // Renders a report that has nothing but days and reads back the bars of that chart, so the
    // expected lists show exactly which days the page added.
    const auto days = [](std::vector<std::pair<std::string, int64_t>> perDay) {
        Report r;
        r.playersPerDay = std::move(perDay);
        FixedStore store({}, r);
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& m : bars(renderAdminPage(collectFigures(store, {}, Now), {})))
            if (m.chart == "players-per-day") out.emplace_back(m.label, m.value);
        return out;
    };
    using Days = std::vector<std::pair<std::string, std::string>>;
    // 2024 is a leap year, so the gap between 28 February and 1 March is one day, the 29th.
    EXPECT_EQ(days({{"2024-02-28", 2}, {"2024-03-01", 4}, {"2024-03-02", 1}}),
              (Days{{"2024-02-28", "2"}, {"2024-02-29", "0"}, {"2024-03-01", "4"}, {"2024-03-02", "1"}}));
    // The missing day lies in the next year, so the step has to carry over both month and year.
    EXPECT_EQ(days({{"2023-12-31", 3}, {"2024-01-02", 1}}),
              (Days{{"2023-12-31", "3"}, {"2024-01-01", "0"}, {"2024-01-02", "1"}}));
    // What is not a day is shown as it came.
    EXPECT_EQ(days({{"someday", 3}, {"2024-01-02", 1}}), (Days{{"someday", "3"}, {"2024-01-02", "1"}}));
}

TEST(AdminPage, ShowsHostileTextsAsText) {
    FixedStore store = knownStore();
    const StoryInfo story = knownStory();
    const std::string page = renderAdminPage(collectFigures(store, story, Now), story);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The quotes are escaped in text too, where HTML does not require it; a browser writes them
    // back plain, which is why the DOM check further down expects a different string.
    EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;</pre>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("Сказать &quot;да&quot; &lt;b&gt;"), std::string::npos);
    EXPECT_NE(page.find("Нулевой узел &lt;группа&gt;"), std::string::npos);
    EXPECT_NE(page.find("ending_bad &amp; sad"), std::string::npos);
    // A stray byte in a report does not break the page's encoding.
    EXPECT_TRUE(platform::text::isValidUtf8(page));
    // These three bytes are U+FFFD, the replacement character, standing where the report had \xff.
    EXPECT_NE(page.find("at line \xEF\xBF\xBD 2"), std::string::npos);

    // Control characters cannot hide in an attribute or a text either.
    Report r;
    // The length is given because a plain C string would end at the NUL: a, NUL, b, ESC, [, 3, 1
    // and m make 8 bytes.
    r.errorGroups = {{std::string("a\0b\x1b[31m", 8), 1}};
    FixedStore odd({}, r);
    const std::string other = renderAdminPage(collectFigures(odd, {}, Now), {});
    EXPECT_EQ(other.find('\0'), std::string::npos);
    EXPECT_EQ(other.find('\x1b'), std::string::npos);
}

TEST(AdminPage, LongErrorTextsAndManyGroupsAreCut) {
    Report r;
    r.errors = 0;
    for (int i = 0; i < 130; ++i) {
        r.errorGroups.emplace_back("error " + std::to_string(i), 2);
        // Keeps the total equal to the sum of the groups, 130 times 2 = 260.
        r.errors += 2;
    }
    r.errorGroups[0].first = std::string(5000, 'x');
    FixedStore store({}, r);
    const std::string page = renderAdminPage(collectFigures(store, {}, Now), {});
    // A text of 5000 is cut to 2000 characters and an ellipsis; the next line makes sure that not
    // one more gets through.
    EXPECT_NE(page.find(std::string(2000, 'x') + "…</pre>"), std::string::npos);
    EXPECT_EQ(page.find(std::string(2001, 'x')), std::string::npos);
    // The "<" after the number closes the match, so that a longer number with the same beginning
    // cannot satisfy it.
    EXPECT_NE(page.find("error 99<"), std::string::npos);
    EXPECT_EQ(page.find("error 100<"), std::string::npos);
    // The first page holds 100 of the 130 groups; the other 30, with 2 messages each, make 60.
    EXPECT_NE(page.find("И ещё 30 разных текстов, всего 60 сообщений."), std::string::npos);
}

// The error groups are paged: each page a hundred, with links to the pages beside it that keep the
// token the page was opened with; the groups kept are told apart from all received.
TEST(AdminPage, ErrorGroupsArePagedAndTheKeptOnesTold) {
    Report r;
    for (int i = 0; i < 230; ++i) r.errorGroups.emplace_back("error " + std::to_string(i), 1);
    r.errors = 230;
    r.errorsReceived = 5000;
    FixedStore store({}, r);
    // Starts at group 100, so groups 100 to 199 are shown. The query text ends in "&" because the
    // page appends its own errors= parameter directly to it.
    const std::string page = renderAdminPage(collectFigures(store, {}, Now), {}, PageLinks{100, "token=a%26b&"});
    EXPECT_EQ(page.find("error 99<"), std::string::npos);
    EXPECT_NE(page.find("error 100<"), std::string::npos);
    EXPECT_NE(page.find("error 199<"), std::string::npos);
    EXPECT_EQ(page.find("error 200<"), std::string::npos);
    // The separator becomes &amp; in the attribute, but the %26 inside the token stays as it was
    // given; decoding it would split the token in two.
    EXPECT_NE(page.find("href=\"?token=a%26b&amp;errors=0#errors\""), std::string::npos) << page.substr(page.find("errors="));
    EXPECT_NE(page.find("href=\"?token=a%26b&amp;errors=200#errors\""), std::string::npos);
    // Tells the groups' 230 kept reports from the 5000 received in all.
    EXPECT_NE(page.find("Хранятся последние 230 из 5000"), std::string::npos);
    // Groups 200 to 229 fill the last page just partly, so there must be no link on to 300.
    const std::string last = renderAdminPage(collectFigures(store, {}, Now), {}, PageLinks{200, ""});
    EXPECT_NE(last.find("error 229<"), std::string::npos);
    EXPECT_EQ(last.find("errors=300"), std::string::npos);
}

// The sections of the page, cut at their headings.
std::map<std::string, std::string> sections(const std::string& page) {
    std::map<std::string, std::string> out;
    // [\s\S] is used because "." does not match a line break here. The lazy repeat stops at the
    // first closing tag, so this works as long as sections are not nested.
    static const std::regex section(R"re(<section id="([\w-]+)">([\s\S]*?)</section>)re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), section); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = (*it)[2];
    return out;
}

TEST(AdminPage, EmptyDataShowsPanelsNotBrokenCharts) {
    FixedStore empty({}, Report{});
    {
        SCOPED_TRACE("no story");
        const std::string page = renderAdminPage(collectFigures(empty, {}, Now), {});
        const auto parts = sections(page);
        // Fixes the number of sections, so one that vanished from the page cannot slip past the
        // loop below.
        ASSERT_EQ(parts.size(), 5u);
        for (const auto& [id, html] : parts) {
            EXPECT_NE(html.find("data-empty=\"true\""), std::string::npos) << id;
            EXPECT_EQ(html.find("<svg"), std::string::npos) << id;
        }
        EXPECT_NE(page.find("id=\"no-assets\""), std::string::npos);
        // Without a story these two sections name the option that supplies it, instead of merely
        // saying that there are no data.
        EXPECT_NE(parts.at("endings").find("--assets"), std::string::npos);
        EXPECT_NE(parts.at("stops").find("--assets"), std::string::npos);
        EXPECT_TRUE(bars(page).empty());
    }
    {
        SCOPED_TRACE("story, no players yet");
        const StoryInfo story = knownStory();
        const std::string page = renderAdminPage(collectFigures(empty, story, Now), story);
        const auto parts = sections(page);
        EXPECT_NE(parts.at("players-per-day").find("data-empty"), std::string::npos);
        EXPECT_NE(parts.at("endings").find("data-empty"), std::string::npos);
        EXPECT_NE(parts.at("stops").find("data-empty"), std::string::npos);
        EXPECT_NE(parts.at("errors").find("data-empty"), std::string::npos);
        EXPECT_EQ(page.find("no-assets"), std::string::npos);
        // The story's achievements are listed with nobody at them yet.
        const auto marks = byChart(bars(page));
        // The map is const, so at() would throw for a chart that is missing; checking the count
        // first gives a readable failure.
        ASSERT_EQ(marks.count("achievements"), 1u);
        ASSERT_EQ(marks.at("achievements").size(), 2u);
        for (const auto& m : marks.at("achievements")) {
            EXPECT_EQ(m.value, "0.0");
            // With 0 of 0 sessions the share must be a plain zero; a NaN would fail both this
            // comparison and the one above.
            EXPECT_EQ(m.width, 0.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// In a browser

std::string chromium() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(candidate, X_OK) == 0) return candidate;
    // An empty path tells the browser tests to skip themselves.
    return {};
}

// Where the build keeps what a test leaves for people to look at: build/artefacts.
fs::path artefacts() {
    // Climbs from the running test binary to the first directory with a CMakeCache.txt. If the
    // link cannot be read, or the root is reached without finding one, the temporary directory is
    // used instead.
    std::error_code ec;
    for (fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path(); !ec && dir.has_relative_path();
         dir = dir.parent_path())
        if (fs::exists(dir / "CMakeCache.txt")) return dir / "artefacts";
    return fs::temp_directory_path() / "parlevo-artefacts";
}

std::string readAll(const fs::path& file) {
    // A file that cannot be opened reads as empty, so a missing log does not hide the failure it
    // was to explain.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the browser once, headless, and returns what it printed.
std::string runChromium(const std::string& browser, const fs::path& profile, const std::vector<std::string>& args,
                        const fs::path& log) {
    // The time limit ends a browser that hangs. The single quotes keep the shell from interpreting
    // characters such as the "?" in a URL.
    std::string command = "timeout 120 '" + browser + "' --headless --no-sandbox --disable-gpu --no-first-run "
                          "--disable-dev-shm-usage --hide-scrollbars --user-data-dir='" + profile.string() + "'";
    for (const auto& a : args) command += " '" + a + "'";
    // Messages go to the log, so the output returned holds what the browser printed to standard
    // output, the DOM above all.
    command += " 2>'" + log.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + browser);
    std::string out;
    char buffer[65536];
    // Reads to the end of the output before pclose(); closing the pipe early could cut the browser
    // off while it is still writing.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // This is the raw wait status, not the exit code: a time-out, for which timeout exits with
    // 124, shows up as 124 * 256 = 31744.
    const int status = pclose(pipe);
    if (status != 0)
        ADD_FAILURE() << browser << " ended with status " << status << ":\n" << readAll(log).substr(0, 4000);
    return out;
}

TEST(AdminPageInChromium, RendersTheChartsOfAKnownDataSet) {
    const std::string browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it); the page was not "
                                         "checked in a browser";
    TempDir dir;
    FixedStore store = knownStore();
    const StoryInfo story = knownStory();
    const std::string page = renderAdminPage(collectFigures(store, story, Now), story);
    const fs::path file = dir.path() / "page.html";
    // The temporary stream is closed at the end of this statement, so the whole page is on disk
    // before the browser opens it.
    std::ofstream(file, std::ios::binary) << page;
    const std::string url = "file://" + file.string();

    // The DOM the browser built from the page carries the same marks and geometry.
    const std::string dom = runChromium(browser, dir.path() / "profile", {"--dump-dom", url}, dir.path() / "dom.log");
    ASSERT_NE(dom.find("Статистика игроков Parlevo"), std::string::npos) << dom.substr(0, 2000);
    // The same expectations as for the rendered string, now after the browser has parsed and
    // serialised the page.
    expectKnownCharts(dom);
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_NE(dom.find("&lt;script&gt;alert(\"x\")&lt;/script&gt;&amp;</pre>"), std::string::npos);

    // And a screenshot for people to look at.
    const fs::path shots = artefacts();
    fs::create_directories(shots);
    const fs::path png = shots / "server-page.png";
    // A picture left by an earlier run would otherwise satisfy the check for the file below.
    fs::remove(png);
    runChromium(browser, dir.path() / "profile", {"--screenshot=" + png.string(), "--window-size=1200,2000", url},
                dir.path() / "shot.log");
    ASSERT_TRUE(fs::exists(png)) << readAll(dir.path() / "shot.log").substr(0, 4000);
    const std::string image = readAll(png);
    // The height ends at byte 23, so more than 24 bytes keep the reads below within the file.
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The width and height in the header: the window asked for.
    const auto be32 = [&](size_t at) {
        // The cast to unsigned char prevents sign extension: 1200 is 0x04B0, and 0xB0 as a signed
        // char would widen to 0xFFFFFFB0. PNG stores these numbers with the highest byte first.
        return (static_cast<uint32_t>(static_cast<unsigned char>(image[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(image[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(image[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<unsigned char>(image[at + 3]));
    };
    // The width follows the 8 bytes of signature and the 4 of length and 4 of type that open the
    // first chunk; the height comes 4 bytes later.
    EXPECT_EQ(be32(16), 1200u);
    EXPECT_EQ(be32(20), 2000u);
}

// The page as the server gives it, with its token and its headers, in a browser: the uploads the
// server stored are the figures the browser draws.
TEST(AdminPageInChromium, ThePageTheServerGivesShowsWhatItStored) {
    const std::string browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it); the page was not "
                                         "checked in a browser";
    using namespace parlevo::servertest;
    // Declared first and therefore destroyed last, after the store whose database lies in it.
    TempDir dir;
    auto store = openSqliteStore((dir.path() / "s.db").string());
    ServiceOptions options;
    options.digest = Digest;
    options.adminToken = "page-token";
    // The fixed clock and the time given to the uploads agree, 2024-03-15 09:00 UTC, so the
    // figures do not depend on when the test runs.
    Service service{*store, StoryInfo{}, options, [] { return int64_t{1710493200}; }};
    HttpServer server{service, nullptr};
    // Port 0 lets the system choose a free one. It is bound before the thread starts, so the
    // number is known when the URL is built.
    const int port = server.bind("127.0.0.1", 0);
    // Served from a second thread because runChromium() blocks this one until the browser has
    // finished.
    std::thread serving([&] { server.run(); });

    // Key 3: four sessions at its fork, three of them reached it. Key 8: one at its fork, none reached.
    const std::pair<int, const char*> uploads[] = {
        {1, "3:0:1_8:0:0"}, {2, "3:1:1_8:1:0"}, {3, "3:0:1_8:0:0"}, {4, "3:1:0_8:0:0"}, {5, "3:0:0_8:0:0"}};
    for (const auto& [n, achiv] : uploads) {
        // Goes through the real query text and its parser instead of filling an Upload by hand;
        // std::get throws if either step returned something else, so a refused upload cannot go
        // unnoticed.
        const auto upload = readUpload(std::get<Params>(parseQuery(uploadQuery(parlevo::servertest::session(n), achiv, Digest))), Digest,
                                       1710493200);
        store->addUpload(std::get<Upload>(upload));
    }
    store->addError(ErrorReport{parlevo::servertest::session(1), "StackTrace:  <img src=x onerror=alert(1)>", 1710493200});

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?token=page-token";
    const std::string dom = runChromium(browser, dir.path() / "profile", {"--dump-dom", url}, dir.path() / "dom.log");
    // Stopping and joining come before any fatal check: an ASSERT that returned with the thread
    // still joinable would end the whole test program through std::terminate.
    server.stop();
    serving.join();

    ASSERT_NE(dom.find("Статистика игроков Parlevo"), std::string::npos) << dom.substr(0, 2000);
    auto charts = byChart(bars(dom));
    const auto& shares = charts["achievements"];
    ASSERT_EQ(shares.size(), 2u) << dom.substr(0, 4000);
    // Sessions 1 to 4 were at the fork of key 3 and 1 to 3 reached it, 3 of 4. Sessions 1 and 3
    // carry just the second flag, so having reached it also counts as having been at the fork.
    EXPECT_EQ(shares[0].value, "75.0");
    EXPECT_EQ(shares[1].value, "0.0");
    EXPECT_NEAR(shares[0].width, 75.0 * 5.0, 0.3);
    // The five sessions share one time and so one day, which leaves a single bar.
    ASSERT_EQ(charts["players-per-day"].size(), 1u);
    EXPECT_EQ(charts["players-per-day"][0].value, "5");
    // The browser has built no image element from the error text; the next check finds it again as
    // escaped text.
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_NE(dom.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
}

}  // namespace
}  // namespace parlevo::server
