#include "data/database/CycleBreak.h"

#include "data/client/Connection.h"
#include "data/client/Statement.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/copy/RowRefusalRules.h"
#include "data/values/SqlNames.h"

namespace tolvane::data {
namespace {

// Room for every column of a described statement, as the server describes them.
struct RowBuffers {
    std::vector<std::vector<char>> data;
    std::vector<short> nulls;

    void Bind(Sqlda& columns) {
        const int n = columns.Count();
        data.resize(static_cast<size_t>(n));
        nulls.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            XSQLVAR& v = columns.Var(i);
            const int type = v.sqltype & ~1;
            data[static_cast<size_t>(i)].assign(static_cast<size_t>(v.sqllen) + (type == SQL_VARYING ? 2 : 0), 0);
            v.sqldata = data[static_cast<size_t>(i)].data();
            v.sqlind = &nulls[static_cast<size_t>(i)];
            v.sqltype |= 1;
        }
    }
};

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
                         const std::function<void()>& checkCancel) {
    const int od = origin.SQLDialect(), dd = destination.SQLDialect();
    std::vector<std::string> originBreak, originKey;
    for (const auto& [from, to] : {std::pair{&key.nullableFields, &originBreak}, {&rowKey, &originKey}})
        for (const std::string& f : *from) {
            const std::string o = originField(f);
            if (o.empty()) throw DataError(key.table + "." + f + " has no origin field: the key " + key.name +
                                           " can't be set after the copy");
            to->push_back(o);
        }

    std::string notAllNull;
    for (const std::string& f : originBreak) notAllNull += (notAllNull.empty() ? "" : " or ") + WriteName(f, od) + " is not null";
    Statement read;
    read.Prepare(origin.Handle(), originTransaction.Handle(),
                 "select " + FieldList(originBreak, od, ", ", "") + ", " + FieldList(originKey, od, ", ", "") +
                     " from " + WriteName(originTable, od) + " where " + notAllNull,
                 od);
    RowBuffers row;
    row.Bind(read.Columns());

    // Only the rows this copy wrote; Firebird 2.5 (on-disk structure below
    // 12) can't tell them: there every row of the key whose fields are NULL.
    const int ods = destination.OdsMajorVersion();
    const std::string ours = ods > 0 && ods < 12 ? "" : " and RDB$RECORD_VERSION = CURRENT_TRANSACTION";
    Statement update;
    update.Prepare(destination.Handle(), destinationTransaction.Handle(),
                   "update " + WriteName(key.table, dd) + " set " + FieldList(key.nullableFields, dd, ", ", " = ?") +
                       " where " + FieldList(rowKey, dd, " and ", " = ?") + " and " +
                       FieldList(key.nullableFields, dd, " and ", " is null") + ours,
                   dd);
    // The update's parameters take the origin's columns as they are.
    for (int i = 0; i < update.Params().Count(); ++i) {
        const XSQLVAR& from = read.Columns().Var(i);
        XSQLVAR& to = update.Params().Var(i);
        to.sqltype = from.sqltype;
        to.sqllen = from.sqllen;
        to.sqlscale = from.sqlscale;
        to.sqlsubtype = from.sqlsubtype;
        to.sqldata = from.sqldata;
        to.sqlind = from.sqlind;
    }

    BreakResult result;
    read.Execute(originTransaction.Handle());
    while (read.Fetch()) {
        checkCancel();
        try {
            update.Execute(destinationTransaction.Handle());
            result.updated += update.RowsAffected() > 0 ? 1 : 0;
        } catch (const DataError& error) {
            if (!IsRowRefusal(error)) throw;
            result.refused.push_back(key.table + ": " + FieldList(key.nullableFields, dd, ", ", "") +
                                     " left NULL in a row (" + key.name + "): " + error.what());
        }
    }
    return result;
}

}  // namespace tolvane::data
