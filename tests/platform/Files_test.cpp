/*
 * Exercises reading, atomic replacement, setting aside and clean-up of files on a real file
 * system. Every test starts with an empty folder of its own, and many end by comparing names()
 * with the exact set expected, so a leftover temporary or a lost file fails the test. Two kinds of
 * outcome are kept apart throughout: an absent file is an ordinary empty result of a read, while
 * something present but unreadable throws an error naming the path. FileSizeLimit makes a write
 * fail partway without needing a full disk.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <string>

#include "support/TestPlatform.h"

namespace fs = std::filesystem;
namespace files = parlevo::platform::files;
using parlevo::platform::DateTime;

namespace {

class FilesTest : public ::testing::Test {
protected:
    // Test name, process id and a counter together keep folders apart, both between processes
    // running at once and between repeats of one test within a process.
    void SetUp() override {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("parlevo-" + std::string(info->name()) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static void put(const fs::path& p, std::string_view content) {
        std::ofstream out(p, std::ios::binary);
        out << content;
    }
    // Lists one level only, dot files and folders included, so a temporary with a leading dot
    // shows up as well.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }

    fs::path folder;
};

// Lowers the largest file size this process may write, as a full disk would stop a write.
class FileSizeLimit {
public:
    // Crossing the limit raises SIGXFSZ, whose default action ends the process; ignoring it makes
    // the write fail with an error instead. Only the soft limit is lowered, so the destructor can
    // raise it again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit goes back up before the signal handler returns, so the default action is never in
    // force together with the low limit.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace

TEST_F(FilesTest, ReadGivesTheWholeFileOrNoneWhenAbsent) {
    // A NUL byte near the start, a byte order mark and non-ASCII text in the middle of the data
    // must all come back unchanged, which rules out C-string handling and any stripping of marks.
    std::string content(300'000, 'x');
    content[7] = '\0';
    content += "\xEF\xBB\xBFконец";
    put(folder / "a.json", content);
    EXPECT_EQ(files::read(folder / "a.json"), content);
    put(folder / "empty", "");
    // An empty file gives an empty string, not the nullopt that stands for a missing one.
    EXPECT_EQ(files::read(folder / "empty"), std::string());
    EXPECT_EQ(files::read(folder / "missing.json"), std::nullopt);
    EXPECT_EQ(files::read(folder / "no-folder" / "missing.json"), std::nullopt);
}

TEST_F(FilesTest, ReadOfSomethingUnreadableThrowsNamingIt) {
    fs::create_directory(folder / "Progress.json");
    try {
        files::read(folder / "Progress.json");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((folder / "Progress.json").string()), std::string::npos) << e.what();
    }
}

TEST_F(FilesTest, ReadRefusesWhatIsNotARegularFileOrTooLargeWithoutWaitingOnIt) {
    for (const auto& kind : parlevo::testing::specialFiles()) {
        SCOPED_TRACE(kind.name);
        const fs::path file = folder / "Progress.json";
        fs::remove(file);
        kind.make(file);
        try {
            files::read(file);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
        // Set aside as any unreadable file: the name is free again and the thing itself is kept.
        const fs::path aside = files::moveAside(file, DateTime::fromLocal(2024, 3, 15, 12, 0, 0));
        // symlink_status looks at the link itself. Plain exists() follows links and would report a
        // dangling one as gone even while its name is still taken.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside)));
        fs::remove(aside);
    }
}

TEST_F(FilesTest, SetAsideUnlessRegularLeavesRegularFilesAndLinksToThemAlone) {
    const DateTime now = DateTime::fromLocal(2024, 3, 15, 12, 0, 0);
    put(folder / "regular", "x");
    fs::create_symlink(folder / "regular", folder / "link");
    // Nothing to set aside is reported as nullopt, and a missing file counts as that too. The link
    // is judged by its target, so it stays in place.
    EXPECT_EQ(files::setAsideUnlessRegular(folder / "regular", now), std::nullopt);
    EXPECT_EQ(files::setAsideUnlessRegular(folder / "link", now), std::nullopt);
    EXPECT_EQ(files::setAsideUnlessRegular(folder / "missing", now), std::nullopt);
    EXPECT_EQ(names(), (std::set<std::string>{"link", "regular"}));

    fs::create_directory(folder / "folder");
    fs::create_symlink(folder / "nothing", folder / "dangling");
    ::mkfifo((folder / "fifo").c_str(), 0600);
    fs::create_symlink("/dev/zero", folder / "zero");
    for (const char* name : {"folder", "dangling", "fifo", "zero"}) {
        SCOPED_TRACE(name);
        // Here the links are dangling or lead to a device, so they are moved. The new name is the
        // old one plus the local time: "fifo" at 12:00:00 on 15 March 2024 becomes
        // "fifo.unreadable-20240315-120000".
        const auto aside = files::setAsideUnlessRegular(folder / name, now);
        ASSERT_TRUE(aside.has_value());
        EXPECT_EQ(aside->filename().string(), std::string(name) + ".unreadable-20240315-120000");
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name)));
    }
}

TEST_F(FilesTest, ReadHoldsAFileToTheLimitGiven) {
    const fs::path file = folder / "statistic.json";
    put(file, std::string(1000, 'a'));
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and throw at 999, with no shortened
    // text returned.
    EXPECT_EQ(files::read(file, 1000), std::string(1000, 'a'));
    EXPECT_THROW(files::read(file, 999), std::runtime_error);
    // A symlink to a regular file is read as the file.
    fs::create_symlink(file, folder / "link.json");
    EXPECT_EQ(files::read(folder / "link.json"), std::string(1000, 'a'));
}

TEST_F(FilesTest, WriteAtomicCreatesAndReplacesLeavingNoTemporaries) {
    const fs::path file = folder / "Progress.json";
    files::writeAtomic(file, "first version, rather long");
    EXPECT_EQ(files::read(file), "first version, rather long");
    const std::string big(1'500'000, 'b');
    files::writeAtomic(file, big);
    EXPECT_EQ(files::read(file), big);
    // Going from 1,500,000 bytes to five shows that no tail of the longer content survives a
    // replacement.
    files::writeAtomic(file, "short");
    EXPECT_EQ(files::read(file), "short");
    EXPECT_EQ(names(), std::set<std::string>{"Progress.json"});
}

TEST_F(FilesTest, WriteAtomicFailureThrowsAndKeepsTheOldFile) {
    const fs::path file = folder / "Progress.json";
    files::writeAtomic(file, "old content");
    {
        // 64 KiB is 65,536 bytes, so the write of 1,000,000 fails after it has begun. The block
        // ends the limit before the file is read back and the folder listed.
        FileSizeLimit limit(64 * 1024);
        try {
            files::writeAtomic(file, std::string(1'000'000, 'n'));
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(files::read(file), "old content");
    // The partly written temporary must be gone as well, not just the old content intact.
    EXPECT_EQ(names(), std::set<std::string>{"Progress.json"});
}

TEST_F(FilesTest, WriteAtomicIntoAMissingFolderOrOverAFolderThrows) {
    const fs::path missing = folder / "absent" / "Progress.json";
    try {
        files::writeAtomic(missing, "text");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    // A missing parent folder is an error; writing does not create it.
    EXPECT_FALSE(fs::exists(folder / "absent"));

    const fs::path occupied = folder / "statistic.json";
    fs::create_directory(occupied);
    // The file inside proves that the folder in the way keeps its content when the write over it
    // fails.
    put(occupied / "inside", "kept");
    EXPECT_THROW(files::writeAtomic(occupied, "text"), std::runtime_error);
    EXPECT_EQ(files::read(occupied / "inside"), "kept");
    EXPECT_EQ(names(), std::set<std::string>{"statistic.json"});
}

TEST_F(FilesTest, MoveAsideUsesTheLocalTimeAndNeverReplacesAnEarlierOne) {
    const fs::path file = folder / "Progress.json";
    const DateTime when = DateTime::fromLocal(2024, 3, 5, 7, 8, 9);
    const std::string stamped = "Progress.json.unreadable-20240305-070809";
    // Every pass moves a new file of the same name at the same second, so the stamp alone would
    // collide: the first gets the plain stamp, the next "-2", then "-3". Month, day and time are
    // padded to two digits, as in 20240305-070809.
    for (const std::string& expected : {stamped, stamped + "-2", stamped + "-3"}) {
        put(file, "damaged " + expected);
        const fs::path moved = files::moveAside(file, when);
        EXPECT_EQ(moved, folder / expected);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(files::read(moved), "damaged " + expected);
    }
    EXPECT_EQ(names(), (std::set<std::string>{stamped, stamped + "-2", stamped + "-3"}));
    EXPECT_THROW(files::moveAside(file, when), std::runtime_error);  // nothing left to move
}

TEST_F(FilesTest, RemoveStaleTemporariesRemovesOnlyTemporaries) {
    // A temporary has a leading dot, a file name, then ".tmp-" with anything or nothing after it.
    // Among the kept names, "Progress.json.tmp-1" lacks the dot and "..tmp-1" has no file name
    // between the dot and the marker.
    const std::set<std::string> stale = {".Progress.json.tmp-4242-0", ".statistic.json.tmp-x", ".device-id.tmp-"};
    const std::set<std::string> kept = {"Progress.json", ".hidden", "Progress.json.tmp-1", "..tmp-1",
                                        ".Progress.json.unreadable-20240305-070809"};
    for (const auto& n : stale) put(folder / n, "partial");
    for (const auto& n : kept) put(folder / n, "whole");
    // The name fits the pattern but belongs to a folder, and only files are removed.
    fs::create_directory(folder / ".folder.tmp-1");
    files::removeStaleTemporaries(folder);
    std::set<std::string> expected = kept;
    expected.insert(".folder.tmp-1");
    EXPECT_EQ(names(), expected);
    files::removeStaleTemporaries(folder / "absent");  // no folder yet: nothing to do
}
