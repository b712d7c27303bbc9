#pragma once
// Uploads waiting to be stored, and the threads that store them: each takes every upload waiting
// and stores them in one transaction, so the uploads of one moment share one commit and its flush,
// and answers each once the database has committed it. SQLite has one such thread, its only
// writer; PostgreSQL a few, whose commits its server spreads over its own flushes.
//
// A group the database refuses is stored again one upload at a time, so that one bad upload costs
// no other; a failure is told to the uploads it cost, and the next group tries again.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Store.h"

namespace parlevo::server {

class GroupWriter {
public:
    struct Options {
        size_t threads = 1;
        // Uploads waiting at most: past it, submit() refuses, and the client is told to come back.
        size_t mostWaiting = 16384;
        // Uploads stored in one transaction at most.
        size_t mostPerGroup = 4096;
    };
    // Null once the upload is committed, or why it is not.
    using Done = std::function<void(std::exception_ptr)>;

    GroupWriter(Store& store, Options options);
    // Stores what waits, answers it, then ends.
    ~GroupWriter();
    GroupWriter(const GroupWriter&) = delete;
    GroupWriter& operator=(const GroupWriter&) = delete;

    // False, without calling done, when too many uploads wait already.
    bool submit(Upload upload, Done done);

private:
    // A group: the uploads in their order and who is told of each.
    struct Group {
        std::vector<Upload> uploads;
        std::vector<Done> done;
    };
    struct Answers {
        Group group;  // its uploads are let go of by the answering thread, not the writer
        std::vector<std::exception_ptr> errors;  // one per upload, or none when all were stored
    };
    void loop();
    void answerLoop();
    // Takes the waiting uploads, at most a group's worth (with the lock held).
    Group take();
    std::vector<std::exception_ptr> store(const std::vector<Upload>& uploads);

    Store& store_;
    Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Group waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    // Answered by a thread of their own, so that a writer begins its next group at once.
    std::mutex answersMutex_;
    std::condition_variable answersWake_;
    std::deque<Answers> answers_;
    size_t writing_ = 0;  // writers still running
    std::thread answering_;
};

}  // namespace parlevo::server
