// The upload log of an earlier version, taken in at the upgrade: its files are written here byte by
// byte as that version wrote them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "OldUploadLog.h"
#include "ServerTestSupport.h"
#include "Store.h"
#include "support/TestPlatform.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::session;
namespace fs = std::filesystem;

constexpr const char* Identity = "0123456789abcdef0123456789abcdef";

void putLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putText(std::string& out, const std::string& t) {
    putLe(out, t.size(), 4);
    out += t;
}

// One record: marker, payload length, number, payload, CRC-32 of length, number and payload.
std::string record(int64_t number, const std::string& sessionId, const std::string& achiv, int64_t at) {
    std::string payload;
    for (const std::string& t : {sessionId, achiv, std::string("_"), std::string("end"), std::string("1;2"),
                                 std::string(""), std::string("")})
        putText(payload, t);
    putLe(payload, 2, 4);
    putLe(payload, 0, 4);
    putLe(payload, static_cast<uint64_t>(at), 8);
    std::string r;
    putLe(r, 0x55504C56, 4);
    putLe(r, payload.size(), 4);
    putLe(r, static_cast<uint64_t>(number), 8);
    r += payload;
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(r.data() + 4),
                              static_cast<uInt>(r.size() - 4));
    putLe(r, crc, 4);
    return r;
}

std::string header(const std::string& id = Identity) {
    std::string h = "PARLEVO UPLOADS1" + id;
    h.resize(64, '\0');
    return h;
}

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class OldUploadLog : public ::testing::Test {
protected:
    parlevo::testing::TempDir dir;
    fs::path db = dir.path() / "s.db";
    fs::path log = dir.path() / "s.db.uploads";
    std::unique_ptr<Store> store = openSqliteStore(db.string());
    std::vector<std::string> warnings;
    int64_t takeIn() {
        return takeInOldUploadLog(*store, log, [&](const std::string& m) { warnings.push_back(m); });
    }
};

// Records 1 and 2 are in the database already (its mark says so); 3 to 5 are stored, in their order,
// and a torn record after them is not; the files go.
TEST_F(OldUploadLog, StoresWhatTheDatabaseLacksOnceAndRemovesTheFiles) {
    const Upload first = [] {
        Upload u;
        u.session = session(1);
        u.achiv = "3:1:0";
        u.flags = {{3, true, false}};
        u.receivedAt = 100;
        return u;
    }();
    const LogMark mark{Identity, 2};
    store->addUploads(std::vector<Upload>{first, first}, &mark);
    std::string one = header() + record(1, session(1), "3:1:0", 100) + record(2, session(1), "3:1:0", 101) +
                      record(3, session(1), "3:0:1", 102);
    std::string two = header() + record(4, session(2), "3:1:1", 103) + record(5, session(3), "3:1:0", 104);
    two += record(6, session(4), "3:1:1", 105).substr(0, 30);  // torn by a crash
    write(fs::path(log.string() + ".1"), one);
    write(fs::path(log.string() + ".2"), two);

    EXPECT_EQ(takeIn(), 3);
    EXPECT_EQ(store->uploadCount(), 5);
    EXPECT_EQ(store->loggedThrough(Identity), 5);
    EXPECT_EQ(store->achievementCounts(), (std::vector<AchievementCount>{{3, 2, 3}}));
    EXPECT_FALSE(fs::exists(log.string() + ".1"));
    EXPECT_FALSE(fs::exists(log.string() + ".2"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("3 uploads"), std::string::npos) << warnings[0];
    // Nothing left to take in: a second start stores nothing again.
    EXPECT_EQ(takeIn(), 0);
    EXPECT_EQ(store->uploadCount(), 5);
}

// The files stay where the database cannot be matched to the log: nothing is stored half.
TEST_F(OldUploadLog, ALogThatDoesNotFollowOnFromTheDatabaseIsRefusedAndKept) {
    struct Case {
        const char* what;
        std::string one, two;
        const char* says;
    };
    const Case cases[] = {
        {"a gap", header() + record(1, session(1), "3:1:0", 1) + record(2, session(1), "3:1:0", 2),
         header() + record(4, session(1), "3:1:0", 4), "misses upload 3"},
        {"another log's file", header() + record(1, session(1), "3:1:0", 1),
         header("ffffffffffffffffffffffffffffffff") + record(2, session(1), "3:1:0", 2), "another upload log"},
        {"not a log", std::string(100, 'x'), "", "not an upload log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(fs::path(log.string() + ".1"), c.one);
        write(fs::path(log.string() + ".2"), c.two);
        try {
            takeIn();
            ADD_FAILURE() << "taken in";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::exists(log.string() + ".1"));
        EXPECT_EQ(store->uploadCount(), 0);
    }
}

}  // namespace
