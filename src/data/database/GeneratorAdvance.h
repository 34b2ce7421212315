#pragma once
// After a database copy has committed: the destination's generators moved
// forward so that the next key they give is not one the copy brought in.
//
// Generators live outside transactions: a move can't be undone by a rollback,
// which is why it runs only once the copy is stored. A generator is never
// moved backwards (the destination may have given higher keys already).

#include <string>
#include <vector>

namespace tolvane::data {

class Connection;

struct GeneratorMove {
    std::string generator;
    std::string reason;  // "origin", or the identity column "TABLE.FIELD"
    long long from = 0, to = 0;
};

// Moves each destination generator that the origin has too (same name)
// forward to the origin's value, and the generator of each identity column of
// `tables` (destination names) forward to the column's highest value. Only
// moves that happened are returned, in the order made. Throws DataError or
// ServerError; moves made before a failure stay made.
std::vector<GeneratorMove> AdvanceGenerators(Connection& origin, Connection& destination,
                                             const std::vector<std::string>& tables);

// "EMP_NO_GEN moved from 0 to 145 (origin)".
std::string DescribeMove(const GeneratorMove& move);

}  // namespace tolvane::data
