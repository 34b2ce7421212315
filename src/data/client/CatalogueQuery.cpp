#include "data/client/CatalogueQuery.h"

#include "data/client/Connection.h"
#include "data/client/Statement.h"
#include "data/client/Transaction.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <cstring>

namespace tolvane::data {
namespace {

// Bytes a number, a date or a time takes as a text.
constexpr short kNonTextWidth = 64;

}  // namespace

std::vector<CatalogueRow> RunCatalogueQuery(isc_db_handle* db, isc_tr_handle* tr, int dialect,
                                            const std::string& sql, const std::vector<std::string>& params,
                                            short width) {
    Statement st;
    st.Prepare(db, tr, sql, dialect);
    return RunCatalogueQuery(st, tr, params, width);
}

std::vector<CatalogueRow> RunCatalogueQuery(Statement& st, isc_tr_handle* tr, const std::vector<std::string>& params,
                                            short width) {
    // Parameters go as text; the server converts them.
    std::vector<std::vector<char>> paramData(params.size());
    std::vector<short> paramNulls(params.size(), 0);
    for (int i = 0; i < st.Params().Count() && i < static_cast<int>(params.size()); ++i) {
        const std::string& p = params[static_cast<size_t>(i)];
        auto& buf = paramData[static_cast<size_t>(i)];
        buf.resize(p.size() + 2);
        const unsigned short len = static_cast<unsigned short>(p.size());
        std::memcpy(buf.data(), &len, 2);
        std::memcpy(buf.data() + 2, p.data(), p.size());
        XSQLVAR& v = st.Params().Var(i);
        v.sqltype = SQL_VARYING + 1;
        v.sqllen = static_cast<ISC_SHORT>(p.size());
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        v.sqldata = buf.data();
        v.sqlind = &paramNulls[static_cast<size_t>(i)];
    }

    // Each column as a text of up to `width` bytes, none wider than its
    // values can be: Firebird 2.5 takes no message of more than 65,535 bytes.
    const int columns = st.Columns().Count();
    std::vector<size_t> offsets(static_cast<size_t>(columns) + 1, 0);
    for (int i = 0; i < columns; ++i) {
        XSQLVAR& v = st.Columns().Var(i);
        const int type = v.sqltype & ~1;
        const short widest = type == SQL_TEXT || type == SQL_VARYING ? std::max<short>(v.sqllen, 1)
                             : type == SQL_BLOB                      ? width
                                                                     : kNonTextWidth;
        v.sqllen = std::min(widest, width);
        offsets[static_cast<size_t>(i) + 1] = offsets[static_cast<size_t>(i)] + static_cast<size_t>(v.sqllen) + 2;
    }
    std::vector<char> data(offsets.back());
    std::vector<short> nulls(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        XSQLVAR& v = st.Columns().Var(i);
        v.sqltype = SQL_VARYING + 1;
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        v.sqldata = data.data() + offsets[static_cast<size_t>(i)];
        v.sqlind = &nulls[static_cast<size_t>(i)];
    }
    st.Execute(tr);
    std::vector<CatalogueRow> rows;
    while (st.Fetch()) {
        CatalogueRow row;
        for (int i = 0; i < columns; ++i) {
            if (nulls[static_cast<size_t>(i)] < 0) {
                row.emplace_back();
                continue;
            }
            const char* p = data.data() + offsets[static_cast<size_t>(i)];
            unsigned short len;
            std::memcpy(&len, p, 2);
            row.emplace_back(TrimTrailingBlanks(std::string_view(p + 2, len)));
        }
        rows.push_back(std::move(row));
    }
    st.CloseCursor();
    return rows;
}

CatalogueSession::CatalogueSession(Connection& db) : db_(db), tr_(db.CatalogueTransaction()) { Transaction(); }

CatalogueSession::~CatalogueSession() {
    if (!owns_ || db_.CatalogueHeld()) return;
    try {
        if (tr_.Active()) tr_.CommitTransaction();
    } catch (...) {
        // Only reads were made: nothing is lost if the commit fails.
    }
}

isc_tr_handle* CatalogueSession::Transaction() {
    if (!tr_.Active()) {
        tr_.BeginTransaction();
        owns_ = true;
    }
    return tr_.Handle();
}

std::vector<CatalogueRow> CatalogueSession::Query(const std::string& sql, const std::vector<std::string>& params,
                                                  short width) {
    isc_tr_handle* tr = Transaction();
    return RunCatalogueQuery(db_.CatalogueStatement(sql, tr), tr, params, width);
}

std::vector<CatalogueRow> CatalogueSession::QueryOnce(const std::string& sql, short width) {
    isc_tr_handle* tr = Transaction();
    return RunCatalogueQuery(db_.Handle(), tr, db_.SQLDialect(), sql, {}, width);
}

CatalogueHold::CatalogueHold(Connection& db) : db_(db) { db_.HoldCatalogue(true); }

CatalogueHold::~CatalogueHold() { db_.HoldCatalogue(false); }

std::vector<std::string> CatalogueSession::PrimaryKey(const std::string& catalogueName) {
    std::vector<std::string> key;
    for (auto& row : Query("select s.RDB$FIELD_NAME from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
                           "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$RELATION_NAME = ? and "
                           "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' order by s.RDB$FIELD_POSITION",
                           {catalogueName}))
        if (row[0]) key.push_back(*row[0]);
    return key;
}

}  // namespace tolvane::data
