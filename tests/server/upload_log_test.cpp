// The upload log in front of the SQLite store: what it acknowledged is stored, also when the database
// failed or the server stopped before storing it, and the log's files are always read back right.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "Store.h"
#include "UploadLog.h"
#include "support/TestPlatform.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::session;
namespace fs = std::filesystem;

Upload upload(int sessionNumber, int variant, int64_t at) {
    Upload u;
    u.session = session(sessionNumber);
    u.flags = {{3, variant % 2 == 0, variant % 3 == 0}, {7 + sessionNumber % 4, true, variant % 2 == 1}};
    u.achiv = "3:" + std::string(variant % 2 == 0 ? "1" : "0") + ":" + (variant % 3 == 0 ? "1" : "0") + "_" +
              std::to_string(7 + sessionNumber % 4) + ":1:" + (variant % 2 == 1 ? "1" : "0");
    u.start = "15.03.2024_11:00:00";
    u.end = "15.03.2024 11:10:00";
    for (int i = 0; i <= variant % 5; ++i) u.track.push_back(100 + i);
    u.minimizations = "a;b";
    u.maximizations = "c";
    u.platform = 2;
    u.restart = variant % 7 == 0 ? 1 : 0;
    u.receivedAt = at;
    return u;
}

// Every key these uploads name stays in some session's latest state.
std::vector<AchievementCount> recount(Store& store) { return parlevo::servertest::recount(store, {}); }

// The SQLite store, with switches that make it refuse what it is given as a failing database would.
class Switched final : public Store {
public:
    explicit Switched(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}
    std::atomic<bool> refuseAll{false};
    std::string refusedSession;  // set before use
    std::atomic<int> runs{0};

    void addUpload(const Upload& u) override { inner_->addUpload(u); }
    // Runs the database stores and then reports as failed, as when the connection is lost while the
    // commit is answered.
    std::atomic<int> lostAnswers{0};
    // Runs longer than this are refused, as a database refuses what it has no room for.
    std::atomic<size_t> mostAtOnce{SIZE_MAX};

    void addLogged(std::span<const Upload> uploads, const LogMark& mark) override {
        if (refuseAll) throw std::runtime_error("disk I/O error");
        if (uploads.size() > mostAtOnce) throw std::runtime_error("out of shared memory");
        for (const Upload& u : uploads)
            if (u.session == refusedSession) throw std::runtime_error("constraint failed");
        inner_->addLogged(uploads, mark);
        ++runs;
        if (!uploads.empty() && lostAnswers > 0) {
            --lostAnswers;
            throw std::runtime_error("server closed the connection unexpectedly");
        }
    }
    int64_t loggedThrough(const std::string& log) override { return inner_->loggedThrough(log); }
    void addError(const ErrorReport& r) override { inner_->addError(r); }
    void addKnownAchievements(std::span<const int32_t> keys) override { inner_->addKnownAchievements(keys); }
    std::vector<AchievementCount> achievementCounts() override { return inner_->achievementCounts(); }
    int64_t uploadCount() override { return inner_->uploadCount(); }
    Report report() override { return inner_->report(); }
    void forEachLatest(const std::function<void(const SessionState&)>& v) override { inner_->forEachLatest(v); }

private:
    std::unique_ptr<Store> inner_;
};

class UploadLogTest : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    std::string db = (dir.path() / "stats.db").string();
    fs::path logPath = dir.path() / "stats.db.uploads";
    std::vector<std::string> warnings;
    std::mutex warningsMutex;

    UploadLogOptions options(int64_t fileBytes = int64_t{1} << 20) {
        UploadLogOptions o;
        o.path = logPath;
        o.fileBytes = fileBytes;
        o.mostPerRun = 64;
        o.readWaitSeconds = 10;
        o.warn = [this](const std::string& m) {
            std::lock_guard lock(warningsMutex);
            warnings.push_back(m);
        };
        return o;
    }
    // The log over a switched SQLite store; `switched` points at the switches.
    std::unique_ptr<Store> open(Switched** switched = nullptr, int64_t fileBytes = int64_t{1} << 20) {
        auto inner = std::make_unique<Switched>(openSqliteStore(db));
        if (switched) *switched = inner.get();
        return openUploadLog(std::move(inner), options(fileBytes));
    }
    std::string warned() {
        std::lock_guard lock(warningsMutex);
        std::string all;
        for (const auto& w : warnings) all += w + "\n";
        return all;
    }
};

