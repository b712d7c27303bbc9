#include "GroupWriter.h"

namespace parlevo::server {

GroupWriter::GroupWriter(Store& store, Options options) : store_(store), options_(options) {
    for (size_t i = 0; i < std::max<size_t>(1, options_.threads); ++i) threads_.emplace_back([this] { loop(); });
}

GroupWriter::~GroupWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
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
            if (waiting_.empty()) return;  // stopping, and nothing is left
            const size_t n = std::min(waiting_.size(), options_.mostPerGroup);
            group.clear();
            for (size_t i = 0; i < n; ++i) {
                group.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            }
        }
        store(group);
        group.clear();  // the answers' hold on the callers goes with them
    }
}

void GroupWriter::store(std::vector<Job>& group) {
    std::vector<Upload> uploads;
    uploads.reserve(group.size());
    for (Job& j : group) uploads.push_back(std::move(j.upload));
    std::exception_ptr failed;
    try {
        store_.addUploads(uploads);
    } catch (...) {
        failed = std::current_exception();
    }
    if (!failed || group.size() == 1) {
        for (Job& j : group) j.done(failed);
        return;
    }
    for (size_t i = 0; i < group.size(); ++i) {
        std::exception_ptr mine;
        try {
            store_.addUploads(std::span(&uploads[i], 1));
        } catch (...) {
            mine = std::current_exception();
        }
        group[i].done(mine);
    }
}

}  // namespace parlevo::server
