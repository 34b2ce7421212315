/*
 * Fills in foreign-key fields that were inserted NULL, by reading the origin's values row by row
 * and updating the matching destination rows. SetBrokenKey binds the origin row's buffers once and
 * points the destination statements' parameters at the same memory, so each fetch supplies the
 * next update without copying. RowsWithKeyNull must run before the copy when its list is to be
 * used, since it records the rows that were already NULL. Both work inside transactions the caller
 * has begun, and neither commits.
 */
#include "data/database/CycleBreak.h"

#include "data/client/Connection.h"
#include "data/client/Statement.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/copy/RowRefusalRules.h"
#include "data/values/SqlNames.h"

#include <algorithm>

namespace tolvane::data {
namespace {

// Room for every column of a described statement, as the server describes them.
struct RowBuffers {
    // The statement's columns point into these vectors, so the buffers must stay alive and
    // unchanged in size while it fetches.
    std::vector<std::vector<char>> data;
    std::vector<short> nulls;

    void Bind(Sqlda& columns) {
        const int n = columns.Count();
        data.resize(static_cast<size_t>(n));
        nulls.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            XSQLVAR& v = columns.Var(i);
            // The lowest bit of sqltype says whether NULL is allowed and isn't part of the type,
            // so it is masked off before the comparison.
            const int type = v.sqltype & ~1;
            // A varying value has a two-byte length in front that sqllen leaves out: a sqllen of
            // 20 needs 22 bytes.
            data[static_cast<size_t>(i)].assign(static_cast<size_t>(v.sqllen) + (type == SQL_VARYING ? 2 : 0), 0);
            v.sqldata = data[static_cast<size_t>(i)].data();
            v.sqlind = &nulls[static_cast<size_t>(i)];
            // Allows NULL in every column, so that the server reports it through sqlind.
            v.sqltype |= 1;
        }
    }
};

// The joiner goes between fields and the suffix after each one: A and B, written as they stand,
// with " and " and " = ?" give "A = ? and B = ?".
std::string FieldList(const std::vector<std::string>& fields, int dialect, const char* joiner, const char* suffix) {
    std::string text;
    for (const std::string& f : fields) text += (text.empty() ? "" : joiner) + WriteName(f, dialect) + suffix;
    return text;
}

}  // namespace

