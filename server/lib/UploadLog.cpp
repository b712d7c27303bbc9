#include "UploadLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "Query.h"

namespace parlevo::server {
namespace {

// A file begins with its header: the magic text, then the log's identity in 32 hexadecimal digits.
constexpr char Magic[] = "PARLEVO UPLOADS1";
constexpr size_t MagicBytes = sizeof Magic - 1;  // 16
constexpr size_t IdBytes = 32;
constexpr int64_t HeaderBytes = 64;

// A record: its marker, the payload's length, the upload's number, the payload, and a CRC-32 of the
// length, number and payload. Integers are little-endian.
constexpr uint32_t RecordMarker = 0x55504C56;  // "VLPU" as bytes
constexpr size_t RecordHead = 4 + 4 + 8;
constexpr size_t RecordTail = 4;
constexpr uint32_t MostPayload = 16u << 20;

std::runtime_error failure(const std::filesystem::path& file, const std::string& what) {
    return std::runtime_error(file.string() + ": " + what);
}
std::runtime_error systemFailure(const std::filesystem::path& file, const std::string& what) {
    return failure(file, what + ": " + std::strerror(errno));
}

// CRC-32 (the one of zlib, gzip and PNG).
uint32_t crc32(const char* data, size_t size) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const auto n = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        c = ::crc32(c, reinterpret_cast<const Bytef*>(data), n);
        data += n;
        size -= n;
    }
    return static_cast<uint32_t>(c);
}
// The CRC-32 of A followed by B, from the CRC-32 of each and the length of B.
uint32_t crc32Combine(uint32_t a, uint32_t b, size_t bBytes) {
    return static_cast<uint32_t>(::crc32_combine(a, b, static_cast<z_off_t>(bBytes)));
}

