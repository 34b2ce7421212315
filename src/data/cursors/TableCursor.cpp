/*
 * Reads a table's rows through a prepared select into one fetch buffer, packs them into the row
 * store, and sends edits back through insert, update and delete statements. Opening reads the
 * table's catalogue facts, builds the statement texts if the table or dialect changed, then
 * derives fields, slots and buffer offsets from the prepared select. Change statements are
 * prepared at first use and freed on closing. Blobs and arrays travel apart from the rows, which
 * hold their 8-byte ids. The work runs in the cursor's transaction, which opening starts if it is
 * inactive and closing then commits unless another open cursor uses it.
 */
#include "data/cursors/TableCursor.h"

#include "data/client/ArraySlice.h"
#include "data/client/Blob.h"
#include "data/client/CatalogueQuery.h"
#include "data/client/Connection.h"
#include "data/client/ParamForm.h"
#include "data/client/TextBoundTypes.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/cursors/TableStatements.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace tolvane::data {

// A result column by its place in the select list. The row identifier's column also keeps field
// -1, so column and field numbers can differ; fieldColumn_ maps a field back to its column.
struct TableCursor::Column {
    short sqlType = 0;  // without the nullable bit
    short length = 0;
    size_t offset = 0;  // in the fetch buffer
    int field = -1;     // -1: a column of a kind that gets no field
};

namespace {

// The field kind, size and slot of a result column; false for kinds that get
// no field. An array's shape is the caller's to fill in.
bool DescribeField(const XSQLVAR& v, FieldDef& def, Slot& slot) {
    // The low bit of sqltype only says that the column may be NULL; without it the type compares
    // equal to the SQL_ constants.
    const short type = v.sqltype & ~1;
    const int scale = v.sqlscale;
    // Picks the field kind by scale: a 4-byte integer of scale -2 becomes FixedPoint with size 2
    // and precision 9, one of scale -6 becomes Float with size 6, and one of scale 0 takes the
    // plain kind. A 2-byte integer with decimals stays FixedPoint whatever its scale. The slot
    // keeps the integer's own width and the server's negative scale in all three cases.
    auto integer = [&](FieldKind plain, SlotType slotType, int precision) {
        slot.type = slotType;
        slot.scale = static_cast<int8_t>(scale);
        if (scale == 0) {
            def.kind = plain;
        } else if (scale >= -4 || slotType == SlotType::Int16) {
            def.kind = FieldKind::FixedPoint;
            def.size = -scale;
            def.precision = precision;
        } else {
            // More than 4 decimals: a Float by its kind, but held and given
            // as the scaled integer it is, every digit kept.
            def.kind = FieldKind::Float;
            def.size = -scale;
        }
    };
    switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
            def.kind = FieldKind::Text;
            def.size = v.sqllen;
            def.charsetId = v.sqlsubtype & 0xFF;
            // sqllen counts bytes: 40 bytes in a character set of 4 bytes a character make 10
            // characters. For a character set that isn't known, charLength is left alone.
            if (const CharsetInfo* cs = CharsetById(def.charsetId)) def.charLength = v.sqllen / cs->bytesPerChar;
            slot.type = SlotType::Bytes;
            slot.maxLength = static_cast<uint32_t>(v.sqllen);
            slot.maxChars = static_cast<uint16_t>(def.charLength);
            slot.charsetId = static_cast<uint8_t>(def.charsetId);
            return true;
        case SQL_SHORT: integer(FieldKind::SmallInt, SlotType::Int16, 4); return true;
        case SQL_LONG: integer(FieldKind::Integer, SlotType::Int32, 9); return true;
        case SQL_INT64: integer(FieldKind::LargeInt, SlotType::Int64, 18); return true;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            // Dialect 1 delivers NUMERIC(15+) as an already scaled double.
            def.kind = FieldKind::Float;
            // The slot is a Double here too; PackFetchedRow widens the 4-byte value, and the
            // precision records that it was a single.
            if (type == SQL_FLOAT) def.precision = kSinglePrecision;
            slot.type = SlotType::Double;
            return true;
        case SQL_TIMESTAMP: def.kind = FieldKind::DateTime; slot.type = SlotType::Timestamp; return true;
        case SQL_TYPE_DATE: def.kind = FieldKind::Date; slot.type = SlotType::Date; return true;
        case SQL_TYPE_TIME: def.kind = FieldKind::Time; slot.type = SlotType::Time; return true;
        case SQL_BLOB:
            def.kind = v.sqlsubtype == 1 ? FieldKind::TextBlob : FieldKind::BinaryBlob;
            // The size of the id held in the record, not of the contents.
            def.size = 8;
            // For a text blob the server passes the character set in sqlscale;
            // ColumnDefinitionsFromCatalogue fills its own XSQLVAR the same way.
            if (def.kind == FieldKind::TextBlob) def.charsetId = v.sqlscale & 0xFF;
            slot.type = SlotType::BlobId;
            return true;
        case SQL_BOOLEAN: def.kind = FieldKind::Boolean; slot.type = SlotType::Boolean; return true;
        case SQL_ARRAY:
            def.kind = FieldKind::Array;
            def.size = 8;
            slot.type = SlotType::ArrayId;
            return true;
        default: return false;
    }
}

// The row identifier as a parameter: 8 octets.
void DescribeRowIdParam(XSQLVAR& v) {
    // The added 1 makes the parameter nullable, so whoever binds it must point sqlind at an
    // indicator as well as setting sqldata.
    v.sqltype = SQL_TEXT + 1;
    v.sqllen = 8;
    v.sqlscale = 0;
    v.sqlsubtype = 1;  // octets
}

// Bytes a column takes in the fetch buffer. A VARYING value is preceded by a 2-byte length that
// sqllen leaves out, so one of 10 bytes takes 12.
size_t ColumnBytes(const XSQLVAR& v) {
    const short type = v.sqltype & ~1;
    if (type == SQL_VARYING) return static_cast<size_t>(v.sqllen) + 2;
    return static_cast<size_t>(v.sqllen);
}

}  // namespace

TableCursor::TableCursor(std::string name, Connection* database, Transaction* transaction)
    : DataSet(std::move(name)) {
    // Both go through their setters, which register the cursor with the connection and the
    // transaction; the destructor undoes that.
    SetDatabase(database);
    SetTransaction(transaction);
}

TableCursor::~TableCursor() {
    try {
        // Closing comes before the unregistering below, because it may still have to commit the
        // transaction this cursor started.
        CloseTable();
    } catch (...) {
        // Going away: a commit that fails here is the transaction's to report.
    }
    if (database_) database_->Unregister(this);
    if (transaction_) transaction_->Unregister(this);
}

void TableCursor::SetDatabase(Connection* database) {
    if (database == database_) return;
    if (Active()) Fail(msg::DataSetOpen);
    if (database_) database_->Unregister(this);
    database_ = database;
    if (database_) database_->Register(this);
    // The same table name may stand for other columns or another key on the new connection, so the
    // next opening must rebuild the texts.
    builtFor_.clear();
}