TEST_F(UploadLogTest, ManyWritersAtOnceAreAllStoredAndReadsSeeEveryAcknowledgedUpload) {
    auto store = open(nullptr, 4096);  // small files: they are written over many times meanwhile
    constexpr int Threads = 16, Each = 60;
    std::vector<std::thread> writers;
    std::atomic<int> checkedReads{0};
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < Each; ++i) {
                store->addUpload(upload(t * 100 + i % 9, i, 1710500000 + i));
                // A read right after an acknowledged upload sees at least that many uploads.
                if (i % 15 == 14 && store->uploadCount() >= i + 1) ++checkedReads;
            }
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(checkedReads, Threads * 4);
    EXPECT_EQ(store->uploadCount(), Threads * Each);
    EXPECT_EQ(store->achievementCounts(), recount(*store));
    store.reset();
    // Everything was stored before the log closed: nothing is stored twice at the next opening.
    auto again = open();
    EXPECT_EQ(again->uploadCount(), Threads * Each);
    EXPECT_EQ(warned().find("storing"), std::string::npos) << warned();
}

// The database fails after the uploads were acknowledged and the log closes: the next opening stores
// every one of them, once, with the counts they make.
TEST_F(UploadLogTest, UploadsTheDatabaseCouldNotTakeAreStoredAtTheNextOpening) {
    std::vector<AchievementCount> expected;
    {
        auto plain = openSqliteStore((dir.path() / "reference.db").string());
        for (int i = 0; i < 300; ++i) plain->addUpload(upload(i % 37, i, 1710500000 + i));
        expected = plain->achievementCounts();
    }
    {
        Switched* switches = nullptr;
        auto store = open(&switches, 6000);
        for (int i = 0; i < 100; ++i) store->addUpload(upload(i % 37, i, 1710500000 + i));
        EXPECT_EQ(store->uploadCount(), 100);
        switches->refuseAll = true;
        for (int i = 100; i < 300; ++i) store->addUpload(upload(i % 37, i, 1710500000 + i));
    }
    EXPECT_NE(warned().find("stay in the upload log"), std::string::npos) << warned();
    auto store = open();
    EXPECT_NE(warned().find("storing "), std::string::npos) << warned();
    EXPECT_EQ(store->uploadCount(), 300);
    EXPECT_EQ(store->achievementCounts(), expected);
    EXPECT_EQ(store->achievementCounts(), recount(*store));
}

