#pragma once
// Earlier versions of the server answered an upload once it was in a log of their own (PATH.1 and
// PATH.2), stored it in the database later and noted in the database how far the log was stored.
// Taking such a log in stores, in one transaction with that note, whatever it holds beyond it, and
// then removes its files; so a crash at any point stores every upload once.
#include <filesystem>
#include <functional>
#include <string>

#include "Store.h"

namespace parlevo::server {

// Returns how many uploads it stored; 0 when there is no such log. Throws std::runtime_error naming
// the file at fault (one that is not such a log, or that misses uploads the database does not have).
int64_t takeInOldUploadLog(Store& store, const std::filesystem::path& path,
                           const std::function<void(const std::string&)>& warn);

}  // namespace parlevo::server