// Allowed only while closed, since prepared statements belong to the transaction's work. The
// statement texts don't depend on the transaction, so builtFor_ is left as it is.
void TableCursor::SetTransaction(Transaction* transaction) {
    if (transaction == transaction_) return;
    if (Active()) Fail(msg::DataSetOpen);
    if (transaction_) transaction_->Unregister(this);
    transaction_ = transaction;
    if (transaction_) transaction_->Register(this);
}

void TableCursor::SetBufferChunks(int rows) {
    // At least 1: FetchAllRows asks for this many rows at a time and stops when none come, so a 0
    // would end it before the first row.
    bufferChunks_ = rows > 0 ? rows : 1;
    rows_.SetChunkRows(bufferChunks_);
}

void TableCursor::SetTableName(const std::string& name) {
    if (name == tableName_) return;
    if (Active()) Fail(msg::DataSetOpen);
    tableName_ = name;
    builtFor_.clear();
    // Until the next opening fields_ still describes the earlier table.
    // MemoryTable::DefineColumnsLike goes by this flag and turns to the catalogue instead.
    openedSinceNameSet_ = false;
}

void TableCursor::SetRowCondition(const std::string& condition) {
    if (condition == rowCondition_) return;
    if (Active()) Fail(msg::DataSetOpen);
    rowCondition_ = condition;
    // Only the texts depend on the condition. The columns stay those of the same table, so
    // openedSinceNameSet_ is not touched.
    builtFor_.clear();
}

// Gathers what the statement texts are built from. It reads primaryKey_ and fields_ as they stand
// at the call, so BuildStatements sets the key first, and Open asks for the insert, update and
// delete texts only after PrepareRowQuery has set the fields.
TableDescription TableCursor::Description() const {
    return {tableName_, Dialect(), primaryKey_, fields_, rowCondition_};
}

int TableCursor::Dialect() const { return database_ ? database_->SQLDialect() : 3; }
// Neither this nor Tr() tests its pointer: the connection and the transaction must be set before
// they are called.
isc_db_handle* TableCursor::Db() const { return database_->Handle(); }
isc_tr_handle* TableCursor::Tr() const { return transaction_->Handle(); }

// A transaction that is missing and one that isn't active give the same failure, thrown without
// the data set's name before it.
void TableCursor::RequireTransaction() const {
    if (!transaction_ || !transaction_->Active()) throw DataError(std::string(msg::TransactionNotActive));
}

// What the catalogue knows of a column beyond the server's description of a prepared select.
// MarksOf fills it from the columns listed in kMarkColumns.
struct TableCursor::ColumnMarks {
    bool computed = false;
    bool required = false;
    int charsetId = kCharsetNone;  // the column's own
    int charLength = 0;            // declared characters
    // The declared type (RDB$FIELDS), for the types a field's kind doesn't say.
    int fieldType = 0, subType = 0, precision = 0, scale = 0;
};

// What an opening needs of the catalogue: the relation's flags (the
// updatable test), its primary key and its columns' marks.
struct TableCursor::TableFacts {
    bool updatable = false;
    std::vector<std::string> primaryKey;  // in key order
    std::map<std::string, ColumnMarks> marks;
};

namespace {

// The marks' columns of a catalogue query (TableCursor::MarksOf): computed,
// NOT NULL, with a default, the character set and the declared characters,
// and the declared type.
const char* const kMarkColumns =
    "iif(f.RDB$COMPUTED_BLR is null, 0, 1), "
    "iif(coalesce(rf.RDB$NULL_FLAG, 0) = 1 or coalesce(f.RDB$NULL_FLAG, 0) = 1, 1, 0), "
    "iif(f.RDB$DEFAULT_VALUE is null, 0, 1), f.RDB$CHARACTER_SET_ID, f.RDB$CHARACTER_LENGTH, "
    "f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_PRECISION, f.RDB$FIELD_SCALE";
// Must equal the number of columns in kMarkColumns: TakeFactsRow and the prefetch count past them
// to reach the columns that follow.
constexpr size_t kMarkCount = 9;

// A field for a column of a type the program can't read or write: read-only,
// always NULL, shown by its declared type.
void DescribeUnreadableField(const XSQLVAR& v, std::string declaredType, FieldDef& def, Slot& slot) {
    // Starts from empty definitions, because the caller may already have filled them, for instance
    // as an array. The name is wiped too, so callers set it after this call.
    def = FieldDef{};
    def.kind = FieldKind::Text;
    def.unreadable = true;
    def.readOnly = true;
    def.declaredType = std::move(declaredType);
    if ((v.sqltype & ~1) == SQL_ARRAY) def.declaredType += " ARRAY";
    slot = Slot{};
    slot.type = SlotType::Bytes;
}

}  // namespace

// `at` is where the first column of kMarkColumns stands. Both queries that use them put the
// column's name at 0 and so pass 1; the character set is then at 4 and the declared scale at 9.
TableCursor::ColumnMarks TableCursor::MarksOf(const CatalogueRow& row, size_t at) {
    ColumnMarks m;
    m.computed = row[at] && *row[at] == "1";
    m.charsetId = row[at + 3] ? std::stoi(*row[at + 3]) : kCharsetNone;
    m.charLength = row[at + 4] ? std::stoi(*row[at + 4]) : 0;
    // A NULL in the catalogue counts as 0, for instance the precision of a type that has none.
    auto number = [&](size_t i) { return row[at + i] ? std::stoi(*row[at + i]) : 0; };
    m.fieldType = number(5);
    m.subType = number(6);
    m.precision = number(7);
    m.scale = number(8);
    // An open cursor marks required the NOT NULL columns whose domain HAS a
    // default: those are the ones a post must see filled in. Definitions read
    // without opening use the opposite default rule
    // (ColumnDefinitionsFromCatalogue); the difference is deliberate.
    m.required = row[at + 1] && *row[at + 1] == "1" && row[at + 2] && *row[at + 2] == "1";
    return m;
}

namespace {

// One row a column of the relations `where` picks (r), each with its place
// in the primary key, the relation's flags and its name.
std::string TableFactsQuery(const std::string& where) {
    // The left joins keep a relation without columns as one row with a NULL field name, so its
    // flags still arrive. The subquery gives the column's position in the primary key, or NULL
    // outside it. `where` brings its own ? marks, which the caller fills through the query's
    // parameters.
    return std::string("select rf.RDB$FIELD_NAME, ") + kMarkColumns +
           ", (select first 1 s.RDB$FIELD_POSITION from RDB$RELATION_CONSTRAINTS c "
           "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
           "where c.RDB$RELATION_NAME = r.RDB$RELATION_NAME and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
           "and s.RDB$FIELD_NAME = rf.RDB$FIELD_NAME), r.RDB$SYSTEM_FLAG, r.RDB$DBKEY_LENGTH, r.RDB$RELATION_NAME "
           "from RDB$RELATIONS r "
           "left join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
           "left join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
           "where " + where;
}

}  // namespace