BreakResult SetBrokenKey(Connection& origin, Transaction& originTransaction, const std::string& originTable,
                         Connection& destination, Transaction& destinationTransaction, const ForeignKey& key,
                         const std::vector<std::string>& rowKey,
                         const std::function<std::string(const std::string&)>& originField,
                         const std::function<void()>& checkCancel, const std::vector<std::string>* rowsBefore) {
    const int od = origin.SQLDialect(), dd = destination.SQLDialect();
    std::vector<std::string> originBreak, originKey;
    // Translates the break fields and the row key to origin names in their own order, which the
    // parameter positions below depend on. A missing pair throws before any statement is prepared.
    for (const auto& [from, to] : {std::pair{&key.nullableFields, &originBreak}, {&rowKey, &originKey}})
        for (const std::string& f : *from) {
            const std::string o = originField(f);
            if (o.empty()) throw DataError(key.table + "." + f + " has no origin field: the key " + key.name +
                                           " can't be set after the copy");
            to->push_back(o);
        }

    std::string notAllNull;
    // The parts are joined with "or", so a row with one of two break fields set is still read; a
    // row with all of them NULL has nothing to set.
    for (const std::string& f : originBreak) notAllNull += (notAllNull.empty() ? "" : " or ") + WriteName(f, od) + " is not null";
    Statement read;
    // Break fields come first and key fields after them, the same order as the parameters of the
    // update that finds its row by key.
    read.Prepare(origin.Handle(), originTransaction.Handle(),
                 "select " + FieldList(originBreak, od, ", ", "") + ", " + FieldList(originKey, od, ", ", "") +
                     " from " + WriteName(originTable, od) + " where " + notAllNull,
                 od);
    RowBuffers row;
    row.Bind(read.Columns());

    // Only the rows this copy wrote: told by their record version, or as
    // rows not among rowsBefore, found by key first and updated by DB_KEY.
    const std::string set = "update " + WriteName(key.table, dd) + " set " +
                            FieldList(key.nullableFields, dd, ", ", " = ?") + " where ";
    // Requiring the fields to be NULL keeps the update from overwriting a row that already has
    // values in all of them.
    const std::string keyNull = FieldList(rowKey, dd, " and ", " = ?") + " and " +
                                FieldList(key.nullableFields, dd, " and ", " is null");
    Statement update, find;
    update.Prepare(destination.Handle(), destinationTransaction.Handle(),
                   set + (rowsBefore ? "RDB$DB_KEY = ?" : keyNull + " and RDB$RECORD_VERSION = CURRENT_TRANSACTION"),
                   dd);
    RowBuffers found;
    if (rowsBefore) {
        find.Prepare(destination.Handle(), destinationTransaction.Handle(),
                     "select RDB$DB_KEY from " + WriteName(key.table, dd) + " where " + keyNull, dd);
        found.Bind(find.Columns());
    }
    // The parameters take the origin's columns as they are: the break
    // fields', then the key's.
    const auto takeColumns = [&](Statement& statement, int firstColumn, int count) {
        // Pointers are taken over, not values, so read's columns must be bound before this and not
        // bound again afterwards.
        for (int i = 0; i < count; ++i) {
            const XSQLVAR& from = read.Columns().Var(firstColumn + i);
            XSQLVAR& to = statement.Params().Var(i);
            to.sqltype = from.sqltype;
            to.sqllen = from.sqllen;
            to.sqlscale = from.sqlscale;
            to.sqlsubtype = from.sqlsubtype;
            to.sqldata = from.sqldata;
            to.sqlind = from.sqlind;
        }
    };
    const int breaks = static_cast<int>(originBreak.size());
    if (rowsBefore) {
        // With two break fields and one key field, update takes columns 0 and 1, find takes column
        // 2, and the DB_KEY is update's parameter 2.
        takeColumns(update, 0, breaks);
        takeColumns(find, breaks, static_cast<int>(originKey.size()));
        // The row found goes by its DB_KEY, as the server described it.
        XSQLVAR& dbKey = update.Params().Var(breaks);
        const XSQLVAR& foundKey = find.Columns().Var(0);
        dbKey.sqltype = foundKey.sqltype;
        dbKey.sqllen = foundKey.sqllen;
        dbKey.sqlscale = 0;
        dbKey.sqlsubtype = foundKey.sqlsubtype;
        // Shares the buffer that find fetches into, so the row just found is the one the next
        // update changes.
        dbKey.sqldata = foundKey.sqldata;
        dbKey.sqlind = foundKey.sqlind;
    } else {
        // Here the update holds the break fields and the key fields, as many parameters as read
        // has columns.
        takeColumns(update, 0, update.Params().Count());
    }

    BreakResult result;
    read.Execute(originTransaction.Handle());
    while (read.Fetch()) {
        checkCancel();
        if (rowsBefore) {
            find.Execute(destinationTransaction.Handle());
            // The search relies on the sorted list from RowsWithKeyNull and compares whole
            // buffers. A row in that list was there with NULL before the copy, so it is skipped,
            // as is an origin row with no match.
            const bool written =
                find.Fetch() && !std::binary_search(rowsBefore->begin(), rowsBefore->end(),
                                                    std::string(found.data[0].begin(), found.data[0].end()));
            // Closed before either way out of this step, because the next origin row executes find
            // again. The fetched DB_KEY stays in its buffer for the update.
            find.CloseCursor();
            if (!written) continue;
        }
        try {
            update.Execute(destinationTransaction.Handle());
            // Counts an origin row once when its update changed something; one whose destination
            // row doesn't meet the conditions adds nothing.
            result.updated += update.RowsAffected() > 0 ? 1 : 0;
        } catch (const DataError& error) {
            // A refusal costs this one row and the loop goes on; any other error ends the run.
            if (!IsRowRefusal(error)) throw;
            result.refused.push_back(key.table + ": " + FieldList(key.nullableFields, dd, ", ", "") +
                                     " left NULL in a row (" + key.name + "): " + error.what());
        }
    }
    return result;
}

// Each key is built from the buffer's full range, not as a C string, because a DB_KEY is binary
// and may contain zero bytes.
std::vector<std::string> RowsWithKeyNull(Connection& destination, Transaction& transaction, const ForeignKey& key) {
    const int dd = destination.SQLDialect();
    Statement read;
    read.Prepare(destination.Handle(), transaction.Handle(),
                 "select RDB$DB_KEY from " + WriteName(key.table, dd) + " where " +
                     FieldList(key.nullableFields, dd, " and ", " is null"),
                 dd);
    RowBuffers row;
    row.Bind(read.Columns());
    std::vector<std::string> keys;
    read.Execute(transaction.Handle());
    while (read.Fetch()) keys.emplace_back(row.data[0].begin(), row.data[0].end());
    read.CloseCursor();
    // SetBrokenKey looks rows up by binary search, which needs this order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace tolvane::data
