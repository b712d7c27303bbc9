// Placeholder until the PostgreSQL store lands.
#include <stdexcept>

#include "Store.h"

namespace parlevo::server {
std::unique_ptr<Store> openPostgresStore(const std::string&) {
    throw std::runtime_error("PostgreSQL storage is not built yet");
}
}  // namespace parlevo::server
