#pragma once
// The catalogue room: what a database's system tables say of its tables,
// keys, generators, triggers and declared columns. It may use the client room
// and those below it.
//
// What a database copy reads from a database's system tables besides the
// columns: foreign keys, the key a row is found by, generators, identity
// columns and the triggers that fill fields on insert.
//
// Every read takes the connection's catalogue transaction (CatalogueSession),
// needs a connected database (else "Cannot perform operation -- DB is not
// open") and throws ServerError when the server refuses it. Names are as the
// catalogue stores them, trailing blanks removed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::data {

class Connection;

struct ForeignKey {
    std::string name;             // the constraint's name
    std::string table;            // the referring (child) table
    std::string referencedTable;  // the parent; the same as table for a self-reference
    std::vector<std::string> fields;            // in key order
    std::vector<std::string> referencedFields;  // the parent's key fields, same order
    // The fields of `fields` that may be NULL. A row with any of them NULL is
    // not checked against the parent, so a key with one can be broken there.
    std::vector<std::string> nullableFields;

    bool SelfReference() const { return table == referencedTable; }
    bool operator==(const ForeignKey&) const = default;
};

// Every foreign key of the user tables, ordered by table and name.
std::vector<ForeignKey> ReadForeignKeys(Connection& database);

// The fields that single out a row of the table: its primary key, else the
// first unique constraint by name; empty when it has neither.
std::vector<std::string> ReadRowKey(Connection& database, const std::string& table);

struct GeneratorValue {
    std::string name;
    long long value = 0;
};

// The user's generators (identity columns' own generators not included) with
// their current values.
std::vector<GeneratorValue> ReadGenerators(Connection& database);

struct IdentityColumn {
    std::string table, field, generator;
};

// Identity columns of the user tables, with the generator behind each.
std::vector<IdentityColumn> ReadIdentityColumns(Connection& database);

struct TableTrigger {
    std::string name, table;
    bool active = true;
    bool beforeInsert = false;            // fires before an insert (alone or with other actions)
    std::vector<std::string> assigns;     // fields it assigns (NEW.F = ...), when beforeInsert
};

// The triggers the user wrote on the tables (never those of CHECK
// constraints), by table and name. Only the first 8,000 characters of a
// trigger's source are looked at for the fields it assigns.
std::vector<TableTrigger> ReadTableTriggers(Connection& database);

// The fields a trigger body assigns to: each "NEW.F = ..." that stands as a
// statement of its own (after BEGIN, THEN, ELSE, DO, AS or ';'), not a
// comparison in a condition. Names as written, unquoted ones upper-cased;
// comments and string literals are skipped. In the order first seen, once each.
std::vector<std::string> FieldsAssignedByTrigger(std::string_view source);

// RDB$TRIGGER_TYPE: whether the trigger fires before an insert (the types of
// triggers for several actions included).
bool FiresBeforeInsert(long triggerType);

}  // namespace tolvane::data
