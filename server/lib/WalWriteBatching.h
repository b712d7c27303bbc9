#pragma once

namespace parlevo::server {

// The name of an SQLite file layer over the default one that writes a write-ahead log's frames to the
// file system in one call per commit, when SQLite asks for the flush, rather than two calls per page.
// Registered at the first call. Only for connections in WAL mode with synchronous=FULL (every commit
// flushed): other connections may read the log's frames only once they are flushed.
const char* walWriteBatchingVfs();

}  // namespace parlevo::server
