// A file layer for SQLite over the default one that gathers the write-ahead log's writes and hands
// them to the file system at once. SQLite writes each logged page as two calls (the frame's header,
// then the page), so a commit of a group of uploads cost a hundred or more system calls before its
// flush; here the frames that follow one another become one write, made when SQLite asks for the
// flush (or reads, or asks the file's size). Nothing is acknowledged earlier than before: the data
// reaches the file before the flush that makes the commit durable, and other connections see the
// frames only after that flush, through the shared index.
#include "WalWriteBatching.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace parlevo::server {
namespace {

// Past this much gathered, the log is written out even before the flush.
constexpr size_t MostGathered = 4u << 20;
// The default layer writes less than 128 KiB in one call (it takes a longer write for a full disk).
constexpr size_t MostPerWrite = 64u << 10;

struct File {
    sqlite3_file base;        // what SQLite sees
    sqlite3_file* real;       // the default layer's file
    bool gathers;             // a write-ahead log
    std::vector<char>* gathered;
    sqlite3_int64 from;       // the offset of gathered[0]
};

sqlite3_vfs* lower() { return sqlite3_vfs_find(nullptr); }
File& of(sqlite3_file* f) { return *reinterpret_cast<File*>(f); }

int writeOut(File& f) {
    if (!f.gathered || f.gathered->empty()) return SQLITE_OK;
    int rc = SQLITE_OK;
    for (size_t done = 0; done < f.gathered->size() && rc == SQLITE_OK; done += MostPerWrite) {
        const size_t n = std::min(MostPerWrite, f.gathered->size() - done);
        rc = f.real->pMethods->xWrite(f.real, f.gathered->data() + done, static_cast<int>(n),
                                      f.from + static_cast<sqlite3_int64>(done));
    }
    f.gathered->clear();
    return rc;
}

int close(sqlite3_file* p) {
    File& f = of(p);
    int rc = writeOut(f);
    const int closed = f.real->pMethods->xClose(f.real);
    if (rc == SQLITE_OK) rc = closed;
    delete f.gathered;
    std::free(f.real);
    return rc;
}
int read(sqlite3_file* p, void* out, int n, sqlite3_int64 at) {
    File& f = of(p);
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return f.real->pMethods->xRead(f.real, out, n, at);
}
int write(sqlite3_file* p, const void* data, int n, sqlite3_int64 at) {
    File& f = of(p);
    if (!f.gathers) return f.real->pMethods->xWrite(f.real, data, n, at);
    auto& g = *f.gathered;
    if (!g.empty() && at != f.from + static_cast<sqlite3_int64>(g.size()))
        if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    if (g.empty()) f.from = at;
    const auto* bytes = static_cast<const char*>(data);
    g.insert(g.end(), bytes, bytes + n);
    return g.size() >= MostGathered ? writeOut(f) : SQLITE_OK;
}
int truncate(sqlite3_file* p, sqlite3_int64 size) {
    File& f = of(p);
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return f.real->pMethods->xTruncate(f.real, size);
}
int sync(sqlite3_file* p, int flags) {
    File& f = of(p);
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return f.real->pMethods->xSync(f.real, flags);
}
int fileSize(sqlite3_file* p, sqlite3_int64* size) {
    File& f = of(p);
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return f.real->pMethods->xFileSize(f.real, size);
}
int lock(sqlite3_file* p, int level) { return of(p).real->pMethods->xLock(of(p).real, level); }
int unlock(sqlite3_file* p, int level) {
    File& f = of(p);
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return f.real->pMethods->xUnlock(f.real, level);
}
int checkReservedLock(sqlite3_file* p, int* out) {
    return of(p).real->pMethods->xCheckReservedLock(of(p).real, out);
}
int fileControl(sqlite3_file* p, int op, void* arg) {
    File& f = of(p);
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return f.real->pMethods->xFileControl(f.real, op, arg);
}
int sectorSize(sqlite3_file* p) { return of(p).real->pMethods->xSectorSize(of(p).real); }
int deviceCharacteristics(sqlite3_file* p) {
    return of(p).real->pMethods->xDeviceCharacteristics(of(p).real);
}
int shmMap(sqlite3_file* p, int page, int size, int extend, void volatile** out) {
    sqlite3_file* r = of(p).real;
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmMap(r, page, size, extend, out) : SQLITE_IOERR;
}
int shmLock(sqlite3_file* p, int offset, int n, int flags) {
    sqlite3_file* r = of(p).real;
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmLock(r, offset, n, flags) : SQLITE_IOERR;
}
void shmBarrier(sqlite3_file* p) {
    sqlite3_file* r = of(p).real;
    if (r->pMethods->iVersion >= 2) r->pMethods->xShmBarrier(r);
}
int shmUnmap(sqlite3_file* p, int deleteFlag) {
    sqlite3_file* r = of(p).real;
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmUnmap(r, deleteFlag) : SQLITE_OK;
}
int fetch(sqlite3_file* p, sqlite3_int64 at, int n, void** out) {
    File& f = of(p);
    *out = nullptr;
    if (f.real->pMethods->iVersion < 3) return SQLITE_OK;
    if (const int rc = writeOut(f); rc != SQLITE_OK) return rc;
    return f.real->pMethods->xFetch(f.real, at, n, out);
}
int unfetch(sqlite3_file* p, sqlite3_int64 at, void* page) {
    sqlite3_file* r = of(p).real;
    return r->pMethods->iVersion >= 3 ? r->pMethods->xUnfetch(r, at, page) : SQLITE_OK;
}

const sqlite3_io_methods Methods = {
    3,        close,  read,     write,     truncate,   sync,   fileSize, lock,  unlock,
    checkReservedLock, fileControl, sectorSize, deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap,
    fetch,    unfetch,
};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* p, int flags, int* outFlags) {
    File& f = of(p);
    f.base.pMethods = nullptr;
    sqlite3_vfs* below = lower();
    f.real = static_cast<sqlite3_file*>(std::calloc(1, static_cast<size_t>(below->szOsFile)));
    if (!f.real) return SQLITE_NOMEM;
    const int rc = below->xOpen(below, name, f.real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f.real->pMethods) f.real->pMethods->xClose(f.real);
        std::free(f.real);
        return rc;
    }
    f.gathers = (flags & SQLITE_OPEN_WAL) != 0;
    f.gathered = f.gathers ? new (std::nothrow) std::vector<char>() : nullptr;
    f.from = 0;
    if (f.gathers && !f.gathered) {
        f.real->pMethods->xClose(f.real);
        std::free(f.real);
        return SQLITE_NOMEM;
    }
    f.base.pMethods = &Methods;
    return SQLITE_OK;
}

