#pragma once
// What a database copy left in a database, read with the engine: every row of
// a table, and the user triggers' states from the catalogue.

#include "TestSupport.h"

#include <string>
#include <vector>

namespace tolvane::test {

using Rows = std::vector<std::vector<std::string>>;

// Every row of a table, each column as text (blobs as their text; array
// columns, which SQL can't read, left out), in the order of all its columns.
inline Rows TableRows(TestDatabase& db, const std::string& table, const std::string& where = "") {
    const Rows columns = db.Query(
        "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
        "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = '" + table +
        "' and f.RDB$DIMENSIONS is null order by rf.RDB$FIELD_POSITION");
    std::string list, order;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& name = columns[i][0];
        list += (i ? ", " : "") + (columns[i][1] == "261" ? "cast(" + name + " as varchar(8000))" : name);
        order += (i ? ", " : "") + std::to_string(i + 1);
    }
    return db.Query("select " + list + " from " + table + (where.empty() ? "" : " where " + where) + " order by " +
                    order);
}

// "NAME=0 OTHER=1 ...": each user trigger with its RDB$TRIGGER_INACTIVE, by name.
inline std::string TriggerStates(TestDatabase& db) {
    return db.Scalar(
        "select list(trim(RDB$TRIGGER_NAME) || '=' || coalesce(RDB$TRIGGER_INACTIVE, 0), ' ') from "
        "(select RDB$TRIGGER_NAME, RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
        "order by RDB$TRIGGER_NAME)");
}

}  // namespace tolvane::test
