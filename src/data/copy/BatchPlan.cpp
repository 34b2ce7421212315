#include "data/copy/BatchPlan.h"

#include "data/copy/InsertBatch.h"

#include <algorithm>
#include <cmath>

namespace tolvane::data {
namespace {

// Costs of a Firebird 3 server, measured over loopback on two cores
// (bench/import-bench, and statements of 2 to 200 integer columns and of
// mixed columns timed alone); they only decide between ways, so rough is
// enough.
//
// A row sent with an insert of its own: its round trip and this much a
// parameter (64 us a row of 8 integers, 172 us of 200).
constexpr double kParamAloneSeconds = 0.55e-6;
// A row in a statement of rows: this much, and this much a parameter, at up
// to kParamsPerStatement parameters a statement (12 us a row of 8, 192 us
// of 200: a very wide row is quicker alone even over loopback).
constexpr double kRowInBatchSeconds = 3e-6;
constexpr double kParamInBatchSeconds = 1.15e-6;
// Preparing a statement of rows: this much a parameter, at up to
// kParamsPerStatement parameters (66 ms for 2,000, whatever the width).
constexpr double kPrepareParamSeconds = 33e-6;

double PrepareSeconds(double params) {
    const double past = params / InsertBatch::kParamsPerStatement;
    return kPrepareParamSeconds * params * std::max(1.0, std::pow(past, 0.75));
}

double RowInBatchSeconds(int paramsPerRow, double params) {
    const double past = params / InsertBatch::kParamsPerStatement;
    return (kRowInBatchSeconds + kParamInBatchSeconds * paramsPerRow) * (past > 1 ? 1 + 0.25 * std::log2(past) : 1);
}

double InStatementsSeconds(long long rows, int paramsPerRow, double roundTrip, int statementRows) {
    const double params = static_cast<double>(statementRows) * paramsPerRow;
    const double calls = std::ceil(static_cast<double>(rows) / statementRows);
    return PrepareSeconds(params) + (calls + 1) * roundTrip +
           static_cast<double>(rows) * RowInBatchSeconds(paramsPerRow, params);
}

}  // namespace

int PlanBatchRows(long long rows, int paramsPerRow, double roundTripSeconds) {
    if (rows < 2 || paramsPerRow < 1) return 1;
    const double oneByOne = static_cast<double>(rows) * (roundTripSeconds + kParamAloneSeconds * paramsPerRow);
    int best = 1;
    double bestSeconds = oneByOne;
    // Statements of the usual parameters, and of two, four and eight times as many.
    for (int times = 1; times <= 8; times *= 2) {
        const long long fit = std::max<long long>(1, static_cast<long long>(InsertBatch::kParamsPerStatement) * times /
                                                         paramsPerRow);
        const int statementRows = static_cast<int>(std::min<long long>({fit, rows, InsertBatch::kMostRows}));
        if (statementRows < 2) continue;
        const double seconds = InStatementsSeconds(rows, paramsPerRow, roundTripSeconds, statementRows);
        if (seconds < bestSeconds) {
            best = statementRows;
            bestSeconds = seconds;
        }
        if (statementRows == rows) break;  // larger ones would hold the same rows
    }
    return best;
}

}  // namespace tolvane::data
