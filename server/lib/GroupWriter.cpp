/*
 * Queues uploads from any thread, stores them in groups on writer threads, and reports each
 * outcome on one further thread. An upload goes from submit() into waiting_, through take() and
 * store() in a writer's loop(), and then as an Answers entry to answerLoop(). mutex_ guards the
 * waiting side and answersMutex_ the answering side; no thread holds both at once. On destruction
 * the writers drain waiting_ first, and the answering thread ends after the last of them.
 */
#include "GroupWriter.h"

namespace parlevo::server {

GroupWriter::GroupWriter(Store& store, Options options) : store_(store), options_(options) {
    // Set before any thread starts: answerLoop() takes zero writers and an empty queue as its end,
    // and each loop() counts itself off here. A thread count of 0 becomes 1.
    writing_ = std::max<size_t>(1, options_.threads);
    for (size_t i = 0; i < writing_; ++i) threads_.emplace_back([this] { loop(); });
    answering_ = std::thread([this] { answerLoop(); });
}

GroupWriter::~GroupWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    answering_.join();
}

void GroupWriter::answerLoop() {
    for (;;) {
        Answers a;
        {
            std::unique_lock lock(answersMutex_);
            answersWake_.wait(lock, [&] { return !answers_.empty() || writing_ == 0; });
            if (answers_.empty()) return;  // every writer has ended, and all is answered
            a = std::move(answers_.front());
            answers_.pop_front();
        }
        auto& done = a.group.done;
        for (size_t i = 0; i < done.size(); ++i) done[i](a.errors.empty() ? nullptr : a.errors[i]);
    }
}

bool GroupWriter::submit(Upload upload, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (waiting_.uploads.size() >= options_.mostWaiting) return false;
        waiting_.uploads.push_back(std::move(upload));
        waiting_.done.push_back(std::move(done));
    }
    wake_.notify_one();
    return true;
}

GroupWriter::Group GroupWriter::take() {
    Group group;
    const size_t n = waiting_.uploads.size();
    if (n <= options_.mostPerGroup) {
        // Everything waiting: handed over whole, without moving an upload.
        std::swap(group, waiting_);
        waiting_.uploads.reserve(n);
        waiting_.done.reserve(n);
        return group;
    }
    // With 10000 waiting and a group limit of 4096, two calls take 4096 each from the front and a
    // third swaps out the remaining 1808. What stays behind is not forgotten, since a writer looks
    // at waiting_ again before it sleeps.
    const auto uploads = waiting_.uploads.begin(), uploadsEnd = uploads + static_cast<std::ptrdiff_t>(options_.mostPerGroup);
    const auto done = waiting_.done.begin(), doneEnd = done + static_cast<std::ptrdiff_t>(options_.mostPerGroup);
    group.uploads.assign(std::make_move_iterator(uploads), std::make_move_iterator(uploadsEnd));
    group.done.assign(std::make_move_iterator(done), std::make_move_iterator(doneEnd));
    waiting_.uploads.erase(uploads, uploadsEnd);
    waiting_.done.erase(done, doneEnd);
    return group;
}

void GroupWriter::loop() {
    for (;;) {
        Answers a;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !waiting_.uploads.empty() || stopping_; });
            if (waiting_.uploads.empty()) {  // stopping, and nothing is left
                lock.unlock();
                std::lock_guard answersLock(answersMutex_);
                // Changed under answersMutex_, or answerLoop() could test the old count, miss this
                // notice and sleep for ever.
                --writing_;
                answersWake_.notify_one();
                return;
            }
            a.group = take();
        }
        a.errors = store(a.group.uploads);
        {
            std::lock_guard lock(answersMutex_);
            answers_.push_back(std::move(a));
        }
        answersWake_.notify_one();
    }
}

std::vector<std::exception_ptr> GroupWriter::store(const std::vector<Upload>& uploads) {
    std::vector<std::exception_ptr> errors;
    try {
        store_.addUploads(uploads);
        return errors;
    } catch (...) {
        errors.assign(uploads.size(), std::current_exception());
    }
    // A lone upload has had its own try already, so its error stands.
    if (uploads.size() == 1) return errors;
    for (size_t i = 0; i < uploads.size(); ++i) {
        try {
            store_.addUploads(std::span(&uploads[i], 1));
            errors[i] = nullptr;
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    return errors;
}

}  // namespace parlevo::server
