/*
 * Queries Firebird's RDB$ tables and folds the rows into foreign keys, row keys, generators,
 * identity columns and table triggers. Nothing is kept between calls: a read gets its
 * CatalogueSession through Session, which refuses a closed connection, and takes column values as
 * strings through Text. Row order matters, since foreign keys and row keys are put together by
 * watching where the constraint name changes. Triggers take a longer path: FiresBeforeInsert
 * decodes the type number, and for before-insert triggers alone FieldsAssignedByTrigger splits the
 * source with Tokenise and looks for assignments to NEW fields.
 */
#include "data/catalogue/DatabaseCatalogue.h"

#include "data/client/CatalogueQuery.h"
#include "data/client/Connection.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <cctype>

namespace tolvane::data {
namespace {

CatalogueSession Session(Connection& database) {
    if (!database.Connected()) throw DataError(std::string(msg::DatabaseNotOpen));
    return CatalogueSession(database);
}

// NULL and an empty string both come back as "", so a caller that must tell them apart can't use
// this. std::stol and std::stoll throw on that empty text, so a column handed to them must not be
// NULL.
std::string Text(const CatalogueRow& row, size_t i) { return row[i].value_or(""); }

// A token of a trigger body: a word (upper-cased), a quoted name (as it
// is), or one punctuation character.
struct Token {
    std::string text;
    // Keeps a quoted name such as "NEW" or "BEGIN" from being taken for the keyword with the same
    // letters.
    bool quoted = false;
};

std::vector<Token> Tokenise(std::string_view s) {
    std::vector<Token> tokens;
    size_t i = 0;
    // The cast matters: isalnum is undefined for negative values, which the bytes of non-ASCII
    // characters can be where char is signed.
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else if (c == '\'') {
            // A literal: '' inside is a quote.
            for (++i; i < s.size(); ++i)
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') ++i;
                    else break;
                }
            // Steps over the closing quote. After an unclosed literal this leaves i one past the
            // size, which the loop's i < s.size() test allows for.
            ++i;
            // The content is dropped, but a lone quote mark holds the literal's place, so the
            // tokens on either side of it don't look adjacent.
            tokens.push_back({"'", false});
        } else if (c == '"') {
            std::string name;
            for (++i; i < s.size(); ++i) {
                if (s[i] == '"') {
                    // A doubled quote adds one to the name: "A""B" becomes A"B.
                    if (i + 1 < s.size() && s[i + 1] == '"') ++i;
                    else break;
                }
                name += s[i];
            }
            ++i;
            tokens.push_back({name, true});
        } else if (isWord(c)) {
            const size_t b = i;
            while (i < s.size() && isWord(s[i])) ++i;
            tokens.push_back({ToUpperAscii(s.substr(b, i - b)), false});
        } else {
            tokens.push_back({std::string(1, c), false});
            ++i;
        }
    }
    return tokens;
}

// Tells an assignment from a comparison by the token before it. In "IF (NEW.A = 1) THEN NEW.B = 2"
// the first NEW follows "(" and is refused, the second follows THEN and is accepted.
bool StartsStatement(const Token& t) {
    if (t.quoted) return false;
    return t.text == ";" || t.text == "BEGIN" || t.text == "THEN" || t.text == "ELSE" || t.text == "DO" ||
           t.text == "AS";
}

}  // namespace

