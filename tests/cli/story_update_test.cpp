// Games saved with earlier drafts of the bundled story (release 1, the first draft, kept in
// tests/fixtures/release1; release 2, the second, in tests/fixtures/release2) go on with today's
// story: each loads without being set aside, keeps every message read, and plays on to an ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "Run.h"
#include "StoryTools.h"
#include "driver/CsGlobals.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using parlevo::platform::DateTime;
using parlevo::testing::fixture;
using parlevo::testing::sourceDir;

fs::path bundled() { return sourceDir() / "assets"; }

// An earlier draft's story files, with the media of today's assets beside them.
fs::path earlierDraft(const fs::path& folder, const std::string& name) {
    fs::copy(fixture(name), folder, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(bundled()))
        if (!fs::exists(folder / e.path().filename())) fs::create_symlink(e.path(), folder / e.path().filename());
    return folder;
}

struct Line {
    std::string at, event, text;
    int32_t dialog = 0;
    std::map<int32_t, std::vector<std::string>> allMessage, allTime;
    std::vector<int32_t> processedThreads;
    std::map<int32_t, std::map<int32_t, std::map<std::string, int32_t>>> allCurrentChoices;
    template <class V>
    void fields(V& v) {
        v("at", at);
        v("event", event);
        v("text", text);
        v("dialog", dialog);
        v("allMessage", allMessage);
        v("allTime", allTime);
        v("processedThreads", processedThreads);
        v("allCurrentChoices", allCurrentChoices);
    }
};

struct Played {
    int code = 0;
    std::vector<Line> lines;
    bool has(const std::string& event) const {
        return std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return l.event == event; });
    }
    const Line& lastStore() const {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->event == "store") return *it;
        throw std::runtime_error("no store dump");
    }
};

// A script's quoted word.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

Played play(const fs::path& assets, const fs::path& data, DateTime start, uint64_t seed, const std::string& script) {
    parlevo::cli::RunOptions o;
    o.assets = assets;
    o.data = data;
    o.start = start;
    o.seed = seed;
    std::istringstream in(script);
    std::ostringstream out;
    Played p;
    p.code = parlevo::cli::runScript(o, in, out);
    std::istringstream lines(out.str());
    for (std::string text; std::getline(lines, text);) {
        if (!text.starts_with("{")) continue;
        Line l;
        parlevo::platform::json::fromText(text, l, "run");
        if (p.code != 0 && l.event == "failed") ADD_FAILURE() << text;
        p.lines.push_back(std::move(l));
    }
    parlevo::driver::CsGlobals::resetAllCsGlobals();
    return p;
}

// Where a game is saved: after how many of a play-through's answers, and what is under way then.
struct SavePoint {
    const char* name;
    size_t given;       // of the play-through's answers
    std::string then;   // script lines before the save
    bool choiceWaits;   // a choice is offered when the game is saved
    bool delivering;    // a delivery is under way when the game is saved
};

struct Draft {
    const char* fixture;  // the draft's story files
    int release;
    uint64_t seed;
    const char* start;
};

class EarlierDraftSave : public ::testing::TestWithParam<Draft> {};

