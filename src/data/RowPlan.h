#pragma once
// How the rows of one origin become rows of one destination table, resolved
// once for a run: the field copies, and with an existing-rows mode how a row
// is matched and what an update writes. The table copy plans its rows so,
// and so does the database copy when it sends refused rows again.

#include "data/ExistingRows.h"
#include "data/FieldCopy.h"
#include "data/InsertBatch.h"

#include <string>
#include <vector>

namespace tolvane::data {

class DataSet;
class TableCursor;

// The copies of a run, destination field <- origin field, for the open
// destination and `mapping` ("DEST=ORIG" lines). Destination fields without
// a line, fields whose origin field does not exist, computed fields, and
// pairs that can't copy (an array into another shape) get none: they are
// inserted as NULL.
std::vector<FieldCopy> PlanRowCopy(const DataSet& origin, const TableCursor& destination,
                                   const std::vector<std::string>& mapping);

// How the open destination's rows are stored for `mode`, matched by `key`
// (destination field names); `nullOnInsert`: fields an insert leaves NULL
// (see RowMatching).
RowMatching PlanMatching(ExistingRows mode, const std::vector<std::string>& key, const DataSet& origin,
                         const TableCursor& destination, const std::vector<std::string>& mapping,
                         const std::vector<std::string>& nullOnInsert);

}  // namespace tolvane::data
