// Placeholder until the SQLite store lands.
#include <stdexcept>

#include "Store.h"

namespace parlevo::server {
std::unique_ptr<Store> openSqliteStore(const std::string& path) {
    throw std::runtime_error(path + ": SQLite storage is not built yet");
}
}  // namespace parlevo::server