// Adds one row of TableFactsQuery to the facts. The flags repeat on the rows of a relation and are
// simply set again. Key columns are collected with their positions, since the query sets no order;
// PutKeyInOrder must follow once the last row is in.
void TableCursor::TakeFactsRow(const CatalogueRow& row, TableFacts& facts,
                               std::vector<std::pair<int, std::string>>& key) {
    // With nine marks the places are: name 0, marks 1 to 9, key position 10, system flag 11,
    // identifier length 12.
    const size_t key_at = 1 + kMarkCount, flags = key_at + 1, dbKeyLength = key_at + 2;
    // Rows can be changed when the relation is not a system one (a NULL flag counts as 0) and its
    // row identifier has 8 bytes, the size records and parameters provide for. A view joining two
    // tables has an identifier of 16 and is therefore read-only.
    facts.updatable = (!row[flags] || *row[flags] == "0") && row[dbKeyLength] && *row[dbKeyLength] == "8";
    if (!row[0]) return;
    facts.marks[*row[0]] = MarksOf(row, 1);
    if (row[key_at]) key.emplace_back(std::stoi(*row[key_at]), *row[0]);
}

// Pairs sort by position first: (1, B) and (0, A) give the key A, B. It appends to primaryKey and
// moves the names out, so it is called once for a table.
void TableCursor::PutKeyInOrder(TableFacts& facts, std::vector<std::pair<int, std::string>>& key) {
    std::sort(key.begin(), key.end());
    for (auto& [position, column] : key) facts.primaryKey.push_back(std::move(column));
}

TableCursor::TableFacts TableCursor::ReadTableFacts(const std::string& catalogueName) {
    // A prefetch set on the connection answers first, with a copy that doesn't depend on its
    // lifetime. A table it doesn't hold is queried alone.
    if (const TableFactsPrefetch* prefetch = database_->PrefetchedTableFacts())
        if (const TableFacts* known = prefetch->Find(catalogueName)) return *known;
    CatalogueSession catalogue(*database_);
    TableFacts facts;
    std::vector<std::pair<int, std::string>> key;  // position, column
    // One round trip for what three queries asked.
    for (const CatalogueRow& row : catalogue.Query(TableFactsQuery("r.RDB$RELATION_NAME = ?"), {catalogueName}))
        TakeFactsRow(row, facts, key);
    PutKeyInOrder(facts, key);
    // A name the catalogue doesn't have gives no rows, and so facts with no marks, no key and
    // updatable false.
    return facts;
}

struct TableFactsPrefetch::Held {
    std::map<std::string, TableCursor::TableFacts> facts;  // by catalogue name
};

// Reads the facts of many tables ahead and offers them to the cursors of this connection while the
// object lives. It remembers the prefetch that was set before, which the destructor puts back, so
// nested prefetches must end in the reverse order of their making. Changes made to the catalogue
// after construction don't show in the facts held.
TableFactsPrefetch::TableFactsPrefetch(Connection& database, const std::vector<std::string>& tables)
    : database_(database), before_(database.PrefetchedTableFacts()), held_(std::make_unique<Held>()) {
    // A hundred names a query: one statement for all full chunks.
    constexpr size_t kAtATime = 100;
    CatalogueSession catalogue(database);
    std::map<std::string, std::vector<std::pair<int, std::string>>> keys;
    // 250 tables make queries of 100, 100 and 50 names; an empty list makes none.
    for (size_t first = 0; first < tables.size(); first += kAtATime) {
        const size_t n = std::min(kAtATime, tables.size() - first);
        std::vector<std::string> names;
        std::string marks;
        for (size_t i = 0; i < n; ++i) {
            names.push_back(CatalogueName(tables[first + i], database.SQLDialect()));
            // Three names give "?, ?, ?", one mark for each entry of names.
            marks += i ? ", ?" : "?";
        }
        for (const CatalogueRow& row : catalogue.Query(TableFactsQuery("r.RDB$RELATION_NAME in (" + marks + ")"), names)) {
            // The relation's name is the last column, at 13. Rows of different relations may come
            // mixed, so facts and key parts are gathered by this name.
            const size_t relationAt = 1 + kMarkCount + 3;
            if (!row[relationAt]) continue;
            // Trimmed so that the map's keys match the catalogue names Find is asked for.
            const std::string relation = TrimTrailingBlanks(*row[relationAt]);
            TableCursor::TakeFactsRow(row, held_->facts[relation], keys[relation]);
        }
    }
    for (auto& [relation, key] : keys) TableCursor::PutKeyInOrder(held_->facts[relation], key);
    // Done last: if a query above throws, the destructor doesn't run, and the connection would be
    // left pointing at an object that never came to be.
    database_.SetPrefetchedTableFacts(this);
}

TableFactsPrefetch::~TableFactsPrefetch() { database_.SetPrefetchedTableFacts(before_); }

// Null for a table that was not asked for or that the catalogue doesn't have. The pointer is good
// for as long as this prefetch lives.
const TableCursor::TableFacts* TableFactsPrefetch::Find(const std::string& catalogueName) const {
    const auto at = held_->facts.find(catalogueName);
    return at == held_->facts.end() ? nullptr : &at->second;
}

// The marks alone, for a relation other than the one whose facts were read; PrepareRowQuery needs
// neither key nor flags from it.
std::map<std::string, TableCursor::ColumnMarks> TableCursor::ReadColumnMarks(const std::string& relation) {
    CatalogueSession catalogue(*database_);
    std::map<std::string, ColumnMarks> marks;
    for (const CatalogueRow& row : catalogue.Query(
             std::string("select rf.RDB$FIELD_NAME, ") + kMarkColumns +
                 " from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                 "where rf.RDB$RELATION_NAME = ?",
             {relation})) {
        if (!row[0]) continue;
        marks[*row[0]] = MarksOf(row, 1);
    }
    return marks;
}

void TableCursor::BuildStatements(const TableFacts& facts) {
    primaryKey_ = facts.primaryKey;
    // Description() reads primaryKey_, so the key is set before this line.
    selectSql_ = RowQueryText(Description());
    updatable_ = facts.updatable;

    builtFor_ = tableName_;
    builtDialect_ = Dialect();
    // The empty insert text tells Open to make the change texts anew once the fields are known.
    // The statements are freed with them, since PrepareChangeStatement leaves a prepared one alone
    // and would go on running the old text.
    insertSql_.clear();
    updateSql_.clear();
    deleteSql_.clear();
    insert_.Free();
    update_.Free();
    delete_.Free();
    rowIdLookup_.Free();
}

