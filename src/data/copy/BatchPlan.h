#pragma once
// How many rows a copy into a database on a server sends in one statement.
//
// A statement of many rows (InsertBatch) saves a round trip a row, but the
// server first prepares it, in a time that grows with its parameters, and
// each of its runs takes a little longer per row the more parameters it
// has. A small table on a fast link is therefore quicker one insert a row;
// a large one through a slow link gains from statements larger than the
// usual. The choice weighs what each way is expected to take, from the
// link's measured round trip and costs measured on a Firebird 3 server
// (BatchPlan.cpp).

namespace tolvane::data {

// Rows a statement for a table of `rows` rows whose rows take
// `paramsPerRow` parameters each (InsertBatch::ParamsPerRow), when a call to
// the server takes `roundTripSeconds`: 1 sends every row with an insert of
// its own. Never more than `rows`, nor than InsertBatch::kMostRows; more
// than InsertBatch::kParamsPerStatement parameters only when the link is
// slow enough to pay for them.
int PlanBatchRows(long long rows, int paramsPerRow, double roundTripSeconds);

}  // namespace tolvane::data
