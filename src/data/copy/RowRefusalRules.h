#pragma once
// Which failures of an insert refuse the row and which end the run.
//
// A row is refused when the destination judges that row's values: a
// constraint, a unique or primary key, a foreign key, a NOT NULL column, a
// value that can't be converted, cut or held in the destination's character
// set, a trigger that rejects it, or the data layer's own required-field
// check. Anything else (disk, connection, server shutdown, lock conflict or
// deadlock, the transaction, a cancellation) is a fault of the run: it must
// escape so that the run rolls back, never be recorded as a refused row.

#include "data/copy/ImportReport.h"

#include <vector>

namespace tolvane::data {

class DataError;

// Whether an ISC status code (the first of the status vector) is a verdict on
// the row's values.
bool IsRowRefusalCode(long engineCode);

// Whether a status vector's codes (first to last) are a verdict on the row:
// its first code is one, or it is a "Dynamic SQL Error" about a parameter's
// value that a later code gives as one ("Malformed string", a conversion).
bool IsRowRefusalCodes(const std::vector<long>& engineCodes);

// Whether a failure raised while posting one row refuses that row: the data
// layer's own errors do, server errors as their code says.
bool IsRowRefusal(const DataError& error);

// Which line of a server's message names the cause, for a status vector's
// codes: after a "Dynamic SQL Error", the line of the first code that is a
// verdict on the row; otherwise the first line (0).
int CauseLine(const std::vector<long>& engineCodes);

// Why a row was refused, as a run keeps it: the message, its codes and the
// line of its cause.
RowRefusal RefusalOf(const DataError& error);

}  // namespace tolvane::data
