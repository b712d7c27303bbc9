#include "GroupWriter.h"

namespace parlevo::server {

GroupWriter::GroupWriter(Store& store, Options options) : store_(store), options_(options) {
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
        for (size_t i = 0; i < a.done.size(); ++i) a.done[i](a.errors.empty() ? nullptr : a.errors[i]);
    }
}

bool GroupWriter::submit(Upload upload, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (waiting_.size() >= options_.mostWaiting) return false;
        waiting_.push_back({std::move(upload), std::move(done)});
    }
    wake_.notify_one();
    return true;
}

void GroupWriter::loop() {
    std::vector<Job> group;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
            if (waiting_.empty()) {  // stopping, and nothing is left
                lock.unlock();
                std::lock_guard answersLock(answersMutex_);
                --writing_;
                answersWake_.notify_one();
                return;
            }
            const size_t n = std::min(waiting_.size(), options_.mostPerGroup);
            group.clear();
            for (size_t i = 0; i < n; ++i) {
                group.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            }
        }
        Answers a = store(group);
        group.clear();
        {
            std::lock_guard lock(answersMutex_);
            answers_.push_back(std::move(a));
        }
        answersWake_.notify_one();
    }
}

GroupWriter::Answers GroupWriter::store(std::vector<Job>& group) {
    Answers a;
    std::vector<Upload> uploads;
    uploads.reserve(group.size());
    for (Job& j : group) {
        uploads.push_back(std::move(j.upload));
        a.done.push_back(std::move(j.done));
    }
    try {
        store_.addUploads(uploads);
        return a;
    } catch (...) {
        a.errors.assign(group.size(), std::current_exception());
    }
    if (group.size() == 1) return a;
    for (size_t i = 0; i < group.size(); ++i) {
        try {
            store_.addUploads(std::span(&uploads[i], 1));
            a.errors[i] = nullptr;
        } catch (...) {
            a.errors[i] = std::current_exception();
        }
    }
    return a;
}

}  // namespace parlevo::server