// Prepares the select and derives the fields, slots and buffer places from the server's
// description. Columns and fields are numbered apart: if the row identifier is column 0, field 0
// is column 1 and fieldColumn_[0] is 1. fields, slots, fieldColumn_ and arrays_ grow together, one
// entry a field, so that a field number fits all four.
void TableCursor::PrepareRowQuery(const TableFacts& facts) {
    rowQuery_.Prepare(Db(), Tr(), selectSql_, Dialect());
    Sqlda& out = rowQuery_.Columns();

    // Marks of the columns, for the relation the server names: the table's,
    // read with its other facts.
    std::string relation;
    // The first column that names a relation decides; expressions have none.
    for (int i = 0; i < out.Count() && relation.empty(); ++i)
        if (out.Var(i).relname_length > 0)
            relation.assign(out.Var(i).relname, static_cast<size_t>(out.Var(i).relname_length));
    relation = TrimTrailingBlanks(relation);
    const std::map<std::string, ColumnMarks> marks =
        relation == CatalogueName(tableName_, Dialect()) ? facts.marks : ReadColumnMarks(relation);

    std::vector<FieldDef> fields;
    std::vector<Slot> slots;
    columns_.assign(static_cast<size_t>(out.Count()), Column{});
    fieldColumn_.clear();
    arrays_.clear();
    rowIdColumn_ = -1;
    size_t offset = 0;
    for (int i = 0; i < out.Count(); ++i) {
        XSQLVAR& v = out.Var(i);
        Column& c = columns_[static_cast<size_t>(i)];
        c.sqlType = static_cast<short>(v.sqltype & ~1);
        c.length = v.sqllen;
        c.offset = offset;
        // The next column starts at the rounded offset: a VARYING of 10 bytes at 0 takes 12, and
        // the column after it starts at 16.
        offset = Align8(offset + ColumnBytes(v));
        const std::string alias(v.aliasname, static_cast<size_t>(v.aliasname_length));
        // The row identifier is known by its alias and gets no field. PackFetchedRow copies it to
        // its own place in the record.
        if (alias == kRowIdAlias) {
            rowIdColumn_ = i;
            continue;
        }
        FieldDef def;
        Slot slot;
        const std::string name = TrimTrailingBlanks(std::string_view(v.sqlname, static_cast<size_t>(v.sqlname_length)));
        const auto m = marks.find(name);
        const ColumnMarks* mark = m != marks.end() ? &m->second : nullptr;
        // Needed only for columns that turn out unreadable; one without marks is shown by its SQL
        // type number.
        const std::string catalogueType =
            mark ? CatalogueTypeName(mark->fieldType, mark->subType, mark->precision, mark->scale)
                 : "SQL TYPE " + std::to_string(v.sqltype & ~1);
        if (!DescribeField(v, def, slot)) DescribeUnreadableField(v, catalogueType, def, slot);
        def.name = name;
        def.connectionCharsetId = database_->ConnectionCharsetId();
        // An unreadable field is skipped here because the computed mark would overwrite its
        // readOnly.
        if (mark && !def.unreadable) {
            def.readOnly = mark->computed;
            def.required = mark->required;
            if (auto bound = TextBoundTypeOf(mark->fieldType, mark->subType, mark->precision, mark->scale))
                def.declaredType = bound->name;
        }
        ISC_ARRAY_DESC arrayDesc{};
        std::vector<ArrayBound> bounds;
        if (def.kind == FieldKind::Array) {
            // The client library reads the bounds from the catalogue; the
            // elements' character set comes with the marks.
            const std::string arrayRelation(v.relname, static_cast<size_t>(v.relname_length));
            arrayDesc = LookUpArray(Db(), Tr(), arrayRelation, def.name);
            for (int d = 0; d < arrayDesc.array_desc_dimensions; ++d)
                bounds.push_back({arrayDesc.array_desc_bounds[d].array_bound_lower,
                                  arrayDesc.array_desc_bounds[d].array_bound_upper});
            // An array whose elements can't be read becomes an unreadable text field. Its kind is
            // then no longer Array, so the block below passes it by, and its name has to be set
            // again after the reset.
            if (!ArrayElementTypeKnown(arrayDesc.array_desc_dtype)) {
                DescribeUnreadableField(v, catalogueType, def, slot);
                def.name = name;
            }
        }
        if (def.kind == FieldKind::Array) {
            DescribeArrayField(def,
                               ArrayShapeOf(arrayDesc.array_desc_dtype, arrayDesc.array_desc_scale,
                                            arrayDesc.array_desc_length, m != marks.end() ? m->second.charsetId : 0,
                                            std::move(bounds)),
                               m != marks.end() ? m->second.charLength : 0, def.connectionCharsetId);
            FitToField(arrayDesc, def);
        }
        // Added for fields of other kinds too, as an empty description, because ReadArrayInto and
        // WriteArray index arrays_ by field number.
        arrays_.push_back(arrayDesc);
        c.field = static_cast<int>(fields.size());
        fieldColumn_.push_back(i);
        fields.push_back(std::move(def));
        slots.push_back(slot);
    }
    // After the loop offset is the whole buffer's size. The buffer must not be resized once bound,
    // as the columns' sqldata point into it.
    fetchBuffer_.assign(offset, 0);
    fetchNulls_.assign(static_cast<size_t>(out.Count()), 0);
    BindFetchBuffer();

    rows_.SetChunkRows(bufferChunks_);
    BeginOpen(std::move(fields), RecordLayout(std::move(slots), true));

    // Follows BeginOpen because FindField searches the fields it sets. A key column without a
    // field is kept as -1, which keeps LookUpInsertedRowId from searching.
    primaryKeyFields_.clear();
    for (const std::string& key : primaryKey_) primaryKeyFields_.push_back(FindField(key));
}

void TableCursor::BindFetchBuffer() {
    Sqlda& out = rowQuery_.Columns();
    for (int i = 0; i < out.Count(); ++i) {
        XSQLVAR& v = out.Var(i);
        v.sqldata = reinterpret_cast<char*>(fetchBuffer_.data() + columns_[static_cast<size_t>(i)].offset);
        v.sqlind = &fetchNulls_[static_cast<size_t>(i)];
        // The nullable bit is set even for NOT NULL columns, so that the indicators PackFetchedRow
        // tests are filled in for all of them.
        v.sqltype = static_cast<short>(v.sqltype | 1);
    }
}

void TableCursor::OpenTable() { Open(true); }

// Opens with fields and change statements but doesn't run the select, so the table's present rows
// are not read.
void TableCursor::OpenToAppend() { Open(false); }

