/*
 * Checks the player's statistic record: what it writes to statistic.json, what a start-up takes
 * back from it, and what happens when the file cannot be read. The usual path is init(), then
 * states reached through reach(), then a save, then a second object whose init() reads the same
 * directory as the next start-up would. The test platform supplies the directory, clock, device
 * and a story table with the achievements 3, 7 and 12. Loading also rebuilds the table's marks
 * from the track, so many checks compare buildAchivStr(), whose parts read key:previous
 * reached:reached.
 */
#include "statistic/statistic.h"

#include <gtest/gtest.h>

#include <map>

#include <filesystem>

#include "platform/cryptor.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "support/TestPlatform.h"

namespace parlevo::statistic {
namespace {
namespace fs = std::filesystem;
namespace json = platform::json;
using platform::cryptor;
using platform::DateTime;

// Returns the top-level names in the order of the text, so a comparison also covers the order of
// members. The names are copied because the document they point into ends with this function.
std::vector<std::string> memberNames(const std::string& text) {
    json::Document doc(text, "test");
    std::vector<std::string> names;
    for (const auto& m : doc.root().value().GetObject()) names.emplace_back(m.name.GetString(), m.name.GetStringLength());
    return names;
}

// Every log line with its level.
class LevelLog {
public:
    // The sink holds this object's address, so the object has to stay where it is until its
    // destructor puts the previous sink back. Tests create it before the statistic under test, so
    // it hears that object to the end.
    LevelLog() {
        previous_ = platform::Log::setSink(
            [this](platform::LogLevel level, std::string_view line) { lines.emplace_back(level, std::string(line)); });
    }
    ~LevelLog() { platform::Log::setSink(std::move(previous_)); }
    // Both conditions must hold for the same line; the right text at another level does not count.
    bool has(platform::LogLevel level, std::string_view fragment) const {
        for (const auto& [l, text] : lines)
            if (l == level && text.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::vector<std::pair<platform::LogLevel, std::string>> lines;

private:
    platform::Log::Sink previous_;
};

class Statistics : public ::testing::Test {
protected:
    fs::path file() const { return p.data.path() / "statistic.json"; }
    // Undoes the save: takes off the byte order mark, then decodes the rest. A missing file gives
    // an empty string, in which a search for unwanted text also finds nothing, so pair such a
    // check with one for text that must be there.
    std::string decodedFile() const {
        const auto content = platform::files::read(file());
        if (!content) return {};
        return cryptor::decode(platform::text::stripBom(*content));
    }
    // Collects the copies by prefix, since what follows it differs from copy to copy. The list is
    // complete before it is returned, so callers can delete the files while walking through it.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(p.data.path()))
            if (platform::text::startsWith(e.path().filename().string(), "statistic.json.unreadable-"))
                out.push_back(e.path());
        return out;
    }
    // Plays one step of the story. The state has to be in the track before duplicates are removed,
    // and the save comes last so that the file holds the result of the whole step.
    static void reach(statistic& st, int32_t id) {
        st.addStateID(id);
        st.checkCurrentAchiev(id);
        st.deleteTrackDuplicates();
        st.saveStatistic();
    }

    testing::TestPlatform p{testing::fixture("statistic")};
};

TEST_F(Statistics, FileRoundTripKeepsTheRecordWithTheNewStartDate) {
    statistic a;
    a.init();
    // The second 3 is a repeated visit; the track keeps the first one, so the next start-up reads
    // 1, 3, 5.
    for (const int32_t id : {1, 3, 5, 3}) reach(a, id);
    a.addMinimization();
    p.clock.advance(30);
    a.addMaximization();
    a.EndDate(p.clock.now());
    // Values other than the start-up ones, so that a field lost on the way would show after
    // loading.
    a.Restart(1);
    a.Ma().updateAchievments("a b 3:40_7:2");
    a.FirstLoadAchiv(true);
    {
        platform::LogCapture log;
        a.saveStatistic();
        EXPECT_TRUE(log.contains("запустился saveStatistic"));
        EXPECT_TRUE(log.contains("\"SessionHash\": \"" + a.SessionHash() + "\""));
    }

    const auto content = platform::files::read(file());
    ASSERT_TRUE(content);
    ASSERT_TRUE(platform::text::startsWith(*content, platform::text::Bom));
    EXPECT_TRUE(cryptor::IsBase64String(platform::text::stripBom(*content)));
    const std::string plain = decodedFile();
    EXPECT_EQ(plain, json::toText(a, false));
    // The full list in its order: a member added, dropped or moved in the saved text has to be
    // changed here too.
    EXPECT_EQ(memberNames(plain), (std::vector<std::string>{"Minimizations", "Maximizations", "SessionHash", "Restart",
                                                            "NewAchievements", "EndDate", "StartDate", "Track",
                                                            "FirstLoadAchiv", "Ma", "Release"}));

    // The next start-up, two hours later: another hour gives another fresh session identifier.
    p.clock.advance(7200);
    platform::LogCapture log;
    statistic b;
    b.init();
    EXPECT_EQ(b.Track(), (std::vector<int32_t>{1, 3, 5}));
    // The saved identifier wins over one made from the current hour. Within the same hour the two
    // would be equal and the check would prove nothing, hence the two hours above.
    EXPECT_EQ(b.SessionHash(), a.SessionHash());
    EXPECT_NE(b.generateSessionHash(), a.SessionHash());
    // The saved manager with the start-up rebuild on top: 12 also names 5 as its previous state.
    EXPECT_EQ(a.Ma().buildAchivStr(), "3:0:1_7:1:0_12:0:0");
    EXPECT_EQ(b.Ma().buildAchivStr(), "3:0:1_7:1:0_12:1:0");
    // During play, state 5 marked just 7; the rebuild at start-up marks 12 as well. The same
    // rebuild is run on the first object so that the two managers can be compared as whole texts.
    a.intersectTrackAndAchiv();
    EXPECT_EQ(json::toText(b.Ma()), json::toText(a.Ma()));
    EXPECT_EQ(b.Minimizations(), a.Minimizations());
    EXPECT_EQ(b.Maximizations(), a.Maximizations());
    EXPECT_EQ(b.EndDate(), a.EndDate());
    EXPECT_EQ(b.Restart(), 1);
    EXPECT_TRUE(b.FirstLoadAchiv());
    EXPECT_TRUE(b.NewAchievements());
    // The start date is in the file but is not taken over: a start-up counts from its own time.
    EXPECT_EQ(b.StartDate(), p.clock.now());
    EXPECT_NE(b.StartDate(), a.StartDate());
    EXPECT_TRUE(log.contains("Restart field was found"));
    EXPECT_TRUE(log.contains("statistic loaded!"));
}

TEST_F(Statistics, StartUpRulesForTheSavedText) {
    statistic source;
    source.init();
    // A fixed value that no start-up would generate here, so finding it again shows that it came
    // from the file.
    source.SessionHash("0123456789ABCDEF0123456789ABCDEF");
    source.Track({5, 3, 5, 1, 3});
    source.Restart(1);
    const std::string withRestart = json::toText(source, false);
    std::string withoutRestart = withRestart;
    // Cuts the whole line with its comma and line break, so the rest stays valid JSON. The search
    // depends on the two-space indent of the written text, and the assertion stops the test if
    // that ever changes.
    const size_t at = withoutRestart.find("  \"Restart\": 1,\n");
    ASSERT_NE(at, std::string::npos) << withRestart;
    withoutRestart.erase(at, std::string("  \"Restart\": 1,\n").size());

    struct Case {
        const char* what;
        std::string content;
        int32_t restart;
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"encrypted", std::string(platform::text::Bom) + cryptor::encrypt(withRestart), 1, "Restart field was found"},
        {"plain JSON", withRestart, 1, "Restart field was found"},
        {"written before the reset mark", withoutRestart, 0, "Restart field not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::files::writeAtomic(file(), c.content);
        platform::LogCapture log;
        statistic st;
        st.init();
        // Repeats are dropped on loading and the first occurrence keeps its place: 5, 3, 5, 1, 3
        // becomes 5, 3, 1.
        EXPECT_EQ(st.Track(), (std::vector<int32_t>{5, 3, 1}));
        EXPECT_EQ(st.SessionHash(), "0123456789ABCDEF0123456789ABCDEF");
        EXPECT_EQ(st.Restart(), c.restart);
        EXPECT_TRUE(log.contains(c.logLine));
        // The rebuild from the track: 3 is a key, 5 the previous state of 7 and 12.
        EXPECT_EQ(st.Ma().buildAchivStr(), "3:0:1_7:1:0_12:1:0");
        // Plain and older texts are valid input, so none of them may be treated as unreadable.
        EXPECT_TRUE(setAside().empty());
    }
}

TEST_F(Statistics, UnreadableFileIsMovedAsideIntactAndPlayStartsAfresh) {
    statistic other;
    other.init();
    other.Track({3});
    const std::string json = json::toText(other, false);
    struct Case {
        const char* what;
        std::string content;
    };
    // Each case fails at a later stage than a missing file would: decrypting with the wrong key,
    // decrypting text that merely looks encoded, parsing a cut-off array, and reading a track that
    // is a string instead of a list.
    const std::vector<Case> cases = {
        {"another device's key", std::string(platform::text::Bom) + cryptor::encrypt(json, "another-device")},
        {"Base64 that is no cipher text", "QUJDRA=="},
        {"broken JSON", "{\"Track\": [1, 2"},
        {"JSON of the wrong shape", "{\"Track\": \"3\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies from the previous case would spoil the count of one below.
        for (const auto& old : setAside()) fs::remove(old);
        platform::files::writeAtomic(file(), c.content);
        LevelLog log;
        statistic st;
        st.init();

        EXPECT_FALSE(fs::exists(file()));
        const auto aside = setAside();
        ASSERT_EQ(aside.size(), 1u);
        // The copy holds the exact bytes that were there, byte order mark included, so nothing the
        // player had is lost.
        EXPECT_EQ(platform::files::read(aside[0]), c.content);
        EXPECT_TRUE(log.has(platform::LogLevel::Warning, file().string()));
        EXPECT_TRUE(log.has(platform::LogLevel::Warning, aside[0].string()));
        EXPECT_TRUE(st.Track().empty());
        // The clock has not moved, so an identifier made now equals the one made in init(); this
        // shows that a fresh one was used.
        EXPECT_EQ(st.SessionHash(), st.generateSessionHash());
        EXPECT_EQ(st.Ma().buildAchivStr(), "3:0:0_7:0:0_12:0:0");

        // A save creates a new file under the usual name and leaves the copy set aside as it was.
        st.saveStatistic();
        EXPECT_EQ(platform::files::read(aside[0]), c.content);
        EXPECT_EQ(decodedFile(), json::toText(st, false));
    }
}

TEST_F(Statistics, ASpecialFileIsSetAsideWithoutWaitingAndPlayStartsAfresh) {
    for (const auto& kind : testing::specialFiles()) {
        SCOPED_TRACE(kind.name);
        for (const auto& old : setAside()) fs::remove(old);
        // The previous round's save left a regular file under this name, which would be in the way
        // of the special one.
        fs::remove(file());
        kind.make(file());
        LevelLog log;
        statistic st;
        // No timer guards this call: a start-up that waited on such a file would hang here instead
        // of failing a check.
        st.init();

        // symlink_status does not follow links, so a link whose target is missing still counts as
        // present and would fail the check.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file())));
        ASSERT_EQ(setAside().size(), 1u);
        EXPECT_TRUE(log.has(platform::LogLevel::Warning, file().string()));
        EXPECT_TRUE(st.Track().empty());
        st.saveStatistic();
        EXPECT_EQ(decodedFile(), json::toText(st, false));
    }
}

TEST_F(Statistics, WithoutSavedTextTheStartUpValuesStay) {
    // No file, no bytes, a byte order mark alone and line breaks alone all count as nothing saved,
    // not as unreadable.
    const std::vector<std::optional<std::string>> contents = {std::nullopt, "", std::string(platform::text::Bom),
                                                              "\n\r\n"};
    for (const auto& content : contents) {
        SCOPED_TRACE(content ? ::testing::PrintToString(*content) : "no file");
        fs::remove(file());
        if (content) platform::files::writeAtomic(file(), *content);
        statistic st;
        st.init();
        EXPECT_TRUE(st.Track().empty());
        EXPECT_EQ(st.SessionHash(), st.generateSessionHash());
        EXPECT_EQ(st.Restart(), 0);
        EXPECT_EQ(st.Ma().Achievements().size(), 3u);
        // Start-up neither creates nor rewrites the file: a missing one still reads as no value,
        // and the others keep their content to the byte.
        EXPECT_EQ(platform::files::read(file()), content);
        EXPECT_TRUE(setAside().empty());
    }
}

TEST_F(Statistics, ProgressResetKeepsTheTableLockedWithAnEmptyTrack) {
    statistic st;
    st.init();
    for (const int32_t id : {3, 5, 7}) reach(st, id);
    st.Ma().updateAchievments("a b 3:12_7:30_12:5");
    st.FirstLoadAchiv(true);
    st.addMinimization();
    const std::string session = st.SessionHash();
    // Saves by itself. The file read next was last written by reach(), with reached states in it,
    // so the checks below would fail without that save.
    st.resetAchivs();

    const std::string saved = decodedFile();
    EXPECT_NE(saved.find("\"Track\": []"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"Reached\": true"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"ReachedPrevious\": true"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"NewAchievements\": false"), std::string::npos) << saved;

    p.clock.advance(60);
    statistic next;
    next.init();
    EXPECT_TRUE(next.Track().empty());
    EXPECT_EQ(next.Ma().buildAchivStr(), "3:0:0_7:0:0_12:0:0");
    EXPECT_TRUE(next.getReachedAchiev().empty());
    for (const auto& [key, a] : next.Ma().Achievements()) EXPECT_TRUE(a.ReachedDate().isMin()) << key;
    // The reset takes the player's own progress (track, marks, dates) but keeps what does not
    // depend on it: the downloaded shares, the session and the pause times.
    EXPECT_EQ(next.Ma().Achievements().at(7).Percent(), 30);
    EXPECT_TRUE(next.FirstLoadAchiv());
    EXPECT_EQ(next.SessionHash(), session);
    EXPECT_EQ(next.Minimizations(), st.Minimizations());
}

// A story update moved states: the track and the achievement table name them by their new
// identifiers, what was reached stays reached, and the file remembers the release it belongs to.
TEST_F(Statistics, MovedStatesTakeTheTrackAndTheAchievementsAlong) {
    statistic st;
    st.init();
    EXPECT_EQ(st.Release(), 1);  // no file: the first release
    for (const int32_t id : {5, 7, 3}) reach(st, id);
    const std::map<int32_t, int32_t> moves{{3, 30}, {7, 5}};
    // Identifiers without a move map to themselves. The track 5, 7, 3 becomes 5, 5, 30, and the
    // repeated 5 is dropped.
    st.moveStates([&](int32_t id) { return moves.contains(id) ? moves.at(id) : id; });
    st.Release(2);
    EXPECT_EQ(st.Track(), (std::vector<int32_t>{5, 30}));
    const auto& table = st.Ma().Achievements();
    EXPECT_EQ(table.size(), 3u);  // 7 came to 5, which had none
    EXPECT_TRUE(table.at(30).Reached());
    // The link to the previous state is translated along with the key; a link left at an old
    // identifier would never be met again.
    EXPECT_EQ(table.at(30).IDPrevious(), 5);
    EXPECT_TRUE(table.at(5).Reached());
    EXPECT_FALSE(table.at(12).Reached());
    st.saveStatistic();

    statistic next;
    next.init();
    EXPECT_EQ(next.Release(), 2);
    EXPECT_EQ(next.Track(), (std::vector<int32_t>{5, 30}));
    // The story table of the test platform still lists 3 and not 30, so this entry can come from
    // nowhere but the saved file.
    EXPECT_TRUE(next.Ma().Achievements().at(30).Reached());
}

TEST_F(Statistics, SeeingNewAchievementsSavesWithoutAReachedState) {
    statistic st;
    st.init();
    st.checkCurrentAchiev(3);
    // Unlocking changes memory alone. The file therefore has to come from resetNewAchiv(), which
    // writes the cleared mark and the unlock together.
    ASSERT_FALSE(fs::exists(file()));
    st.resetNewAchiv();
    EXPECT_FALSE(st.NewAchievements());
    const std::string saved = decodedFile();
    EXPECT_NE(saved.find("\"NewAchievements\": false"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"Reached\": true"), std::string::npos) << saved;
}

// Text is turned to ASCII before hashing, with one question mark per character and not per byte:
// the six Cyrillic letters, twelve bytes in UTF-8, hash like six question marks. The digest is in
// upper-case hex.
TEST(statisticSession, MD5OfTheAsciiForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
        {"Привет", "DF64DC2EB4A0B85091DD31EB4923EAAC"},  // "??????"
    };
    for (const auto& [input, digest] : cases) EXPECT_EQ(statistic::CreateMD5(input), digest) << input;
}

// Minutes and seconds are left out, so starts on one device within the same hour share an
// identifier. Each case builds its own platform, since device and clock are fixed when it is
// created; that is why the shared fixture is not used.
TEST(statisticSession, IdentifierIsDeviceAndLocalHourWithoutLeadingZeros) {
    struct Case {
        DateTime at;
        std::string digest;
    };
    const std::vector<Case> cases = {
        {DateTime::fromLocal(2024, 3, 5, 9, 7, 0), "3305C105E26FD722989BA3ACA5F02CF7"},     // "device-12024359"
        {DateTime::fromLocal(2024, 11, 25, 23, 59, 59), "F0D98ADC2A411562CED298F953E3FE3E"},  // "device-12024112523"
    };
    for (const auto& c : cases) {
        testing::TestPlatform p(testing::fixture("statistic"), c.at, "device-1");
        platform::LogCapture log;
        statistic st;
        st.init();
        EXPECT_EQ(st.SessionHash(), c.digest);
        EXPECT_EQ(st.getSession(), c.digest);
        EXPECT_TRUE(log.contains(c.digest));
    }
}

TEST_F(Statistics, TrackTextAndPauseTimes) {
    statistic st;
    EXPECT_EQ(st.getStringTrack(), "");
    for (const int32_t id : {3, 7, 12}) st.addStateID(id);
    // Each identifier brings its own space in front, so the text starts with one, while an empty
    // track gives an empty text.
    EXPECT_EQ(st.getStringTrack(), " 3 7 12");

    const DateTime t0 = p.clock.now();
    st.addMinimization();
    p.clock.advance(5);
    st.addMaximization();
    p.clock.advance(5);
    st.addMinimization();
    // Pauses began at 0 and 10 seconds and the return came at 5, each in its own list in order of
    // time.
    EXPECT_EQ(st.Minimizations(), (std::vector<DateTime>{t0, t0.addSeconds(10)}));
    EXPECT_EQ(st.Maximizations(), (std::vector<DateTime>{t0.addSeconds(5)}));
    // Adding states and pause times stays in memory until something saves, here also without
    // init() having been called.
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace parlevo::statistic
