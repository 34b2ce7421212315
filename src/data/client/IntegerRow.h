#pragma once
// The one row of a select of whole numbers, run, fetched and answered with
// one call: for counts and the like, where a prepared statement would cost
// round trips of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

class Connection;
class Transaction;

// The `columns` values of the row `sql` selects in `transaction`, as BIGINT;
// nullopt for a NULL.
std::vector<std::optional<int64_t>> ReadIntegerRow(Connection& database, Transaction& transaction,
                                                   const std::string& sql, int columns);

}  // namespace tolvane::data
