// An upload is answered only once the database's commit of it has reached the disk. The database's
// file system calls go through a layer of the test that holds every flush of the write-ahead log until
// the test lets it go: while it is held, no answer may come.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "HttpServer.h"
#include "ServerTestSupport.h"
#include "Service.h"
#include "support/TestPlatform.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::Digest;
using parlevo::servertest::session;
using parlevo::servertest::uploadQuery;
using namespace std::chrono_literals;

// The gate on flushes of files whose name ends in "-wal".
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int held = 0;      // flushes waiting at the gate now
    int flushed = 0;   // flushes of the log done
} gate;

sqlite3_vfs* base = nullptr;
sqlite3_io_methods methods;

struct GatedFile {
    sqlite3_file file;  // first: SQLite sees this
    bool log;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

int gatedSync(sqlite3_file* f, int flags) {
    auto* g = reinterpret_cast<GatedFile*>(f);
    if (g->log) {
        std::unique_lock lock(gate.mutex);
        ++gate.held;
        gate.changed.notify_all();
        gate.changed.wait(lock, [] { return gate.open; });
        --gate.held;
    }
    const int rc = g->real()->pMethods->xSync(g->real(), flags);
    if (g->log) {
        std::lock_guard lock(gate.mutex);
        ++gate.flushed;
    }
    return rc;
}

int gatedOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out) {
    auto* g = reinterpret_cast<GatedFile*>(f);
    const int rc = base->xOpen(base, name, g->real(), flags, out);
    if (rc != SQLITE_OK || !g->real()->pMethods) {
        f->pMethods = nullptr;
        return rc;
    }
    (void)vfs;
    const std::string n = name ? name : "";
    g->log = n.size() > 4 && n.compare(n.size() - 4, 4, "-wal") == 0;
    methods = *g->real()->pMethods;
    // Every call goes to the real file; only the flush passes the gate.
    methods.xClose = [](sqlite3_file* f2) { return reinterpret_cast<GatedFile*>(f2)->real()->pMethods->xClose(reinterpret_cast<GatedFile*>(f2)->real()); };
    methods.xRead = [](sqlite3_file* f2, void* b, int n2, sqlite3_int64 o) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xRead(r, b, n2, o); };
    methods.xWrite = [](sqlite3_file* f2, const void* b, int n2, sqlite3_int64 o) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xWrite(r, b, n2, o); };
    methods.xTruncate = [](sqlite3_file* f2, sqlite3_int64 s) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xTruncate(r, s); };
    methods.xSync = gatedSync;
    methods.xFileSize = [](sqlite3_file* f2, sqlite3_int64* s) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xFileSize(r, s); };
    methods.xLock = [](sqlite3_file* f2, int l) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xLock(r, l); };
    methods.xUnlock = [](sqlite3_file* f2, int l) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xUnlock(r, l); };
    methods.xCheckReservedLock = [](sqlite3_file* f2, int* o) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xCheckReservedLock(r, o); };
    methods.xFileControl = [](sqlite3_file* f2, int op, void* a) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xFileControl(r, op, a); };
    methods.xSectorSize = [](sqlite3_file* f2) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xSectorSize(r); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f2) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xDeviceCharacteristics(r); };
    methods.xShmMap = [](sqlite3_file* f2, int i, int s, int e, void volatile** p) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xShmMap(r, i, s, e, p); };
    methods.xShmLock = [](sqlite3_file* f2, int o, int n2, int fl) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xShmLock(r, o, n2, fl); };
    methods.xShmBarrier = [](sqlite3_file* f2) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); r->pMethods->xShmBarrier(r); };
    methods.xShmUnmap = [](sqlite3_file* f2, int d) { auto* r = reinterpret_cast<GatedFile*>(f2)->real(); return r->pMethods->xShmUnmap(r, d); };
    methods.iVersion = 2;
    f->pMethods = &methods;
    return rc;
}

// Registered once, as the default, before the test's store opens its file.
void installGate() {
    static sqlite3_vfs gated;
    if (base) return;
    base = sqlite3_vfs_find(nullptr);
    gated = *base;
    gated.zName = "gated";
    gated.szOsFile = static_cast<int>(sizeof(GatedFile)) + base->szOsFile;
    gated.xOpen = gatedOpen;
    sqlite3_vfs_register(&gated, 1);
}

TEST(Durability, AnUploadIsAnsweredOnlyAfterTheFlushOfItsCommit) {
    installGate();
    parlevo::testing::TempDir dir;
    auto store = openSqliteStore((dir.path() / "s.db").string());
    ServiceOptions o;
    o.digest = Digest;
    Service service{*store, StoryInfo{}, o, [] { return int64_t{1798053000}; }};
    HttpServer server(service, nullptr);
    const int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        int flushedBefore = 0;
        {
            std::lock_guard lock(gate.mutex);
            gate.open = false;
            flushedBefore = gate.flushed;
        }
        auto answer = std::async(std::launch::async, [&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(20);
            const auto r = c.Get("/statistic.php?" + uploadQuery(session(n), "3:0:1", Digest));
            std::lock_guard lock(gate.mutex);
            // The flush of the commit was done before the answer came.
            return std::pair{r ? r->status : 0, gate.flushed > flushedBefore};
        });
        {
            // The commit waits at the gate; meanwhile no answer comes.
            std::unique_lock lock(gate.mutex);
            ASSERT_TRUE(gate.changed.wait_for(lock, 10s, [] { return gate.held > 0; }));
        }
        EXPECT_EQ(answer.wait_for(300ms), std::future_status::timeout);
        {
            std::lock_guard lock(gate.mutex);
            gate.open = true;
        }
        gate.changed.notify_all();
        ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
        const auto [status, flushedFirst] = answer.get();
        EXPECT_EQ(status, 200);
        EXPECT_TRUE(flushedFirst);
    }
    server.stop();
    serving.join();
}

}  // namespace
