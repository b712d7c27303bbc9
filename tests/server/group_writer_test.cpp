#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "GroupWriter.h"

namespace {

using namespace parlevo::server;
using namespace std::chrono_literals;

// A store that holds its first write at a gate until the test opens it, notes the sessions of every
// group it is given, and refuses any group with the session "bad" in it.
class GatedStore final : public Store {
public:
    void addUploads(std::span<const Upload> uploads, const LogMark*) override {
        std::unique_lock lock(mutex);
        std::vector<std::string> group;
        for (const Upload& u : uploads) group.push_back(u.session);
        if (groups.empty()) {
            held = true;
            changed.notify_all();
            if (!changed.wait_for(lock, 10s, [&] { return open; })) throw std::runtime_error("the gate was never opened");
        }
        groups.push_back(group);
        for (const auto& s : group)
            if (s == "bad") throw std::runtime_error("refused");
    }
    int64_t loggedThrough(const std::string&) override { return 0; }
    void addError(const ErrorReport&) override {}
    void addKnownAchievements(std::span<const int32_t>) override {}
    std::vector<AchievementCount> achievementCounts() override { return {}; }
    int64_t uploadCount() override { return 0; }
    Report report() override { return {}; }
    void forEachLatest(const std::function<void(const SessionState&)>&) override {}

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, open = false;
    std::vector<std::vector<std::string>> groups;
};

Upload named(const std::string& session) {
    Upload u;
    u.session = session;
    return u;
}

// What waits while a group is being stored goes in the next groups, in the order it came, none
// larger than a group may be; past the waiting bound an upload is refused at once; a refused group
// is stored again one upload at a time; every upload is answered exactly once.
TEST(GroupWriterTest, WaitingUploadsAreStoredInOrderInBoundedGroupsAndEachIsAnsweredOnce) {
    struct Case {
        std::vector<std::string> waiting;  // submitted while the first upload is held
        std::vector<std::vector<std::string>> groups;
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {{"1", "2", "3", "4", "5", "6", "7"}, {{"0"}, {"1", "2", "3"}, {"4", "5", "6"}, {"7"}}, {}},
        {{"1", "bad", "3"}, {{"0"}, {"1", "bad", "3"}, {"1"}, {"bad"}, {"3"}}, {"bad"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiting.size());
        GatedStore store;
        std::mutex mutex;
        std::condition_variable answered;
        std::vector<std::string> answers, failed;
        const auto done = [&](const std::string& session) {
            return [&, session](std::exception_ptr e) {
                std::lock_guard lock(mutex);
                answers.push_back(session);
                if (e) failed.push_back(session);
                answered.notify_all();
            };
        };
        size_t expected = 1;
        {
            GroupWriter writer(store, {1, c.waiting.size(), 3});
            ASSERT_TRUE(writer.submit(named("0"), done("0")));
            {
                std::unique_lock lock(store.mutex);
                ASSERT_TRUE(store.changed.wait_for(lock, 10s, [&] { return store.held; }));
            }
            for (const auto& s : c.waiting) ASSERT_TRUE(writer.submit(named(s), done(s)));
            EXPECT_FALSE(writer.submit(named("too many"), done("too many")));
            expected += c.waiting.size();
            {
                std::lock_guard lock(store.mutex);
                store.open = true;
            }
            store.changed.notify_all();
            std::unique_lock lock(mutex);
            ASSERT_TRUE(answered.wait_for(lock, 10s, [&] { return answers.size() == expected; }));
        }
        std::vector<std::string> all{"0"};
        all.insert(all.end(), c.waiting.begin(), c.waiting.end());
        EXPECT_EQ(answers, all);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(store.groups, c.groups);
    }
}

}  // namespace