// The order matters: the catalogue and the prepare need a connection and an active transaction,
// the change texts need the fields of the prepared select, and reading needs all of it. Opening an
// open cursor does nothing.
void TableCursor::Open(bool readRows) {
    if (Active()) return;
    if (tableName_.empty()) throw DataError(std::string(msg::NoTableName));
    if (!database_) throw DataError(std::string(msg::DatabaseNotOpen));
    database_->ConnectDatabase();
    if (!transaction_) throw DataError(std::string(msg::TransactionNotActive));
    bool started = false;
    if (!transaction_->Active()) {
        transaction_->BeginTransaction();
        started = true;
    }
    try {
        const TableFacts facts = ReadTableFacts(CatalogueName(tableName_, Dialect()));
        if (builtFor_ != tableName_ || builtDialect_ != Dialect()) BuildStatements(facts);
        PrepareRowQuery(facts);
        readOnly_ = !updatable_;
        // insertSql_ is empty after BuildStatements, so reopening the same table keeps the texts
        // it has. A relation that can't be updated gets none.
        if (updatable_ && insertSql_.empty()) {
            const TableDescription table = Description();
            const StatementText insert = InsertText(table), update = UpdateText(table), remove = DeleteText(table);
            insertSql_ = insert.shown;
            insertPrepared_ = insert.sent;
            updateSql_ = update.shown;
            updatePrepared_ = update.sent;
            deleteSql_ = remove.shown;
            deletePrepared_ = remove.sent;
            rowIdLookupSql_ = RowIdLookupText(table);
        }
        if (readRows) rowQuery_.Execute(Tr());
        // Without a run query there is nothing to fetch, so FetchFromSource must see the end at
        // once.
        fetchDone_ = !readRows;
        ownsTransaction_ = started;
        openedSinceNameSet_ = true;
        // Comes last because it may read the first row, which needs the executed select and
        // fetchDone_.
        EndOpen();
    } catch (...) {
        // Takes the opening back: the query is freed before its transaction ends, and only a
        // transaction started by this call is committed, if no other open cursor has begun to use
        // it. A failing commit is swallowed so that the caller gets the first exception.
        rowQuery_.Free();
        fetchDone_ = true;
        ReleaseRows();
        if (started && !transaction_->UsedByOpenCursorOtherThan(this)) {
            try {
                transaction_->CommitTransaction();
            } catch (...) {
            }
        }
        throw;
    }
}

int TableCursor::FetchFromSource(int maxRows) {
    int got = 0;
    while (got < maxRows && !fetchDone_) {
        // The end of the rows closes the server's cursor but keeps the statement. fetchDone_ then
        // stops later calls from fetching on it.
        if (!rowQuery_.Fetch()) {
            fetchDone_ = true;
            rowQuery_.CloseCursor();
            break;
        }
        PackFetchedRow();
        ++got;
    }
    return got;
}