// The rest is the default layer's own.
int remove(sqlite3_vfs*, const char* name, int syncDir) { return lower()->xDelete(lower(), name, syncDir); }
int access(sqlite3_vfs*, const char* name, int flags, int* out) { return lower()->xAccess(lower(), name, flags, out); }
int fullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return lower()->xFullPathname(lower(), name, n, out);
}
void* dlOpen(sqlite3_vfs*, const char* name) { return lower()->xDlOpen(lower(), name); }
void dlError(sqlite3_vfs*, int n, char* out) { lower()->xDlError(lower(), n, out); }
void (*dlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return lower()->xDlSym(lower(), handle, symbol); }
void dlClose(sqlite3_vfs*, void* handle) { lower()->xDlClose(lower(), handle); }
int randomness(sqlite3_vfs*, int n, char* out) { return lower()->xRandomness(lower(), n, out); }
int sleep(sqlite3_vfs*, int us) { return lower()->xSleep(lower(), us); }
int currentTime(sqlite3_vfs*, double* out) { return lower()->xCurrentTime(lower(), out); }
int lastError(sqlite3_vfs*, int n, char* out) { return lower()->xGetLastError(lower(), n, out); }
int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    sqlite3_vfs* below = lower();
    if (below->iVersion >= 2 && below->xCurrentTimeInt64) return below->xCurrentTimeInt64(below, out);
    double days = 0;
    const int rc = below->xCurrentTime(below, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

}  // namespace

const char* walWriteBatchingVfs() {
    static std::once_flag once;
    static sqlite3_vfs vfs;
    std::call_once(once, [] {
        std::memset(&vfs, 0, sizeof vfs);
        vfs.iVersion = 2;
        vfs.szOsFile = sizeof(File);
        vfs.mxPathname = lower()->mxPathname;
        vfs.zName = "parlevo-wal-batching";
        vfs.xOpen = open;
        vfs.xDelete = remove;
        vfs.xAccess = access;
        vfs.xFullPathname = fullPathname;
        vfs.xDlOpen = dlOpen;
        vfs.xDlError = dlError;
        vfs.xDlSym = dlSym;
        vfs.xDlClose = dlClose;
        vfs.xRandomness = randomness;
        vfs.xSleep = sleep;
        vfs.xCurrentTime = currentTime;
        vfs.xGetLastError = lastError;
        vfs.xCurrentTimeInt64 = currentTimeInt64;
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

}  // namespace parlevo::server
