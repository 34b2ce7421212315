/*
 * Raises generators of the destination in two passes, each skipping those that are already high
 * enough. The first compares values by generator name with the origin's; the second compares each
 * identity generator of the given tables with the highest key stored in its column. Both move by a
 * difference through one catalogue session, and the second reads its starting value afresh, so it
 * builds on what the first has done.
 */
#include "data/database/GeneratorAdvance.h"

#include "data/catalogue/DatabaseCatalogue.h"
#include "data/client/CatalogueQuery.h"
#include "data/client/Connection.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <map>

namespace tolvane::data {
namespace {

// Takes the first column of the first row. No row and a NULL both give `whenNull`, so the caller
// chooses what an empty result means.
long long ScalarNumber(CatalogueSession& session, const std::string& sql, long long whenNull) {
    const auto rows = session.QueryOnce(sql);
    if (rows.empty() || !rows[0][0]) return whenNull;
    return std::stoll(*rows[0][0]);
}

// Moves the generator forward by the difference, which is atomic and
// immediate; a generator another attachment moved meanwhile only ends higher.
void MoveForward(CatalogueSession& session, Connection& database, const std::string& generator, long long by) {
    // RDB$DATABASE holds exactly one row, so gen_id is evaluated once and the step is added once.
    session.QueryOnce("select gen_id(" + WriteName(generator, database.SQLDialect()) + ", " + std::to_string(by) +
                      ") from RDB$DATABASE");
}

}  // namespace

std::vector<GeneratorMove> AdvanceGenerators(Connection& origin, Connection& destination,
                                             const std::vector<std::string>& tables) {
    std::map<std::string, long long> originValues;
    for (const GeneratorValue& g : ReadGenerators(origin)) originValues[g.name] = g.value;
    const std::vector<GeneratorValue> destinationGenerators = ReadGenerators(destination);
    const std::vector<IdentityColumn> identities = ReadIdentityColumns(destination);

    std::vector<GeneratorMove> moves;
    CatalogueSession session(destination);
    const int dialect = destination.SQLDialect();
    for (const GeneratorValue& g : destinationGenerators) {
        const auto it = originValues.find(g.name);
        // With 145 in the origin, a destination at 120 is moved by 25, while one at 145 or 150 is
        // left alone.
        if (it == originValues.end() || it->second <= g.value) continue;
        MoveForward(session, destination, g.name, it->second - g.value);
        moves.push_back({g.name, "origin", g.value, it->second});
    }
    for (const IdentityColumn& column : identities) {
        if (std::find(tables.begin(), tables.end(), column.table) == tables.end()) continue;
        const std::string generator = WriteName(column.generator, dialect);
        // A step of 0 reads the generator without moving it. The list read earlier could be out of
        // date here, as the loop above may have moved this same generator.
        const long long current = ScalarNumber(session, "select gen_id(" + generator + ", 0) from RDB$DATABASE", 0);
        const std::string highestSql = "select max(" + WriteName(column.field, dialect) + ") from " +
                                       WriteName(column.table, dialect);
        // An empty table has a NULL maximum, which becomes `current` and so is skipped by the next
        // test.
        const long long highest = ScalarNumber(session, highestSql, current);
        if (highest <= current) continue;
        MoveForward(session, destination, column.generator, highest - current);
        moves.push_back({column.generator, column.table + "." + column.field, current, highest});
    }
    return moves;
}

std::string DescribeMove(const GeneratorMove& move) {
    return move.generator + " moved from " + std::to_string(move.from) + " to " + std::to_string(move.to) + " (" +
           (move.reason == "origin" ? std::string("the origin's value") : "the highest " + move.reason) + ")";
}

}  // namespace tolvane::data