// A CHAR value as its declared characters with their blanks: a multi-byte
// connection pads it with blanks to its byte size, which are not the column's.
std::string_view TableCursor::CharText(int field, const uint8_t* data, short length) const {
    // A CHAR(3) sent with 4 bytes a character arrives as 12 bytes, "ab" and ten blanks; what is
    // kept is "ab" and one blank.
    return CutToSlot(layout_.At(field), std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
}

// Builds one record in two passes. It holds its total length in the first 4 bytes, the null bits
// from byte 4, the fixed slots, and the text bytes from FixedSize() on. With a fixed size of 40
// and texts of 3 and 5 bytes, 48 bytes are allocated, the text slots hold (40, 3) and (43, 5), and
// the length is 48. Both passes must measure texts alike, or the copies would overrun the record.
void TableCursor::PackFetchedRow() {
    const int fieldCount = FieldCount();
    // Size first: the fixed part plus the bytes of every text value.
    size_t size = layout_.FixedSize();
    for (int f = 0; f < fieldCount; ++f) {
        const int col = fieldColumn_[static_cast<size_t>(f)];
        if (fetchNulls_[static_cast<size_t>(col)] < 0 || Field(f).unreadable) continue;
        const Column& c = columns_[static_cast<size_t>(col)];
        if (c.sqlType == SQL_TEXT) {
            size += CharText(f, fetchBuffer_.data() + c.offset, c.length).size();
        } else if (c.sqlType == SQL_VARYING) {
            unsigned short len;
            std::memcpy(&len, fetchBuffer_.data() + c.offset, 2);
            size += len;
        }
    }
    uint8_t* record = rows_.Allocate(size, TypicalRecordSize());
    // Clears the null bits and leaves zeros in the slots of NULL fields. The text area is not
    // cleared, as the copies below fill it.
    std::memset(record, 0, layout_.FixedSize());
    uint32_t varAt = static_cast<uint32_t>(layout_.FixedSize());
    for (int f = 0; f < fieldCount; ++f) {
        const int col = fieldColumn_[static_cast<size_t>(f)];
        if (fetchNulls_[static_cast<size_t>(col)] < 0 || Field(f).unreadable) {
            // Field 10 is bit 2 of byte 5.
            record[4 + static_cast<size_t>(f) / 8] |= static_cast<uint8_t>(1u << (f % 8));
            continue;
        }
        const Column& c = columns_[static_cast<size_t>(col)];
        const uint8_t* src = fetchBuffer_.data() + c.offset;
        uint8_t* slot = record + layout_.At(f).offset;
        switch (c.sqlType) {
            case SQL_TEXT:
            case SQL_VARYING: {
                uint32_t len;
                if (c.sqlType == SQL_VARYING) {
                    unsigned short l;
                    std::memcpy(&l, src, 2);
                    len = l;
                    src += 2;
                } else {
                    len = static_cast<uint32_t>(CharText(f, src, c.length).size());
                }
                std::memcpy(record + varAt, src, len);
                // A text slot holds the place of the text counted from the record's start, then
                // its length, 4 bytes each.
                std::memcpy(slot, &varAt, 4);
                std::memcpy(slot + 4, &len, 4);
                varAt += len;
                break;
            }
            case SQL_FLOAT: {
                float v;
                std::memcpy(&v, src, 4);
                const double d = v;
                std::memcpy(slot, &d, 8);
                break;
            }
            // The other slot types were chosen in DescribeField to hold the server's own bytes, so
            // the slot's size says how much to copy.
            default: std::memcpy(slot, src, SlotSize(layout_.At(f).type)); break;
        }
    }
    if (rowIdColumn_ >= 0 && fetchNulls_[static_cast<size_t>(rowIdColumn_)] >= 0) {
        const Column& c = columns_[static_cast<size_t>(rowIdColumn_)];
        std::memcpy(record + layout_.RowIdOffset(), fetchBuffer_.data() + c.offset,
                    std::min<size_t>(8, static_cast<size_t>(c.length)));
    }
    // Only now does varAt give the whole length, the last text's bytes included.
    std::memcpy(record, &varAt, 4);
    rows_.Append(record);
}

// Drops the statements and rows but neither commits nor rolls back. It also clears
// ownsTransaction_, so whoever needs to know whether the cursor started the transaction must ask
// before.
void TableCursor::ReleaseForEnd() {
    rowQuery_.Free();
    insert_.Free();
    update_.Free();
    delete_.Free();
    rowIdLookup_.Free();
    fetchDone_ = true;
    ownsTransaction_ = false;
    ReleaseRows();
}

void TableCursor::CloseTable() {
    if (!Active()) return;
    // Decided before ReleaseForEnd clears the ownership, and carried out after it, when this
    // cursor has no statement left in the transaction. A transaction that was already active at
    // opening, or that another open cursor uses, is left running.
    const bool commit = ownsTransaction_ && transaction_ && transaction_->Active() &&
                        !transaction_->UsedByOpenCursorOtherThan(this);
    ReleaseForEnd();
    if (commit) transaction_->CommitTransaction();
}

// Closes and opens again, then looks for the former current row by its identifier. If that row is
// gone, the whole table has been read in the search and the first row becomes current. A pending
// edit is posted or dropped first, and its failure leaves the cursor open.
void TableCursor::RereadTable() {
    if (!Active()) Fail(msg::DataSetClosed);
    CheckBrowseMode();
    uint8_t rowId[8] = {};
    const bool hadRow = RecNo() >= 0;
    // Copied out, because closing releases the record it lies in.
    if (hadRow) std::memcpy(rowId, CurrentRecord().RowId(), 8);
    CloseTable();
    OpenTable();
    if (!hadRow) return;
    for (int row = 0;; ++row) {
        // Rows are read one at a time, so reading goes no further than the row sought.
        if (row >= RecordCount() && ReadMoreRows(1) == 0) break;
        if (std::memcmp(RecordView(layout_, rows_.At(row)).RowId(), rowId, 8) == 0) {
            MoveTo(row);
            return;
        }
    }
    First();
}

void TableCursor::FetchAllRows() {
    if (!Active()) Fail(msg::DataSetClosed);
    while (ReadMoreRows(bufferChunks_) > 0) {
    }
}

// Works on a closed cursor too, where it only runs the statement; the transaction and connection
// must then already be active. It doesn't commit.
void TableCursor::DeleteAllRows() {
    if (Active()) CheckBrowseMode();
    RequireTransaction();
    if (!database_ || !database_->Connected()) throw DataError(std::string(msg::DatabaseNotOpen));
    Statement st;
    st.Prepare(Db(), Tr(), DeleteAllText(Description()), Dialect());
    st.Execute(Tr());
    if (Active()) {
        // The rows not yet fetched are given up with those in memory, so the data set is empty
        // without running the select again.
        rowQuery_.CloseCursor();
        fetchDone_ = true;
        rows_.Clear();
        First();
        NotifyReset();
    }
}

// Prepares a statement at first use and describes its parameters: the fields that aren't
// read-only, in field order, then the row identifier if wanted. BindParams walks them the same
// way, and the statement text must list them so. Field f is not always parameter f: with field 0
// computed, field 1 is parameter 0.
void TableCursor::PrepareChangeStatement(Statement& statement, const std::string& sql, bool withRowId) {
    if (statement.Prepared()) return;
    statement.Prepare(Db(), Tr(), sql, Dialect());
    Sqlda& in = statement.Params();
    int p = 0;
    for (int f = 0; f < FieldCount(); ++f) {
        if (Field(f).readOnly) continue;
        if (p < in.Count()) DescribeParam(in.Var(p), Field(f), layout_.At(f));
        ++p;
    }
    if (withRowId && p < in.Count()) DescribeRowIdParam(in.Var(p));
    // Room for the longest text and its 2-byte length, times the number of fields: three fields,
    // the longest 20 bytes, take 66.
    size_t scratch = 0;
    for (int f = 0; f < FieldCount(); ++f)
        if (!Field(f).readOnly && layout_.At(f).type == SlotType::Bytes)
            scratch = std::max<size_t>(scratch, layout_.At(f).maxLength + 2);
    // Shared by insert and update, and only grown. Growing may move it, which is why BindParams
    // sets the pointers at every use.
    if (paramScratch_.size() < scratch * static_cast<size_t>(FieldCount()))
        paramScratch_.assign(scratch * static_cast<size_t>(FieldCount()), 0);
    if (paramNulls_.size() < static_cast<size_t>(in.Count()) + 1) paramNulls_.assign(static_cast<size_t>(in.Count()) + 1, 0);
}

// Points the parameters at the row's values without copying the fixed ones, so the row must stay
// in place until the statement has run.
void TableCursor::BindParams(Statement& statement, EditRow& row, bool withRowId) {
    Sqlda& in = statement.Params();
    size_t scratchAt = 0;
    int p = 0;
    for (int f = 0; f < FieldCount(); ++f) {
        if (Field(f).readOnly) continue;
        XSQLVAR& v = in.Var(p);
        short& null = paramNulls_[static_cast<size_t>(p)];
        v.sqlind = &null;
        ++p;
        if (row.IsNull(f)) {
            null = -1;
            // The indicator makes the value NULL; sqldata is still given an address, though
            // nothing is stored there.
            v.sqldata = reinterpret_cast<char*>(paramScratch_.data());
            continue;
        }
        null = 0;
        if (layout_.At(f).type == SlotType::Bytes) {
            const std::string& bytes = row.Bytes(f);
            // Bounded by sqllen, so the length and text fit the sqllen + 2 bytes that scratchAt
            // then moves past.
            const unsigned short len = static_cast<unsigned short>(std::min<size_t>(bytes.size(), static_cast<size_t>(v.sqllen)));
            uint8_t* at = paramScratch_.data() + scratchAt;
            std::memcpy(at, &len, 2);
            std::memcpy(at + 2, bytes.data(), len);
            v.sqldata = reinterpret_cast<char*>(at);
            scratchAt += static_cast<size_t>(v.sqllen) + 2;
        } else {
            v.sqldata = reinterpret_cast<char*>(row.Fixed(layout_, f));
        }
    }
    // p now stands one past the last field's parameter, where the row identifier belongs.
    if (withRowId) {
        XSQLVAR& v = in.Var(p);
        paramNulls_[static_cast<size_t>(p)] = 0;
        v.sqlind = &paramNulls_[static_cast<size_t>(p)];
        v.sqldata = reinterpret_cast<char*>(row.RowId(layout_));
    }
}

void TableCursor::StoreRow(EditRow& row, bool inserting) {
    RequireTransaction();
    // Blobs held back must get their real ids before the row is sent. The empty function means
    // that all of them are written.
    WriteKeptBlobs(row, {});
    if (inserting) {
        PrepareChangeStatement(insert_, insertPrepared_, false);
        BindParams(insert_, row, false);
        insert_.Execute(Tr());
        if (refreshInserted_) LookUpInsertedRowId(row);
    } else {
        PrepareChangeStatement(update_, updatePrepared_, true);
        BindParams(update_, row, true);
        update_.Execute(Tr());
        // The server accepts an update that finds no row, so the count is what shows that the row
        // is no longer there. Throwing makes the post fail.
        if (update_.RowsAffected() == 0) throw DataError(std::string(msg::RowNotFound));
    }
}

// Finds the new row's identifier by its primary key, so that a later update or delete can address
// the row. The identifier stays zero when there is no lookup text, when a key column has no field
// or is NULL in the row, or when the key isn't found.
void TableCursor::LookUpInsertedRowId(EditRow& row) {
    std::memset(row.RowId(layout_), 0, 8);
    if (rowIdLookupSql_.empty() || std::any_of(primaryKeyFields_.begin(), primaryKeyFields_.end(),
                                                [&](int f) { return f < 0 || row.IsNull(f); }))
        return;
    if (!rowIdLookup_.Prepared()) {
        rowIdLookup_.Prepare(Db(), Tr(), rowIdLookupSql_, Dialect());
        for (size_t k = 0; k < primaryKeyFields_.size(); ++k) {
            const int f = primaryKeyFields_[k];
            DescribeParam(rowIdLookup_.Params().Var(static_cast<int>(k)), Field(f), layout_.At(f));
        }
        XSQLVAR& out = rowIdLookup_.Columns().Var(0);
        out.sqltype = SQL_TEXT + 1;
        out.sqllen = 8;
    }
    // Both hold what the parameters point at and must live until Execute. They get their full size
    // here, since growing them in the loop would move texts already pointed to.
    std::vector<std::string> keyText(primaryKeyFields_.size());
    std::vector<short> keyNulls(primaryKeyFields_.size(), 0);
    for (size_t k = 0; k < primaryKeyFields_.size(); ++k) {
        const int f = primaryKeyFields_[k];
        XSQLVAR& v = rowIdLookup_.Params().Var(static_cast<int>(k));
        v.sqlind = &keyNulls[k];
        if (layout_.At(f).type == SlotType::Bytes) {
            const std::string& bytes = row.Bytes(f);
            const unsigned short len = static_cast<unsigned short>(bytes.size());
            // Text goes in the VARYING form: a 2-byte length, then the bytes.
            keyText[k].assign(reinterpret_cast<const char*>(&len), 2);
            keyText[k] += bytes;
            v.sqldata = keyText[k].data();
        } else {
            v.sqldata = reinterpret_cast<char*>(row.Fixed(layout_, f));
        }
    }
    char rowId[8] = {};
    short rowIdNull = 0;
    XSQLVAR& out = rowIdLookup_.Columns().Var(0);
    out.sqldata = rowId;
    out.sqlind = &rowIdNull;
    rowIdLookup_.Execute(Tr());
    if (rowIdLookup_.Fetch() && rowIdNull >= 0) std::memcpy(row.RowId(layout_), rowId, 8);
    // Closed so that the prepared statement can be run again for the next inserted row.
    rowIdLookup_.CloseCursor();
}

void TableCursor::RemoveFromSource(RecordView record) {
    RequireTransaction();
    // Its one parameter is the row identifier, described as such: no field's
    // description is laid over it.
    if (!delete_.Prepared()) {
        delete_.Prepare(Db(), Tr(), deletePrepared_, Dialect());
        DescribeRowIdParam(delete_.Params().Var(0));
    }
    XSQLVAR& v = delete_.Params().Var(0);
    // The parameter points at this and at rowId below, which last only for this call, so both are
    // bound anew each time.
    short notNull = 0;
    v.sqlind = &notNull;
    uint8_t rowId[8];
    std::memcpy(rowId, record.RowId(), 8);
    v.sqldata = reinterpret_cast<char*>(rowId);
    delete_.Execute(Tr());
    if (delete_.RowsAffected() == 0) throw DataError(std::string(msg::RowNotFound));
}

void TableCursor::ReadBlobInto(const uint8_t* blobId, std::string& out) const {
    // Emptied before the check, so a missing transaction leaves no earlier contents in it.
    out.clear();
    RequireTransaction();
    Blob::Open(Db(), Tr(), blobId).ReadAll(out);
}

void TableCursor::ReadArrayInto(int field, const uint8_t* arrayId, std::string& out) const {
    RequireTransaction();
    ReadSlice(Db(), Tr(), arrays_[static_cast<size_t>(field)], arrayId, SliceBytes(Field(field)), out);
}

std::string TableCursor::ReadArray(int field, const uint8_t* arrayId) const {
    std::string slice;
    ReadArrayInto(field, arrayId, slice);
    return slice;
}

void TableCursor::WriteArray(int field, std::string_view slice, EditRow& row) {
    RequireTransaction();
    const ISC_QUAD id = WriteSlice(Db(), Tr(), arrays_[static_cast<size_t>(field)], slice);
    // The slice is stored at the server at once and the field holds only its id. The table's row
    // refers to it after the insert or update is sent.
    std::memcpy(row.Fixed(layout_, field), &id, sizeof id);
    row.SetNull(field, false);
}

std::string TableCursor::ReadBlob(const uint8_t* blobId) const {
    // Goes through the member blobBuffer_ and returns a copy. Though const, the method changes
    // that buffer, so two threads must not call it on one cursor.
    ReadBlobInto(blobId, blobBuffer_);
    return blobBuffer_;
}

namespace {

// The id a kept blob's field holds: no blob id has its high half all ones.
constexpr uint32_t kKeptBlobMark = 0xFFFFFFFFu;

// True when the slot holds the mark in its high half and this very field's number in its low half.
bool IsKeptBlob(const uint8_t* slot, int field) {
    ISC_QUAD id;
    std::memcpy(&id, slot, sizeof id);
    return static_cast<uint32_t>(id.gds_quad_high) == kKeptBlobMark && id.gds_quad_low == static_cast<ISC_ULONG>(field);
}

}  // namespace

void TableCursor::SetDeferBlobWrites(bool on) {
    deferBlobs_ = on;
    // Switching either way forgets the contents kept so far, so no pending row should still hold a
    // kept blob's mark: there would be nothing left to write for it.
    deferred_.clear();
}

// Null when the field is NULL, is no blob or holds a real id. The pointer goes into deferred_,
// which a later WriteBlob may enlarge and so move.
const std::string* TableCursor::DeferredBlob(const EditRow& row, int field) const {
    if (row.IsNull(field) || layout_.At(field).type != SlotType::BlobId) return nullptr;
    if (!IsKeptBlob(row.Fixed(layout_, field), field) || static_cast<size_t>(field) >= deferred_.size()) return nullptr;
    return &deferred_[static_cast<size_t>(field)];
}

void TableCursor::WriteDeferredBlobs(const std::function<bool(int field, size_t bytes)>& write) {
    WriteKeptBlobs(PendingRow(), write);
}

// Creates the kept blobs that `write` accepts. CreateBlob replaces the mark with a real id, so no
// blob is created twice: if WriteDeferredBlobs accepts field 2 and declines field 5, StoreRow
// later creates only field 5's.
void TableCursor::WriteKeptBlobs(EditRow& row, const std::function<bool(int field, size_t bytes)>& write) {
    if (deferred_.empty()) return;  // nothing was ever kept
    for (int f = 0; f < FieldCount(); ++f) {
        const std::string* content = DeferredBlob(row, f);
        if (content && (!write || write(f, content->size()))) CreateBlob(f, *content, row);
    }
}

void TableCursor::WriteBlob(int field, std::string_view content, EditRow& row) {
    if (!deferBlobs_) {
        CreateBlob(field, content, row);
        return;
    }
    // Indexed by field number: keeping field 4 in an empty list makes five entries, the others
    // empty. Setting a field again replaces its text, so one blob is created for it in the end.
    if (deferred_.size() <= static_cast<size_t>(field)) deferred_.resize(static_cast<size_t>(field) + 1);
    deferred_[static_cast<size_t>(field)].assign(content);
    const ISC_QUAD id{static_cast<ISC_LONG>(kKeptBlobMark), static_cast<ISC_ULONG>(field)};
    std::memcpy(row.Fixed(layout_, field), &id, sizeof id);
    row.SetNull(field, false);
}

void TableCursor::CreateBlob(int field, std::string_view content, EditRow& row) {
    RequireTransaction();
    Blob blob = Blob::Create(Db(), Tr());
    blob.Write(content);
    blob.Close();
    // The id is put in after the blob was written and closed, so a failure before this leaves the
    // field as it was.
    std::memcpy(row.Fixed(layout_, field), &blob.Id(), sizeof(ISC_QUAD));
    row.SetNull(field, false);
}

// Describes the columns without opening. For each one it builds the XSQLVAR that a prepared select
// would give and passes it through DescribeField, so kinds and sizes follow the same rules as in
// an open cursor. It connects if needed but doesn't use the cursor's own transaction.
std::vector<FieldDef> TableCursor::ColumnDefinitionsFromCatalogue() {
    if (!database_) throw DataError(std::string(msg::DatabaseNotOpen));
    database_->ConnectDatabase();
    CatalogueSession catalogue(*database_);
    const int dialect = Dialect();
    const std::string catalogueName = CatalogueName(tableName_, dialect);
    const auto arrayBounds = ReadArrayBounds(catalogue, catalogueName);
    std::vector<FieldDef> fields;
    for (auto& row : catalogue.Query(
             "select rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_SCALE, "
             "f.RDB$FIELD_LENGTH, iif(f.RDB$COMPUTED_BLR is null, 0, 1), "
             "iif(coalesce(rf.RDB$NULL_FLAG, 0) = 1 or coalesce(f.RDB$NULL_FLAG, 0) = 1, 1, 0), "
             "iif(f.RDB$DEFAULT_VALUE is null, 0, 1), f.RDB$CHARACTER_SET_ID, f.RDB$CHARACTER_LENGTH, "
             "coalesce(f.RDB$DIMENSIONS, 0), f.RDB$FIELD_PRECISION "
             "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
             "where rf.RDB$RELATION_NAME = ? order by rf.RDB$FIELD_POSITION",
             {catalogueName})) {
        auto number = [&](size_t i) { return row[i] ? std::stoi(*row[i]) : 0; };
        XSQLVAR v{};
        const int type = number(1);
        switch (type) {
            case CatalogueType::Short: v.sqltype = SQL_SHORT; break;
            case CatalogueType::Long: v.sqltype = SQL_LONG; break;
            case CatalogueType::Int64: v.sqltype = SQL_INT64; break;
            case CatalogueType::Float: v.sqltype = SQL_FLOAT; break;
            case CatalogueType::Double: v.sqltype = SQL_DOUBLE; break;
            case CatalogueType::Text: v.sqltype = SQL_TEXT; break;
            case CatalogueType::Varying: v.sqltype = SQL_VARYING; break;
            case CatalogueType::Timestamp: v.sqltype = SQL_TIMESTAMP; break;
            case CatalogueType::Date: v.sqltype = SQL_TYPE_DATE; break;
            case CatalogueType::Time: v.sqltype = SQL_TYPE_TIME; break;
            case CatalogueType::Blob: v.sqltype = SQL_BLOB; break;
            case CatalogueType::Boolean: v.sqltype = SQL_BOOLEAN; break;
            default:
                // What the server gives as text, as the opened cursor gets it.
                v.sqltype = TextBoundTypeOf(type, number(2), number(11), number(3)) ? SQL_VARYING : 0;
                break;
        }
        const bool array = number(10) > 0;
        // Worked out before the next line, which would cover an unknown type's 0 with SQL_ARRAY.
        // For an array, `type` is that of its elements.
        const bool unreadable = v.sqltype == 0 || (array && !ArrayElementTypeKnown(type));
        if (array) v.sqltype = SQL_ARRAY;
        v.sqlsubtype = static_cast<short>(number(2));
        v.sqlscale = static_cast<short>(number(3));
        v.sqllen = static_cast<short>(number(4));
        // Texts as an opened cursor would get them: in the connection's
        // character set unless the column's own is NONE or OCTETS.
        const int columnCharset = number(8);
        const int connectionCharset = database_->ConnectionCharsetId();
        // With a UTF8 connection a WIN1252 column counts as UTF8 and an OCTETS column stays
        // OCTETS; with a connection of NONE, columns keep their own set.
        const int delivered = columnCharset == kCharsetNone || columnCharset == kCharsetOctets ||
                                      connectionCharset == kCharsetNone
                                  ? columnCharset
                                  : connectionCharset;
        if (array) {
            v.sqllen = 8;
        } else if (type == CatalogueType::Text || type == CatalogueType::Varying) {
            v.sqlsubtype = static_cast<short>(delivered);
            const CharsetInfo* cs = CharsetById(delivered);
            // Ten characters at 4 bytes each give a length of 40. Without a declared character
            // count the catalogue's byte length stays.
            if (number(9) > 0 && cs) v.sqllen = static_cast<short>(number(9) * cs->bytesPerChar);
        } else if (type == CatalogueType::Blob && v.sqlsubtype == 1) {
            v.sqlscale = static_cast<short>(delivered);
        }
        const auto bound = TextBoundTypeOf(type, number(2), number(11), number(3));
        // A type delivered as text is measured as the text: in the connection's character set,
        // with no scale left to apply, and as long as its longest written form.
        if (bound && !array) {
            v.sqlsubtype = static_cast<short>(connectionCharset);
            v.sqlscale = 0;
            const CharsetInfo* cs = CharsetById(connectionCharset);
            v.sqllen = static_cast<short>(bound->characters * (cs ? cs->bytesPerChar : 1));
        }
        FieldDef def;
        Slot slot;
        if (unreadable || !DescribeField(v, def, slot))
            DescribeUnreadableField(v, CatalogueTypeName(type, number(2), number(11), number(3)), def, slot);
        else if (bound)
            def.declaredType = bound->name;
        // Set here and not earlier because DescribeUnreadableField empties the definition.
        def.name = row[0].value_or("");
        def.connectionCharsetId = connectionCharset;
        if (array && !def.unreadable) {
            const auto bounds = arrayBounds.find(def.name);
            DescribeArrayField(def,
                               ArrayShapeOf(type, number(3), number(4), columnCharset,
                                            bounds != arrayBounds.end() ? bounds->second : std::vector<ArrayBound>{}),
                               number(9), connectionCharset);
        }
        // The unreadable test is repeated because this assignment replaces the readOnly set above.
        def.readOnly = def.unreadable || number(5) == 1;
        // Read without opening, required goes to the NOT NULL columns whose
        // domain has NO default, unlike an open cursor's marks (PrepareRowQuery):
        // the two rules are meant to differ.
        def.required = number(6) == 1 && number(7) == 0;
        fields.push_back(std::move(def));
    }
    return fields;
}

}  // namespace tolvane::data
