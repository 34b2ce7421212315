#pragma once
// What a database copy left in a database, read with the engine: the user
// triggers' states from the catalogue (the rows: TableRows of the test support).

#include "TestSupport.h"

#include <string>
#include <vector>

namespace tolvane::test {

using Rows = std::vector<std::vector<std::string>>;

// "NAME=0 OTHER=1 ...": each user trigger with its RDB$TRIGGER_INACTIVE, by name.
inline std::string TriggerStates(TestDatabase& db) {
    return db.Scalar(
        "select list(trim(RDB$TRIGGER_NAME) || '=' || coalesce(RDB$TRIGGER_INACTIVE, 0), ' ') from "
        "(select RDB$TRIGGER_NAME, RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
        "order by RDB$TRIGGER_NAME)");
}

}  // namespace tolvane::test
