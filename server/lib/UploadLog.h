#pragma once
// An upload log in front of a store. An upload is acknowledged once it is on disk in the log: the
// callers of one moment share one write and one fdatasync. A thread of the log then stores the logged
// uploads in the database in large runs, each run with the log's mark in the same transaction, so
// the database always tells how far the log is stored. At opening, whatever the log holds beyond that
// mark (the server stopped before storing it) is stored first.
//
// The log is two files, PATH.1 and PATH.2: records are appended to one until it holds fileBytes and
// every record of the other is stored; then the other is written over from its start. A record names
// its number and carries a checksum, so reading a file stops at its first record that is torn or
// left from an earlier round.
//
// Reads wait until every upload acknowledged before them is stored, so they see what an upload's
// answer promised. Errors and known achievements go to the store directly.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Store.h"

namespace parlevo::server {

struct UploadLogOptions {
    // The log's files are this path with ".1" and ".2" appended.
    std::filesystem::path path;
    // A file is written over from its start once it holds this much and the other is stored. Both
    // files are written out to this size when the log is made.
    int64_t fileBytes = int64_t{16} << 20;
    // Uploads logged and not yet stored, at most: past it, new uploads wait for the database. They
    // are held in memory too, a few KiB each.
    size_t mostWaiting = 65536;
    // Uploads stored in one transaction, at most.
    size_t mostPerRun = 32768;
    // How long the uploads of a run are gathered before it is stored, unless it is half full sooner
    // or a read waits. A larger run writes each page of the sessions' latest states once for more
    // uploads, and so writes far less to the disk in all.
    int gatherMilliseconds = 1000;
    // How long a read waits for the database to store what was acknowledged before it.
    int readWaitSeconds = 30;
    // Told of failures the log works around: runs stored again one upload at a time, uploads the
    // database refuses and that are set aside in PATH.refused, uploads left for the next start.
    std::function<void(const std::string&)> warn;
};

// Puts the log in front of the store, after storing what it holds beyond the store's mark of it.
// Throws std::runtime_error naming the file at fault: a file that is not an upload log, a log used by
// another running server, a log whose records do not follow on from what the database stored.
std::unique_ptr<Store> openUploadLog(std::unique_ptr<Store> store, UploadLogOptions options);

}  // namespace parlevo::server