void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint64_t getLe(const char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}
void setLe(char* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putText(std::string& out, const std::string& text) {
    putU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// The record of one upload without its number: the head holds a zero there and the tail a zero
// checksum, both filled in by appendRecord once the upload's place in the log is known. Made by
// the caller itself, so that the one writing a group only copies.
struct Unnumbered {
    std::string bytes;
    uint32_t payloadCrc = 0;  // of the payload alone
};

Unnumbered encodeRecord(const Upload& u) {
    Unnumbered r;
    std::string& out = r.bytes;
    out.reserve(RecordHead + RecordTail + 64 + u.session.size() + u.achiv.size() + u.start.size() + u.end.size() +
                u.minimizations.size() + u.maximizations.size() + 8 * u.track.size());
    out.append(RecordHead, '\0');
    putText(out, u.session);
    putText(out, u.achiv);
    putText(out, u.start);
    putText(out, u.end);
    putText(out, trackText(u.track));
    putText(out, u.minimizations);
    putText(out, u.maximizations);
    putU32(out, static_cast<uint32_t>(u.platform));
    putU32(out, static_cast<uint32_t>(u.restart));
    putU64(out, static_cast<uint64_t>(u.receivedAt));
    const size_t payload = out.size() - RecordHead;
    r.payloadCrc = crc32(out.data() + RecordHead, payload);
    setLe(out.data(), RecordMarker, 4);
    setLe(out.data() + 4, payload, 4);
    out.append(RecordTail, '\0');
    return r;
}

// Appends the record with its number and its checksum (of the length, the number and the payload).
void appendRecord(std::string& out, int64_t number, const Unnumbered& r) {
    const size_t at = out.size();
    out += r.bytes;
    char* head = out.data() + at;
    setLe(head + 8, static_cast<uint64_t>(number), 8);
    const size_t payload = r.bytes.size() - RecordHead - RecordTail;
    setLe(out.data() + out.size() - RecordTail, crc32Combine(crc32(head + 4, RecordHead - 4), r.payloadCrc, payload), 4);
}

// Reads a payload; nothing when it does not hold an upload the server would have taken.
std::optional<Upload> readPayload(const char* p, size_t size) {
    size_t at = 0;
    const auto text = [&](std::string& into) {
        if (size - at < 4) return false;
        const auto n = static_cast<size_t>(getLe(p + at, 4));
        at += 4;
        if (size - at < n) return false;
        into.assign(p + at, n);
        at += n;
        return true;
    };
    Upload u;
    std::string track;
    if (!text(u.session) || !text(u.achiv) || !text(u.start) || !text(u.end) || !text(track) ||
        !text(u.minimizations) || !text(u.maximizations) || size - at != 16)
        return std::nullopt;
    u.platform = static_cast<int>(static_cast<int32_t>(getLe(p + at, 4)));
    u.restart = static_cast<int>(static_cast<int32_t>(getLe(p + at + 4, 4)));
    u.receivedAt = static_cast<int64_t>(getLe(p + at + 8, 8));
    auto flags = parseAchievementString(u.achiv);
    if (!flags) return std::nullopt;
    u.flags = std::move(*flags);
    try {
        u.track = trackFromText(track);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return u;
}

struct Logged {
    int64_t number;
    Upload upload;
};

std::string newIdentity() {
    std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (size_t i = 0; i < IdBytes; i += 8) {
        uint32_t v = device();
        for (int k = 0; k < 8; ++k, v >>= 4) id += digits[v & 15];
    }
    return id;
}

void writeAll(int fd, const std::filesystem::path& file, const char* data, size_t size, int64_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw systemFailure(file, "cannot write the upload log");
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
}

class LogFile {
public:
    LogFile(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw systemFailure(path_, "cannot open the upload log");
        // Each of the flushes that may run at once has a descriptor of its own: a failure of the
        // disk is then told to each of them, not only to the first that asks.
        for (int& fd : syncFds_) {
            fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                const int saved = errno;
                closeAll();
                errno = saved;
                throw systemFailure(path_, "cannot open the upload log");
            }
        }
    }
    ~LogFile() { closeAll(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }

    std::string readAll() const {
        std::ifstream in(path_, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw failure(path_, "cannot read the upload log");
        return bytes;
    }
    // The identity in the header; empty for a file with nothing in it yet.
    static std::string identity(const std::filesystem::path& path, const std::string& bytes) {
        if (bytes.empty()) return {};
        if (bytes.size() < static_cast<size_t>(HeaderBytes) || bytes.compare(0, MagicBytes, Magic) != 0)
            throw failure(path, "not an upload log of this server");
        return bytes.substr(MagicBytes, IdBytes);
    }
    void writeHeader(const std::string& id) {
        std::string header(Magic, MagicBytes);
        header += id;
        header.resize(static_cast<size_t>(HeaderBytes), '\0');
        writeAll(fd_, path_, header.data(), header.size(), 0);
        sync();
    }
    void sync() { syncDescriptor(fd_); }
    void sync(int slot) { syncDescriptor(syncFds_[slot]); }
    // Bytes of the file written so far, records or zeros. A record written over bytes the file already
    // has costs one flush of the data alone; one that makes the file longer also commits its new size.
    int64_t allocated = 0;
    // Makes the file hold at least `end` bytes, in steps of `step`: zeros, which no reading takes
    // for a record. Brought to the disk with the record written next.
    void allocate(int64_t end, int64_t step) {
        if (end <= allocated) return;
        const int64_t target = std::max(end, allocated + step);
        static const std::string zeros(1 << 20, '\0');
        for (int64_t at = allocated; at < target;) {
            const auto n = static_cast<size_t>(std::min<int64_t>(target - at, static_cast<int64_t>(zeros.size())));
            writeAll(fd_, path_, zeros.data(), n, at);
            at += static_cast<int64_t>(n);
        }
        allocated = target;
    }

    // The records at the start of the file that follow on from each other, up to the first one that
    // is torn, fails its checksum or does not continue the numbering.
    std::vector<Logged> records(const std::string& bytes) const {
        std::vector<Logged> out;
        size_t at = static_cast<size_t>(HeaderBytes);
        while (bytes.size() - at >= RecordHead + RecordTail) {
            const char* p = bytes.data() + at;
            if (getLe(p, 4) != RecordMarker) break;
            const auto payload = static_cast<uint32_t>(getLe(p + 4, 4));
            if (payload > MostPayload || bytes.size() - at - RecordHead - RecordTail < payload) break;
            const auto number = static_cast<int64_t>(getLe(p + 8, 8));
            if (!out.empty() && number != out.back().number + 1) break;
            if (getLe(p + RecordHead + payload, 4) != crc32(p + 4, RecordHead - 4 + payload)) break;
            auto upload = readPayload(p + RecordHead, payload);
            if (!upload)
                throw failure(path_, "the upload log holds a record that cannot be read, at byte " +
                                         std::to_string(at));
            out.push_back({number, std::move(*upload)});
            at += RecordHead + payload + RecordTail;
        }
        return out;
    }

private:
    void syncDescriptor(int fd) {
        if (::fdatasync(fd) != 0) throw systemFailure(path_, "cannot bring the upload log to the disk");
    }
    void closeAll() {
        for (int fd : {fd_, syncFds_[0], syncFds_[1]})
            if (fd >= 0) ::close(fd);
        fd_ = syncFds_[0] = syncFds_[1] = -1;
    }

    std::filesystem::path path_;
    int fd_ = -1;
    int syncFds_[2] = {-1, -1};
};

class LoggedStore final : public Store {
public:
    LoggedStore(std::unique_ptr<Store> store, UploadLogOptions options)
        : store_(std::move(store)), options_(std::move(options)) {
        const std::filesystem::path base = options_.path;
        files_[0] = std::make_unique<LogFile>(base.string() + ".1");
        files_[1] = std::make_unique<LogFile>(base.string() + ".2");
        refusedPath_ = base.string() + ".refused";
        // One server per log: a second one would write over the first's records.
        if (::flock(files_[0]->fd(), LOCK_EX | LOCK_NB) != 0)
            throw failure(files_[0]->path(), "the upload log is used by another running server");
        recover();
        applier_ = std::thread([this] { applyLoop(); });
    }

    ~LoggedStore() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        applierWake_.notify_all();
        if (applier_.joinable()) applier_.join();
        const int64_t left = logged_ - stored_;
        if (left > 0)
            warn(std::to_string(left) + " uploads stay in the upload log " + options_.path.string() +
                 " and are stored at the next start");
    }

    // The caller that finds nobody forming a group forms one of every upload queued, writes it and
    // brings it to the disk. Once it is written the next caller queued may form the next group, so
    // one group is written while the one before is still being brought to the disk. A group is
    // answered once it and every group before it are on the disk.
    // A waiting caller sleeps on its own job, not on the log's lock, and is woken after the lock is
    // let go: the callers of a group do not all crowd onto the lock at once when it is answered.
    void addUpload(const Upload& upload) override {
        const auto job = std::make_shared<Job>(upload);
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(job);
            if (!leading_ && syncing_ < MostSyncing) {
                leading_ = true;
                job->set(Job::Leading);
            }
        }
        if (job->awaitChange() == Job::Leading) {
            Wakes wakes;
            std::unique_lock lock(mutex_);
            logGroup(lock, wakes);
            lock.unlock();
            wakes.wake();
        }
        job->awaitDone();
        if (job->error) std::rethrow_exception(job->error);
    }

    void addLogged(std::span<const Upload> uploads, const LogMark& mark) override { store_->addLogged(uploads, mark); }
    int64_t loggedThrough(const std::string& log) override { return store_->loggedThrough(log); }
    void addError(const ErrorReport& report) override { store_->addError(report); }
    void addKnownAchievements(std::span<const int32_t> keys) override { store_->addKnownAchievements(keys); }

    std::vector<AchievementCount> achievementCounts() override {
        waitForStored();
        return store_->achievementCounts();
    }
    int64_t uploadCount() override {
        waitForStored();
        return store_->uploadCount();
    }
    Report report() override {
        waitForStored();
        return store_->report();
    }
    void forEachLatest(const std::function<void(const SessionState&)>& visit) override {
        waitForStored();
        store_->forEachLatest(visit);
    }

private:
    // One caller's upload. Shared by the caller and the group it is in, so that it is still there when
    // it is woken after the lock is let go, whether or not its caller has gone on.
    struct Job {
        explicit Job(const Upload& u) : record(encodeRecord(u)), upload(u) {}
        Unnumbered record;
        Upload upload;  // the copy that waits for the database
        enum State { Waiting, Leading, Done };
        std::exception_ptr error;  // set before the state is Done

        // Under the log's lock; the caller is woken by wake() once that lock is let go.
        void set(State s) {
            const std::lock_guard lock(mutex);
            state = s;
        }
        void wake() { changed.notify_one(); }
        State awaitChange() {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return state != Waiting; });
            return state;
        }
        void awaitDone() {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return state == Done; });
        }

    private:
        std::mutex mutex;  // the job's own, held only for a moment
        std::condition_variable changed;
        State state = Waiting;
    };
    using JobRef = std::shared_ptr<Job>;

    // The jobs whose state changed under the lock, woken once it is let go.
    struct Wakes {
        std::vector<JobRef> jobs;
        void wake() {
            for (const JobRef& j : jobs) j->wake();
            jobs.clear();
        }
    };

    void warn(const std::string& message) const {
        if (options_.warn) options_.warn(message);
    }

    // Stores what the log holds beyond the database's mark, then starts the log over in its first file.
    void recover() {
        std::string bytes[2] = {files_[0]->readAll(), files_[1]->readAll()};
        for (int i = 0; i < 2; ++i) files_[i]->allocated = std::max<int64_t>(HeaderBytes, static_cast<int64_t>(bytes[i].size()));
        std::string ids[2] = {LogFile::identity(files_[0]->path(), bytes[0]),
                              LogFile::identity(files_[1]->path(), bytes[1])};
        if (!ids[0].empty() && !ids[1].empty() && ids[0] != ids[1])
            throw failure(files_[1]->path(), "belongs to another upload log than " + files_[0]->path().string());
        id_ = !ids[0].empty() ? ids[0] : !ids[1].empty() ? ids[1] : newIdentity();
        bool made = false;
        for (int i = 0; i < 2; ++i)
            if (ids[i].empty()) {
                files_[i]->writeHeader(id_);
                // Written out in full once, so that records are written over bytes the file has.
                files_[i]->allocate(options_.fileBytes, 0);
                files_[i]->sync();
                made = true;
            }
        if (made) syncFolder();

        const int64_t through = store_->loggedThrough(id_);
        std::vector<Logged> beyond;
        int64_t highest = through;
        for (int i = 0; i < 2; ++i) {
            std::vector<Logged> records = files_[i]->records(bytes[i]);
            if (!records.empty()) highest = std::max(highest, records.back().number);
            lastInFile_[i] = records.empty() ? 0 : records.back().number;
            for (Logged& r : records)
                if (r.number > through) beyond.push_back(std::move(r));
        }
        std::sort(beyond.begin(), beyond.end(), [](const Logged& a, const Logged& b) { return a.number < b.number; });
        for (size_t i = 0; i < beyond.size(); ++i)
            if (beyond[i].number != through + 1 + static_cast<int64_t>(i))
                throw failure(options_.path,
                              "the upload log misses upload " + std::to_string(through + 1 + static_cast<int64_t>(i)) +
                                  " of its uploads beyond what the database stored (" + std::to_string(through) +
                                  "); it may belong to another database");
        if (!beyond.empty())
            warn("storing " + std::to_string(beyond.size()) + " uploads left in the upload log " +
                 options_.path.string());
        std::vector<Upload> left;
        left.reserve(beyond.size());
        for (Logged& r : beyond) left.push_back(std::move(r.upload));
        for (size_t at = 0; at < left.size(); at += options_.mostPerRun) {
            const size_t n = std::min(left.size() - at, options_.mostPerRun);
            if (!storeRun(std::span(left).subspan(at, n), through + 1 + static_cast<int64_t>(at), true))
                throw failure(options_.path, "the uploads left in the upload log cannot be stored");
        }
        next_ = highest + 1;
        logged_ = stored_ = highest;
        current_ = 0;
        offset_ = HeaderBytes;
        lastInFile_[0] = 0;  // written over from its start
    }

    void syncFolder() {
        std::filesystem::path folder = options_.path.parent_path();
        if (folder.empty()) folder = ".";
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw systemFailure(folder, "cannot open the folder of the upload log");
        const int rc = ::fsync(fd);
        ::close(fd);
        if (rc != 0) throw systemFailure(folder, "cannot bring the folder of the upload log to the disk");
    }

    struct Group {
        std::vector<JobRef> jobs;
        int64_t first = 0, last = 0;
    };

    // With the lock held on entry and on return, by the caller that forms the group; the file is
    // written without it. The jobs to wake are left in `wakes`, for once the lock is let go.
    void logGroup(std::unique_lock<std::mutex>& lock, Wakes& wakes) {
        // Room among the uploads waiting for the database; meanwhile later callers queue up.
        progress_.wait(lock, [&] { return waiting_.size() < options_.mostWaiting || broken_; });
        Group group;
        group.jobs.assign(queue_.begin(), queue_.end());
        queue_.clear();
        if (broken_) {
            fail(group, std::make_exception_ptr(std::runtime_error(brokenWhy_)), wakes);
            leading_ = false;
            passTheLead(wakes);
            return;
        }
        group.first = next_;
        group.last = next_ + static_cast<int64_t>(group.jobs.size()) - 1;
        next_ = group.last + 1;
        lock.unlock();
        std::string bytes;
        size_t total = 0;
        for (const JobRef& j : group.jobs) total += j->record.bytes.size();
        bytes.reserve(total);
        for (size_t i = 0; i < group.jobs.size(); ++i) {
            const int64_t number = group.first + static_cast<int64_t>(i);
            appendRecord(bytes, number, group.jobs[i]->record);
        }
        const auto size = static_cast<int64_t>(bytes.size());
        lock.lock();
        const int other = 1 - current_;
        if (offset_ > HeaderBytes && offset_ + size > options_.fileBytes && lastInFile_[other] <= stored_) {
            // Bringing this file to the disk would not bring the other's records: those in flight first.
            idle_.wait(lock, [&] { return syncing_ == 0; });
            current_ = other;
            offset_ = HeaderBytes;
        }
        LogFile& file = *files_[current_];
        const int64_t at = offset_;
        offset_ += size;
        lastInFile_[current_] = group.last;
        const int slot = slotBusy_[0] ? 1 : 0;
        lock.unlock();

        std::exception_ptr error;
        try {
            file.allocate(at + size, allocationStep());
            writeAll(file.fd(), file.path(), bytes.data(), bytes.size(), at);
        } catch (const std::exception&) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) {
            breakOff(error);
            fail(group, error, wakes);
            leading_ = false;
            passTheLead(wakes);
            return;
        }
        ++syncing_;
        slotBusy_[slot] = true;
        unanswered_.push_back(&group);
        leading_ = false;
        passTheLead(wakes);
        lock.unlock();
        wakes.wake();  // the next leader writes while this group is brought to the disk

        try {
            file.sync(slot);
        } catch (const std::exception&) {
            error = std::current_exception();
        }
        lock.lock();
        --syncing_;
        slotBusy_[slot] = false;
        if (error) {
            // This group and those written after it are not known to be on the disk.
            breakOff(error);
            while (!unanswered_.empty() && unanswered_.back()->first >= group.first) {
                fail(*unanswered_.back(), error, wakes);
                unanswered_.pop_back();
            }
        } else {
            // Every group written before this one was brought to the disk with it.
            while (!unanswered_.empty() && unanswered_.front()->last <= group.last) {
                answer(*unanswered_.front(), wakes);
                unanswered_.pop_front();
            }
        }
        passTheLead(wakes);
        idle_.notify_all();
    }

    void passTheLead(Wakes& wakes) {
        if (leading_ || queue_.empty() || syncing_ >= MostSyncing) return;
        leading_ = true;
        queue_.front()->set(Job::Leading);
        wakes.jobs.push_back(queue_.front());
    }

    void answer(Group& g, Wakes& wakes) {
        logged_ = std::max(logged_, g.last);
        for (JobRef& j : g.jobs) {
            waiting_.push_back(std::move(j->upload));
            j->set(Job::Done);
            wakes.jobs.push_back(std::move(j));
        }
        applierWake_.notify_one();
    }

    void fail(Group& g, const std::exception_ptr& error, Wakes& wakes) {
        for (JobRef& j : g.jobs) {
            j->error = error;
            j->set(Job::Done);
            wakes.jobs.push_back(std::move(j));
        }
    }

    // What the disk holds of a failed write is not known: no upload is taken any more.
    void breakOff(const std::exception_ptr& error) {
        if (broken_) return;
        broken_ = true;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            brokenWhy_ = std::string(e.what()) + "; uploads are refused until the server is restarted";
        }
        warn(brokenWhy_);
        progress_.notify_all();
    }

    int64_t allocationStep() const { return std::clamp<int64_t>(options_.fileBytes / 8, 64 << 10, 8 << 20); }

    // Runs are gathered for a moment: one large run costs the database far less than many small
    // ones. A read waiting for the uploads before it, or closing, ends the moment at once.
    void applyLoop() {
        std::unique_lock lock(mutex_);
        const size_t enough = std::max<size_t>(1, options_.mostPerRun / 2);
        for (;;) {
            applierWake_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
            applierWake_.wait_for(lock, std::chrono::milliseconds(options_.gatherMilliseconds),
                                  [&] { return waiting_.size() >= enough || stopping_ || readers_ > 0; });
            if (waiting_.empty()) return;
            const size_t n = std::min(waiting_.size(), options_.mostPerRun);
            std::vector<Upload> run(std::make_move_iterator(waiting_.begin()),
                                    std::make_move_iterator(waiting_.begin() + static_cast<ptrdiff_t>(n)));
            const int64_t first = stored_ + 1;
            lock.unlock();
            const bool stored = storeRun(run, first, false);
            lock.lock();
            if (!stored) return;  // stopping with the database failing: the rest waits in the log
            // Counted as waiting until stored (what is left of them was moved into the run).
            waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<ptrdiff_t>(n));
            stored_ = first + static_cast<int64_t>(n) - 1;
            progress_.notify_all();
        }
    }

    bool stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    // Stores the run with its mark. Should the database refuse it, each half is stored the same way,
    // so a run too large for the database is stored in smaller ones and one bad upload is found in
    // a few steps; one the database keeps refusing while it takes the mark is set aside in the
    // refused file, so that it holds up no other. While the database itself fails, the upload is
    // tried again and again; false when it still fails and the log is closing (or opening, with
    // atOpening). A failed attempt may have been stored all the same (a connection lost while its
    // commit was answered): the database's mark tells, and nothing is stored twice.
    // The run's uploads are numbered first, first + 1, ...
    bool storeRun(std::span<const Upload> run, int64_t first, bool atOpening) {
        bool warned = false;
        return storePart(run, first, atOpening, warned);
    }

    bool storePart(std::span<const Upload> run, int64_t first, bool atOpening, bool& warned) {
        const int64_t last = first + static_cast<int64_t>(run.size()) - 1;
        std::string why;
        try {
            store_->addLogged(run, {id_, last});
            return true;
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (storedThrough() >= last) return true;
        if (run.size() > 1) {
            if (!warned)
                warn("cannot store " + std::to_string(run.size()) + " logged uploads at once (" + why +
                     "); storing them in smaller runs");
            warned = true;
            const size_t half = run.size() / 2;
            return storePart(run.first(half), first, atOpening, warned) &&
                   storePart(run.subspan(half), first + static_cast<int64_t>(half), atOpening, warned);
        }
        const Upload& one = run.front();
        for (int attempt = 2;; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(2000, 50 * attempt)));
            try {
                store_->addLogged(run, {id_, first});
                return true;
            } catch (const std::exception& e) {
                why = e.what();
            }
            if (storedThrough() >= first) return true;
            if (attempt < 3) continue;
            // Does the database take anything? The mark it has already, written again, tells.
            bool databaseWorks = false;
            try {
                store_->addLogged({}, {id_, first - 1});
                databaseWorks = true;
            } catch (const std::exception&) {
                // It is the database that fails, not this upload.
            }
            if (databaseWorks) {
                try {
                    // Set aside first: should the server stop in between, it is set aside twice
                    // rather than lost.
                    setAside(first, one, why);
                    store_->addLogged({}, {id_, first});
                    warn("the database refused upload " + std::to_string(first) + " of session " + one.session +
                         " (" + why + "); it is set aside in " + refusedPath_.string());
                    return true;
                } catch (const std::exception&) {
                }
            }
            if (atOpening || stopping()) return false;
            if (attempt == 3) warn("the database stores nothing (" + why + "); trying again");
        }
    }

    // How far the database has stored this log; -1 when it cannot tell.
    int64_t storedThrough() {
        try {
            return store_->loggedThrough(id_);
        } catch (const std::exception&) {
            return -1;
        }
    }

    // One line per upload the database refused, with the reason, for the server's operator. On the
    // disk before the database's mark passes the upload, since the log is written over after that.
    void setAside(int64_t number, const Upload& u, const std::string& why) {
        std::ostringstream line;
        line << number << '\t' << u.session << '\t' << u.receivedAt << '\t' << u.achiv << '\t' << u.start << '\t'
             << u.end << '\t' << trackText(u.track) << '\t' << u.minimizations << '\t' << u.maximizations << '\t'
             << u.platform << '\t' << u.restart << '\t' << why << '\n';
        const bool made = !std::filesystem::exists(refusedPath_);
        const int fd = ::open(refusedPath_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw systemFailure(refusedPath_, "cannot set an upload aside");
        struct Closing {
            int fd;
            ~Closing() { ::close(fd); }
        } closing{fd};
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 0) throw systemFailure(refusedPath_, "cannot set an upload aside");
        const std::string text = line.str();
        writeAll(fd, refusedPath_, text.data(), text.size(), end);
        if (::fdatasync(fd) != 0) throw systemFailure(refusedPath_, "cannot set an upload aside");
        if (made) syncFolder();
    }

    void waitForStored() {
        std::unique_lock lock(mutex_);
        const int64_t target = logged_;
        if (stored_ >= target) return;
        ++readers_;
        applierWake_.notify_one();
        const bool stored = progress_.wait_for(lock, std::chrono::seconds(options_.readWaitSeconds),
                                               [&] { return stored_ >= target; });
        --readers_;
        if (!stored)
            throw failure(options_.path, "the database is behind: " + std::to_string(target - stored_) +
                                             " acknowledged uploads wait to be stored");
    }

    std::unique_ptr<Store> store_;
    UploadLogOptions options_;
    std::unique_ptr<LogFile> files_[2];
    std::filesystem::path refusedPath_;
    std::string id_;

    std::mutex mutex_;
    // Groups written at most while others are brought to the disk, and the groups written and not yet
    // answered, in order.
    static constexpr int MostSyncing = 2;
    std::deque<JobRef> queue_;
    bool leading_ = false;
    int syncing_ = 0;
    bool slotBusy_[2] = {false, false};
    std::deque<Group*> unanswered_;
    int current_ = 0;
    int64_t offset_ = HeaderBytes;
    int64_t lastInFile_[2] = {0, 0};  // the number of the last record of each file's current round
    int64_t next_ = 1;                // the number the next upload gets
    int64_t logged_ = 0;              // every upload up to this number is on disk
    int64_t stored_ = 0;              // and up to this one in the database
    std::deque<Upload> waiting_;      // logged, not yet stored, in order: numbered from stored_ + 1
    bool broken_ = false;
    std::string brokenWhy_;
    bool stopping_ = false;
    int readers_ = 0;  // reads waiting for the database
    std::condition_variable applierWake_, progress_, idle_;
    std::thread applier_;
};

}  // namespace

std::unique_ptr<Store> openUploadLog(std::unique_ptr<Store> store, UploadLogOptions options) {
    return std::make_unique<LoggedStore>(std::move(store), std::move(options));
}

}  // namespace parlevo::server
