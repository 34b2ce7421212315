#pragma once
// The order in which a database copy fills its tables: parents before the
// children that refer to them, so that a child row finds its parent stored.
//
// Foreign keys between the copied tables make a graph; a cycle in it (A refers
// to B, B to A) has no such order. A cycle is broken at a foreign key with a
// nullable field of a table that has a key to find its rows by: the copy
// inserts that key's nullable fields NULL and sets them to their origin values
// once every table is in. As few keys are broken as the greedy choice finds.
// A cycle with no such key is named and copied as it comes: its rows are
// stored where their parents happen to be in.
//
// A self-reference is no cycle between tables: its rows are retried pass
// after pass instead, until the parents are in.

#include "data/catalogue/DatabaseCatalogue.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvane::data {

struct CopyOrder {
    // Every table given, each once: parents first; otherwise in the order given.
    std::vector<std::string> tables;
    // The foreign keys that are inserted NULL and set at the end.
    std::vector<ForeignKey> breaks;
    // Cycles that no key could break, each its tables in copy order.
    std::vector<std::vector<std::string>> unbroken;
};

// tables: the tables the copy fills (names as the catalogue has them); keys:
// the destination's foreign keys (those not between two of the tables are
// left aside); hasRowKey: whether a table's rows can be found again (a
// primary or unique key), which a break needs.
CopyOrder PlanCopyOrder(const std::vector<std::string>& tables, const std::vector<ForeignKey>& keys,
                        const std::function<bool(const std::string&)>& hasRowKey);

// "A -> B -> A": a cycle's tables as a line of text.
std::string DescribeCycle(const std::vector<std::string>& tables);

}  // namespace tolvane::data