std::vector<ForeignKey> ReadForeignKeys(Connection& database) {
    // Joining both sets of index segments on the field position pairs each referring field with
    // its parent field. A field counts as NOT NULL when either its own flag or its domain's says
    // so.
    const auto rows = Session(database).Query(
        "select rc.RDB$CONSTRAINT_NAME, rc.RDB$RELATION_NAME, pk.RDB$RELATION_NAME, s.RDB$FIELD_NAME, "
        "ps.RDB$FIELD_NAME, iif(coalesce(rf.RDB$NULL_FLAG, 0) = 1 or coalesce(f.RDB$NULL_FLAG, 0) = 1, 1, 0) "
        "from RDB$RELATION_CONSTRAINTS rc "
        "join RDB$REF_CONSTRAINTS r on r.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
        "join RDB$RELATION_CONSTRAINTS pk on pk.RDB$CONSTRAINT_NAME = r.RDB$CONST_NAME_UQ "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
        "join RDB$INDEX_SEGMENTS ps on ps.RDB$INDEX_NAME = pk.RDB$INDEX_NAME "
        "and ps.RDB$FIELD_POSITION = s.RDB$FIELD_POSITION "
        "join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
        "and rf.RDB$FIELD_NAME = s.RDB$FIELD_NAME "
        "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "where rc.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' "
        "order by rc.RDB$RELATION_NAME, rc.RDB$CONSTRAINT_NAME, s.RDB$FIELD_POSITION",
        {});
    std::vector<ForeignKey> keys;
    for (const CatalogueRow& row : rows) {
        // There is one row per key field, so a two-field key gives two rows and one ForeignKey.
        // This relies on the query's order: rows of one constraint must be next to each other.
        if (keys.empty() || keys.back().name != Text(row, 0)) {
            keys.push_back({});
            keys.back().name = Text(row, 0);
            keys.back().table = Text(row, 1);
            keys.back().referencedTable = Text(row, 2);
        }
        ForeignKey& key = keys.back();
        key.fields.push_back(Text(row, 3));
        key.referencedFields.push_back(Text(row, 4));
        if (Text(row, 5) == "0") key.nullableFields.push_back(Text(row, 3));
    }
    return keys;
}

std::vector<std::string> ReadRowKey(Connection& database, const std::string& table) {
    // 'PRIMARY KEY' sorts before 'UNIQUE', so ordering by constraint type is what puts the primary
    // key first.
    const auto rows = Session(database).Query(
        "select c.RDB$CONSTRAINT_NAME, s.RDB$FIELD_NAME from RDB$RELATION_CONSTRAINTS c "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
        "where c.RDB$RELATION_NAME = ? and c.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'UNIQUE') "
        "order by c.RDB$CONSTRAINT_TYPE, c.RDB$CONSTRAINT_NAME, s.RDB$FIELD_POSITION",
        {CatalogueName(table, database.SQLDialect())});
    std::vector<std::string> fields;
    for (const CatalogueRow& row : rows) {
        // Only the first constraint's rows are wanted. With a primary key (A, B) and a unique key
        // (C) the rows are A, B, C, and the loop stops at C.
        if (Text(row, 0) != Text(rows.front(), 0)) break;
        fields.push_back(Text(row, 1));
    }
    return fields;
}

// Reads the names first, then fills in the values in batches through the same session. The value 0
// set with each name is a placeholder until its batch is read.
std::vector<GeneratorValue> ReadGenerators(Connection& database) {
    CatalogueSession session = Session(database);
    std::vector<GeneratorValue> generators;
    for (const CatalogueRow& row :
         session.Query("select RDB$GENERATOR_NAME from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                       "order by RDB$GENERATOR_NAME",
                       {}))
        generators.push_back({Text(row, 0), 0});
    // The values a query of many at a time: one round trip, not one each.
    constexpr size_t kAtATime = 200;
    // With 450 generators the batches are 0 to 199, 200 to 399 and 400 to 449.
    for (size_t first = 0; first < generators.size(); first += kAtATime) {
        const size_t end = std::min(generators.size(), first + kAtATime);
        std::string sql = "select ";
        // An increment of 0 reads a generator without moving it. The names are part of the SQL
        // text here, not parameters, so WriteName has to put them in the form the dialect needs.
        for (size_t i = first; i < end; ++i)
            sql += (i > first ? ", " : "") + std::string("gen_id(") + WriteName(generators[i].name, database.SQLDialect()) +
                   ", 0)";
        const auto values = session.QueryOnce(sql + " from RDB$DATABASE");
        // The batch comes back as one row with a column per generator, so generator 205 is column
        // 5 of the second batch.
        for (size_t i = first; i < end; ++i) generators[i].value = std::stoll(Text(values.at(0), i - first));
    }
    return generators;
}

