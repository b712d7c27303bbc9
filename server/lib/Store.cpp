/*
 * Picks the backend by the address's prefix; whatever lacks a PostgreSQL scheme is an SQLite path.
 */
#include "Store.h"

namespace parlevo::server {

std::unique_ptr<Store> openStore(const std::string& address) {
    if (address.starts_with("postgresql://") || address.starts_with("postgres://")) return openPostgresStore(address);
    return openSqliteStore(address);
}

}  // namespace parlevo::server
