#pragma once
// The end of a broken cycle: the foreign-key fields a database copy inserted
// NULL are set to their origin values, once every table is in, in the copy's
// own destination transaction.

#include "data/catalogue/DatabaseCatalogue.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvane::data {

class Connection;
class Transaction;

struct BreakResult {
    long long updated = 0;  // destination rows whose fields were set
    // Rows whose fields could not be set (the server's reason with the row's
    // key): they stay NULL, the rest of the copy stands.
    std::vector<std::string> refused;
};

// The RDB$DB_KEY of every row of key.table whose fields of `key` are all
// NULL, read in `transaction`, sorted: before the copy, the rows SetBrokenKey
// must leave alone where the engine can't tell the rows a transaction wrote
// (Firebird 2.5, on-disk structure below 12).
std::vector<std::string> RowsWithKeyNull(Connection& destination, Transaction& transaction, const ForeignKey& key);

// For every origin row of originTable whose break fields are not all NULL,
// finds the destination row by rowKey (destination fields, as are those of
// key.nullableFields) and, when the copy's transaction wrote it and its break
// fields are all NULL as the copy inserted them, sets them to the origin's
// values: a row the copy refused or left as it was, or updated with its
// values already, keeps its own. With `rowsBefore` (RowsWithKeyNull before
// the copy), a row the copy wrote is one not among those; without, one
// whose RDB$RECORD_VERSION is the transaction's. Values
// go as the origin describes them and the server converts, so a key arrives
// as it was. originField gives the origin field paired with a destination
// field ("" when none: such a key can't be set and fails the call).
// checkCancel is called before each row. Faults of the run (not a refusal of
// one row, see IsRowRefusal) are thrown.
BreakResult SetBrokenKey(Connection& origin, Transaction& originTransaction, const std::string& originTable,
                         Connection& destination, Transaction& destinationTransaction, const ForeignKey& key,
                         const std::vector<std::string>& rowKey,
                         const std::function<std::string(const std::string&)>& originField,
                         const std::function<void()>& checkCancel,
                         const std::vector<std::string>* rowsBefore = nullptr);

}  // namespace tolvane::data
