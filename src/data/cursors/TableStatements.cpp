/*
 * Builds the SQL text a table cursor needs to read, insert, update, delete and find rows, by
 * joining strings from a TableDescription. Each table and key name passes through WriteName as its
 * text is built, and WrittenChangeableFields does the same for the fields that may be written.
 * Insert and update build their shown and sent forms from one list of names, so the n-th named
 * parameter and the n-th "?" mean the same field. Nothing is kept between calls.
 */
#include "data/cursors/TableStatements.h"

#include "data/values/SqlNames.h"

namespace tolvane::data {
namespace {

// The written names of the fields a change statement lists.
std::vector<std::string> WrittenChangeableFields(const TableDescription& table) {
    std::vector<std::string> names;
    for (const FieldDef& f : table.fields)
        if (!f.readOnly) names.push_back(WriteName(f.name, table.dialect));
    return names;
}

// The separator goes before every part but the first, so one part comes back bare and an empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string RowIdCondition(bool shown) {
    return shown ? " where RDB$DB_KEY = :" + std::string(kRowIdAlias) : std::string(" where RDB$DB_KEY = ?");
}

}  // namespace

std::string RowQueryText(const TableDescription& table) {
    const std::string name = WriteName(table.name, table.dialect);
    std::string sql = "select " + name + ".*, RDB$DB_KEY as " + std::string(kRowIdAlias) + " from " + name;
    // The condition goes in as raw SQL, without WriteName, so the caller must supply text that is
    // valid after "where".
    if (!table.rowCondition.empty()) sql += " where " + table.rowCondition;
    if (!table.primaryKey.empty()) {
        std::vector<std::string> keys;
        for (const std::string& key : table.primaryKey) keys.push_back(WriteName(key, table.dialect));
        sql += " order by " + Joined(keys, ", ");
    }
    return sql;
}

StatementText InsertText(const TableDescription& table) {
    const std::string head = "insert into " + WriteName(table.name, table.dialect) + " (";
    const std::vector<std::string> names = WrittenChangeableFields(table);
    std::vector<std::string> named, marks;
    for (const std::string& n : names) {
        // The parameter is the written name behind a colon. For fields A, B (read-only) and C,
        // written as they stand, the lists are ":A, :C" and "?, ?".
        named.push_back(":" + n);
        marks.push_back("?");
    }
    const std::string columns = Joined(names, ", ") + ") values (";
    return {head + columns + Joined(named, ", ") + ")", head + columns + Joined(marks, ", ") + ")"};
}

StatementText UpdateText(const TableDescription& table) {
    const std::string head = "update " + WriteName(table.name, table.dialect) + " set ";
    std::vector<std::string> named, marks;
    for (const std::string& n : WrittenChangeableFields(table)) {
        named.push_back(n + " = :" + n);
        marks.push_back(n + " = ?");
    }
    return {head + Joined(named, ", ") + RowIdCondition(true), head + Joined(marks, ", ") + RowIdCondition(false)};
}

StatementText DeleteText(const TableDescription& table) {
    const std::string head = "delete from " + WriteName(table.name, table.dialect);
    return {head + RowIdCondition(true), head + RowIdCondition(false)};
}

std::string RowIdLookupText(const TableDescription& table) {
    // Without key columns the text would end in a bare "where", so callers must check for the
    // empty string before preparing it.
    if (table.primaryKey.empty()) return {};
    std::vector<std::string> conditions;
    for (const std::string& key : table.primaryKey) conditions.push_back(WriteName(key, table.dialect) + " = ?");
    return "select RDB$DB_KEY from " + WriteName(table.name, table.dialect) + " where " + Joined(conditions, " and ");
}

std::string DeleteAllText(const TableDescription& table) { return "delete from " + WriteName(table.name, table.dialect); }

}  // namespace tolvane::data
