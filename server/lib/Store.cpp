/*
 * Chooses the database backend by the address's prefix alone.
 */
#include "Store.h"

namespace parlevo::server {

std::unique_ptr<Store> openStore(const std::string& address, StoreOptions options) {
    if (address.starts_with("postgresql://") || address.starts_with("postgres://"))
        return openPostgresStore(address, options);
    return openSqliteStore(address, options);
}

}  // namespace parlevo::server