TEST_P(EarlierDraftSave, LoadsWithTodaysStoryKeepsWhatWasReadAndPlaysToAnEnding) {
    parlevo::testing::ScopedTimeZone tz("Europe/Moscow");
    const Draft draft = GetParam();
    const DateTime start = *DateTime::parse(draft.start);
    parlevo::testing::TempDir folder;
    const fs::path old = earlierDraft(folder.path() / "assets", draft.fixture);

    // One play-through of the first draft gives the answers to replay up to each save.
    parlevo::testing::TempDir whole;
    const Played through = play(old, whole.path(), start, draft.seed, "autoplay " + std::to_string(draft.seed) + " 1209600\n");
    ASSERT_EQ(through.code, 0);
    ASSERT_TRUE(through.has("end"));
    std::vector<const Line*> answers;
    for (const auto& l : through.lines)
        if (l.event == "answer") answers.push_back(&l);
    ASSERT_GE(answers.size(), 20u);
    // Half-way on, an answer followed by two lines of one delivery: the game is saved between them.
    size_t between = answers.size() / 2;
    double delivered = 0;
    for (; between < answers.size() && delivered == 0; ++between) {
        const auto answered = std::find_if(through.lines.begin(), through.lines.end(), [&](const Line& l) { return &l == answers[between]; });
        const DateTime at = *DateTime::parse(answered->at);
        std::vector<const Line*> next;
        for (auto it = answered + 1; it != through.lines.end() && next.size() < 2 && it->event != "answer"; ++it)
            if (it->event == "message" && DateTime::parse(it->at)->secondsSince(at) > 0.5) next.push_back(&*it);
        if (next.size() == 2 && next[0]->dialog == next[1]->dialog &&
            DateTime::parse(next[1]->at)->secondsSince(*DateTime::parse(next[0]->at)) < 30)
            delivered = DateTime::parse(next[0]->at)->secondsSince(at) + 0.5;
    }
    ASSERT_GT(delivered, 0.0);

    const SavePoint points[] = {
        {"early, a choice waiting", answers.size() / 5, "until-choice " + std::to_string(answers[answers.size() / 5]->dialog) + " 1209600\n",
         true, false},
        {"mid-way, a delivery under way", between,
         "wait " + std::to_string(delivered) + "\n", false, true},
        {"later, hours into a pause", answers.size() * 3 / 4, "wait 14400\n", false, false},
        {"near the end, a day on", answers.size() * 19 / 20, "wait 86400\n", false, false},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        parlevo::testing::TempDir data;
        std::string script;
        for (size_t i = 0; i < point.given; ++i) {
            const std::string dialog = std::to_string(answers[i]->dialog);
            script += "until-choice " + dialog + " 1209600\nanswer " + dialog + " " + quoted(answers[i]->text) + "\n";
        }
        const Played before = play(old, data.path(), start, draft.seed, script + point.then + "dump\npause 0\n");
        ASSERT_EQ(before.code, 0);
        const Line& read = before.lastStore();
        ASSERT_FALSE(read.allMessage.empty());
        if (point.choiceWaits) {
            EXPECT_FALSE(read.allCurrentChoices.empty());
        }
        if (point.delivering) {
            EXPECT_FALSE(read.processedThreads.empty());
        }

        const DateTime later = DateTime::parse(before.lines.back().at)->addSeconds(60);
        const Played after = play(bundled(), data.path(), later, draft.seed + 100,
                                  "autoplay " + std::to_string(draft.seed) + " 1209600\ndump\n");
        EXPECT_EQ(after.code, 0);
        EXPECT_TRUE(after.has("end"));
        EXPECT_FALSE(after.has("error"));
        for (const auto& e : fs::directory_iterator(data.path()))
            EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos) << e.path();
        EXPECT_TRUE(fs::exists(data.path() / ("Progress.json.release-" + std::to_string(draft.release))));
        // Every message read before is still there, in its place, with its time.
        const Line& now = after.lastStore();
        for (const auto& [dialog, texts] : read.allMessage) {
            SCOPED_TRACE("dialog " + std::to_string(dialog));
            ASSERT_TRUE(now.allMessage.contains(dialog));
            const auto& kept = now.allMessage.at(dialog);
            ASSERT_GE(kept.size(), texts.size());
            EXPECT_TRUE(std::equal(texts.begin(), texts.end(), kept.begin()));
            const auto& times = read.allTime.at(dialog);
            EXPECT_TRUE(std::equal(times.begin(), times.end(), now.allTime.at(dialog).begin()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SeedsAndHours, EarlierDraftSave,
                         ::testing::Values(Draft{"release1", 1, 2, "2024-03-15T07:00:00+03:00"},
                                           Draft{"release1", 1, 7, "2024-03-15T19:00:00+03:00"},
                                           Draft{"release1", 1, 11, "2024-03-15T23:30:00+03:00"},
                                           Draft{"release2", 2, 3, "2024-03-12T07:00:00+03:00"},
                                           Draft{"release2", 2, 13, "2024-03-12T23:30:00+03:00"}),
                         // "release1_seed2_0700": the draft, the seed and the hour of the start.
                         [](const ::testing::TestParamInfo<Draft>& param) {
                             const std::string start = param.param.start;
                             return std::string(param.param.fixture) + "_seed" + std::to_string(param.param.seed) + "_" +
                                    start.substr(11, 2) + start.substr(14, 2);
                         });

// A second-draft game saved at night while Лиза's question about the bike waits: today's story put
// the end of her night, a wait for the morning, in its place. The question stays to be answered, and
// her morning is told once, at its hour, not at once and again after the answer.
TEST(EarlierDraftSaveAtNight, AQuestionMovedOntoAPauseStillWaitsAndTheMorningComesOnceAtItsHour) {
    parlevo::testing::TempDir folder, data;
    const fs::path old = earlierDraft(folder.path() / "assets", "release2");
    const DateTime start = *DateTime::parse("2027-01-04T19:00:00");
    const Played before = play(old, data.path(), start, 9, "autoplay 9 30000 awake\npause 0\n");
    ASSERT_EQ(before.code, 0);
    const DateTime later = DateTime::parse(before.lines.back().at)->addSeconds(60);
    ASSERT_LT(later.local().hour, 9);
    const Played after = play(bundled(), data.path(), later, 9, "autoplay 9 1209600 asleep\n");
    EXPECT_EQ(after.code, 0);
    EXPECT_TRUE(after.has("end"));
    std::vector<std::string> mornings;
    for (const Line& l : after.lines)
        if (l.event == "message" && l.dialog == 4 && l.text == "Доброе утро. Если оно доброе.") mornings.push_back(l.at);
    ASSERT_EQ(mornings.size(), 1u) << "Лиза's morning told " << mornings.size() << " times";
    EXPECT_GE(DateTime::parse(mornings.front())->local().hour, 9) << mornings.front();

    // Today's story tells the night and the morning after it in a thread of their own, which the
    // second draft did not have. Its start was passed before the save, so it starts with the
    // carry-over, after what the second draft had told already: Дарина Павловна's night came
    // before the save, Вадим's comes after it, each once, and the questions about the night that
    // wait for that thread are asked (the game ends).
    const auto told = [&](const std::string& text) {
        std::vector<std::string> at;
        for (const Played* p : {&before, &after})
            for (const Line& l : p->lines)
                if (l.event == "message" && l.text == text) at.push_back(l.at);
        return at;
    };
    const auto darina = told("Это опять я, Дарина Павловна. Не спите?");
    ASSERT_EQ(darina.size(), 1u);
    EXPECT_LT(*DateTime::parse(darina.front()), later);
    const auto vadim = told("Не спите? Я тоже. Сижу, смотрю в темноту. Тут очень тёмная темнота, в Сосновке. В городе такой нет.");
    ASSERT_EQ(vadim.size(), 1u);
    EXPECT_GT(*DateTime::parse(vadim.front()), later);
    EXPECT_EQ(told("Может, это полиция? Или бандиты какие?").size(), 1u);
    EXPECT_EQ(told("Начну с неловкого.").size(), 1u);
    EXPECT_EQ(told("Лиза или соседка говорили вам про тёмную машину у забора?").size(), 1u);
}

// The states of the first and the second draft that today's story lacks are listed by the lint
// against them, and the moves written for today's story leave none of them uncovered.
TEST(EarlierDraftLint, TodaysMovesCoverEveryStateTheEarlierDraftsHad) {
    for (const char* draft : {"release1", "release2"}) {
        SCOPED_TRACE(draft);
        std::ostringstream out, err;
        EXPECT_EQ(parlevo::cli::lintStory(bundled(), out, err, fixture(draft)), 0) << out.str();
        EXPECT_EQ(out.str().find("error:"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("note: "), std::string::npos);
    }
    std::ostringstream listOut, listErr;
    EXPECT_EQ(parlevo::cli::lintStory(bundled(), listOut, listErr, sourceDir() / "tools/story/released.txt"), 0);
    EXPECT_EQ(listOut.str().find("error:"), std::string::npos) << listOut.str();

    // Without the moves the same lint names each state that is gone.
    parlevo::testing::TempDir folder;
    const fs::path today = folder.path() / "assets";
    fs::create_directories(today);
    for (const auto& e : fs::directory_iterator(bundled()))
        if (e.path().filename() != "gc_Russian.json") fs::create_symlink(e.path(), today / e.path().filename());
    std::string context = *parlevo::platform::files::read(bundled() / "gc_Russian.json");
    const size_t moves = context.find(",\n  \"Moves\"");
    ASSERT_NE(moves, std::string::npos);
    context = context.substr(0, moves) + "\n}\n";
    parlevo::platform::files::writeAtomic(today / "gc_Russian.json", context);
    std::ostringstream bare, bareErr;
    EXPECT_EQ(parlevo::cli::lintStory(today, bare, bareErr, fixture("release1")), 1);
    size_t gone = 0;
    std::istringstream lines(bare.str());
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("error:") && line.find("of release 1 is not in the story and no move covers it") != std::string::npos)
            ++gone;
    EXPECT_EQ(gone, 85u) << bare.str();
    EXPECT_NE(bare.str().find("thread 0: state 284: state 284 of release 1 is not in the story"), std::string::npos);
}

}  // namespace
