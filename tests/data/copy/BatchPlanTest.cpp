// How many rows a statement takes into a server, by the table and the link.
#include "data/copy/BatchPlan.h"
#include "data/copy/InsertBatch.h"

#include <gtest/gtest.h>

using namespace tolvane::data;

namespace {

// Round trips of the links the benchmark measures: loopback, and a relay
// holding packets back 1 and 20 ms each way.
constexpr double kLoopback = 0.0001, kOneMs = 0.0025, kTwentyMs = 0.041;

}  // namespace

TEST(BatchPlanTest, SmallTablesOnAFastLinkGoOneRowACallAndLargeOnesInStatements) {
    struct Case {
        const char* what;
        long long rows;
        int paramsPerRow;
        double roundTrip;
        bool oneRowACall;
    } cases[] = {
        {"a hundred rows over loopback", 100, 4, kLoopback, true},
        {"a few hundred rows over loopback", 400, 8, kLoopback, true},
        {"a hundred thousand rows over loopback", 100000, 8, kLoopback, false},
        {"ten rows through 1 ms", 10, 8, kOneMs, false},
        {"a hundred rows through 20 ms", 100, 4, kTwentyMs, false},
        {"one row", 1, 8, kTwentyMs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int rows = PlanBatchRows(c.rows, c.paramsPerRow, c.roundTrip);
        EXPECT_EQ(rows == 1, c.oneRowACall) << rows;
        EXPECT_LE(rows, c.rows);
    }
}

TEST(BatchPlanTest, AStatementKeepsToTheUsualParametersUnlessTheLinkIsSlow) {
    // A large table over loopback takes statements of the usual parameters,
    // and a small one through 1 ms a statement of its own rows.
    for (int paramsPerRow : {2, 8, 40}) {
        SCOPED_TRACE(paramsPerRow);
        EXPECT_EQ(PlanBatchRows(100000, paramsPerRow, kLoopback), InsertBatch::kParamsPerStatement / paramsPerRow);
        EXPECT_EQ(PlanBatchRows(30, paramsPerRow, kOneMs), 30);
    }
    // Rows of 200 values are quicker one a call over loopback: the server's
    // work on a value in a statement of rows outweighs the round trip.
    EXPECT_EQ(PlanBatchRows(100000, 200, kLoopback), 1);
    EXPECT_GT(PlanBatchRows(100000, 200, kOneMs), 1);
    // Through 20 ms each way larger statements save more round trips than
    // their preparation costs; through 1 ms they save little.
    const int slow = PlanBatchRows(100000, 8, kTwentyMs);
    EXPECT_GT(slow * 8, 2 * InsertBatch::kParamsPerStatement) << slow;
    EXPECT_LE(slow, InsertBatch::kMostRows);
    EXPECT_LE(PlanBatchRows(100000, 8, kOneMs) * 8, 2 * InsertBatch::kParamsPerStatement);
}