std::vector<IdentityColumn> ReadIdentityColumns(Connection& database) {
    std::vector<IdentityColumn> columns;
    // Identity columns came with Firebird 3 (on-disk structure 12).
    const int ods = database.OdsMajorVersion();
    // The query names RDB$GENERATOR_NAME in RDB$RELATION_FIELDS, which older catalogues lack, so
    // it must not be sent to them. A version of 0 or less does not stop the read.
    if (ods > 0 && ods < 12) return columns;
    for (const CatalogueRow& row : Session(database).Query(
             "select rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, rf.RDB$GENERATOR_NAME from RDB$RELATION_FIELDS rf "
             "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
             "where rf.RDB$GENERATOR_NAME is not null and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
             "order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION",
             {}))
        columns.push_back({Text(row, 0), Text(row, 1), Text(row, 2)});
    return columns;
}

bool FiresBeforeInsert(long triggerType) {
    // The type is (prefix + slots) - 1: bit 0 of the sum says after (1) or
    // before (0), and three 2-bit slots from bit 1 name the actions
    // (1 insert, 2 update, 3 delete).
    if (triggerType <= 0 || triggerType >= 8192) return false;
    // Type 1 gives 2, binary 10: before, first slot insert, so true. Type 17 gives 18, binary
    // 10010: insert, then update, also true. Type 2 gives 3, whose bit 0 says after, and type 3
    // gives 4, whose only action is update; both are false.
    const long v = triggerType + 1;
    if (v & 1) return false;
    for (int slot = 0; slot < 3; ++slot)
        if (((v >> (1 + 2 * slot)) & 3) == 1) return true;
    return false;
}

std::vector<TableTrigger> ReadTableTriggers(Connection& database) {
    // A string width of 8,000 characters: up to 4 bytes each in UTF8.
    const auto rows = Session(database).Query(
        "select t.RDB$TRIGGER_NAME, t.RDB$RELATION_NAME, t.RDB$TRIGGER_TYPE, coalesce(t.RDB$TRIGGER_INACTIVE, 0), "
        "cast(substring(t.RDB$TRIGGER_SOURCE from 1 for 8000) as varchar(8000)) "
        "from RDB$TRIGGERS t join RDB$RELATIONS r on r.RDB$RELATION_NAME = t.RDB$RELATION_NAME "
        "where coalesce(t.RDB$SYSTEM_FLAG, 0) = 0 and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
        "and not exists (select 1 from RDB$CHECK_CONSTRAINTS cc where cc.RDB$TRIGGER_NAME = t.RDB$TRIGGER_NAME) "
        "order by t.RDB$RELATION_NAME, t.RDB$TRIGGER_NAME",
        {}, 32000);
    std::vector<TableTrigger> triggers;
    for (const CatalogueRow& row : rows) {
        TableTrigger t;
        t.name = Text(row, 0);
        t.table = Text(row, 1);
        t.beforeInsert = FiresBeforeInsert(std::stol(Text(row, 2)));
        t.active = Text(row, 3) == "0";
        // For other triggers assigns stays empty because the source was not looked at, not because
        // they assign nothing.
        if (t.beforeInsert) t.assigns = FieldsAssignedByTrigger(Text(row, 4));
        triggers.push_back(std::move(t));
    }
    return triggers;
}

std::vector<std::string> FieldsAssignedByTrigger(std::string_view source) {
    const std::vector<Token> tokens = Tokenise(source);
    std::vector<std::string> fields;
    // Starts at 1 because the token before NEW is examined, and stops while three tokens still
    // follow. "BEGIN NEW.ID = 5;" matches at i = 1: NEW, the point, ID and the equals sign.
    for (size_t i = 1; i + 3 < tokens.size(); ++i) {
        if (tokens[i].quoted || tokens[i].text != "NEW" || tokens[i + 1].text != "." || tokens[i + 3].text != "=" ||
            tokens[i + 1].quoted || tokens[i + 3].quoted || !StartsStatement(tokens[i - 1]))
            continue;
        const std::string& field = tokens[i + 2].text;
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    }
    return fields;
}

}  // namespace tolvane::data