// A write cut off by a crash leaves a torn record at the end of the file; what precedes it is stored
// and the torn part is not.
TEST_F(UploadLogTest, ATornRecordAtTheEndIsLeftAndWhatPrecedesItIsStored) {
    {
        Switched* switches = nullptr;
        auto store = open(&switches);
        switches->refuseAll = true;
        for (int i = 0; i < 5; ++i) store->addUpload(upload(i, i, 1710500000 + i));
    }
    const fs::path first = logPath.string() + ".1";
    const std::string file = [&] {
        std::ifstream in(first, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    // The header, then records of a 16-byte head (the payload's length at bytes 4 to 7), the payload
    // and a 4-byte checksum; zeros after them.
    size_t end = 64;
    for (int i = 0; i < 5; ++i) {
        ASSERT_LE(end + 16, file.size());
        uint32_t payload = 0;
        for (int b = 0; b < 4; ++b) payload |= static_cast<uint32_t>(static_cast<uint8_t>(file[end + 4 + static_cast<size_t>(b)])) << (8 * b);
        end += 16 + payload + 4;
    }
    ASSERT_LE(end, file.size());
    EXPECT_EQ(file.find_first_not_of('\0', end), std::string::npos);
    const std::string whole = file.substr(0, end);
    const uintmax_t size = whole.size();
    struct Case {
        const char* what;
        uintmax_t keep;       // bytes kept of the file
        std::string garbage;  // then appended
        int64_t stored;
    };
    const Case cases[] = {
        {"the last record cut short", size - 3, "", 4},
        {"the last record's checksum wrong", size - 1, std::string(1, static_cast<char>(whole.back() ^ 1)), 4},
        {"garbage after the last record", size, std::string(40, '\x55'), 5},
        {"only the first record's start", 64 + 10, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(db);
        fs::remove(db + "-wal");
        fs::remove(db + "-shm");
        {
            std::ofstream out(first, std::ios::binary | std::ios::trunc);
            out << whole.substr(0, c.keep) << c.garbage;
        }
        auto store = open();
        EXPECT_EQ(store->uploadCount(), c.stored);
        EXPECT_EQ(store->achievementCounts(), recount(*store));
        store.reset();
        // The files stay an upload log that opens again, with nothing left to store.
        EXPECT_EQ(open()->uploadCount(), c.stored);
    }
}

// One upload the database keeps refusing is set aside with its reason; it holds up no other.
TEST_F(UploadLogTest, AnUploadTheDatabaseKeepsRefusingIsSetAsideAndTheOthersAreStored) {
    Switched* switches = nullptr;
    auto store = open(&switches);
    switches->refusedSession = session(5);
    for (int i = 0; i < 12; ++i) store->addUpload(upload(i, i, 1710500000 + i));
    EXPECT_EQ(store->uploadCount(), 11);
    std::ifstream in(logPath.string() + ".refused");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find(session(5)), std::string::npos) << line;
    EXPECT_NE(line.find("constraint failed"), std::string::npos) << line;
    EXPECT_FALSE(std::getline(in, line));
    EXPECT_NE(warned().find("set aside"), std::string::npos) << warned();
    store.reset();
    EXPECT_EQ(open()->uploadCount(), 11);
}

// A run reported as failed although the database stored it is not stored again.
TEST_F(UploadLogTest, ARunStoredButReportedAsFailedIsNotStoredTwice) {
    Switched* switches = nullptr;
    auto store = open(&switches);
    switches->lostAnswers = 3;
    for (int i = 0; i < 200; ++i) store->addUpload(upload(i % 13, i, 1710500000 + i));
    EXPECT_EQ(store->uploadCount(), 200);
    EXPECT_EQ(switches->lostAnswers, 0);
    EXPECT_EQ(store->achievementCounts(), recount(*store));
    store.reset();
    EXPECT_EQ(open()->uploadCount(), 200);
}

// A run the database has no room for is stored in smaller runs, every upload once.
TEST_F(UploadLogTest, ARunTooLargeForTheDatabaseIsStoredInSmallerOnes) {
    Switched* switches = nullptr;
    std::vector<AchievementCount> expected;
    {
        auto plain = openSqliteStore((dir.path() / "reference.db").string());
        for (int i = 0; i < 150; ++i) plain->addUpload(upload(i % 17, i, 1710500000 + i));
        expected = plain->achievementCounts();
    }
    auto store = open(&switches);
    switches->mostAtOnce = 5;
    switches->refuseAll = true;  // the uploads gather in the log meanwhile
    for (int i = 0; i < 150; ++i) store->addUpload(upload(i % 17, i, 1710500000 + i));
    switches->refuseAll = false;
    EXPECT_EQ(store->uploadCount(), 150);
    EXPECT_EQ(store->achievementCounts(), expected);
    EXPECT_NE(warned().find("smaller runs"), std::string::npos) << warned();
    EXPECT_EQ(std::ifstream(logPath.string() + ".refused").good(), false);
}

TEST_F(UploadLogTest, RefusesFilesItCannotUseNamingThem) {
    {
        auto store = open();
        store->addUpload(upload(1, 1, 1710500000));
        // A second server on the same log.
        try {
            open();
            ADD_FAILURE() << "a log in use was opened twice";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(logPath.string() + ".1"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("another running server"), std::string::npos) << e.what();
        }
    }
    // A file that is not an upload log.
    std::ofstream(logPath.string() + ".2", std::ios::trunc) << "not a log at all, but long enough to hold a header "
                                                                "of sixty-four bytes, if it were one";
    try {
        open();
        ADD_FAILURE() << "a foreign file was taken as a log";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(logPath.string() + ".2"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not an upload log"), std::string::npos) << e.what();
    }
    // A log whose uploads do not follow on from what this database stored: another database's.
    fs::remove(logPath.string() + ".2");
    {
        Switched* switches = nullptr;
        auto store = open(&switches);
        switches->refuseAll = true;
        store->addUpload(upload(2, 2, 1710500001));
    }
    // Upload 1 was stored in this database, upload 2 waits in the log: a database that stored nothing
    // of this log cannot take it.
    try {
        openUploadLog(openSqliteStore((dir.path() / "other.db").string()), options());
        ADD_FAILURE() << "another database's log was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(logPath.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("another database"), std::string::npos) << e.what();
    }
    // Its own database takes it.
    EXPECT_EQ(open()->uploadCount(), 2);
}

}  // namespace
