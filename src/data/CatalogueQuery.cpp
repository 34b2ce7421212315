/*
 * Runs a query on the system tables with text parameters and gives the whole result as rows of
 * optional strings. RunCatalogueQuery prepares the statement, points its descriptors at buffers of
 * its own, then executes and copies each fetched row out. CatalogueSession lends it the
 * connection's catalogue transaction, begun in the constructor and committed in the destructor.
 */
#include "data/CatalogueQuery.h"

#include "data/Connection.h"
#include "data/SqlNames.h"
#include "data/Statement.h"
#include "data/Transaction.h"

#include <cstring>

namespace tolvane::data {

std::vector<CatalogueRow> RunCatalogueQuery(isc_db_handle* db, isc_tr_handle* tr, int dialect,
                                            const std::string& sql, const std::vector<std::string>& params,
                                            short width) {
    Statement st;
    st.Prepare(db, tr, sql, dialect);

    // Parameters go as text; the server converts them.
    std::vector<std::vector<char>> paramData(params.size());
    std::vector<short> paramNulls(params.size(), 0);
    // Values beyond the statement's own parameter count are ignored.
    for (int i = 0; i < st.Params().Count() && i < static_cast<int>(params.size()); ++i) {
        const std::string& p = params[static_cast<size_t>(i)];
        auto& buf = paramData[static_cast<size_t>(i)];
        // SQL_VARYING data is a two-byte length followed by the characters, so "ABC" takes 5
        // bytes.
        buf.resize(p.size() + 2);
        const unsigned short len = static_cast<unsigned short>(p.size());
        std::memcpy(buf.data(), &len, 2);
        std::memcpy(buf.data() + 2, p.data(), p.size());
        XSQLVAR& v = st.Params().Var(i);
        // The added 1 marks the value as nullable, which makes the indicator count. It stays 0
        // here, so an empty string goes as an empty text, not as NULL.
        v.sqltype = SQL_VARYING + 1;
        v.sqllen = static_cast<ISC_SHORT>(p.size());
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        v.sqldata = buf.data();
        v.sqlind = &paramNulls[static_cast<size_t>(i)];
    }

    const short kWidth = width;
    const int columns = st.Columns().Count();
    // One block holds a slot for each column: with 3 columns of 512 bytes it has 1542 bytes, and
    // the last slot starts at 1028.
    std::vector<char> data(static_cast<size_t>(columns) * (kWidth + 2));
    std::vector<short> nulls(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        XSQLVAR& v = st.Columns().Var(i);
        // Replacing the described type makes the server convert numbers and dates to text as well.
        v.sqltype = SQL_VARYING + 1;
        v.sqllen = kWidth;
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        v.sqldata = data.data() + static_cast<size_t>(i) * (kWidth + 2);
        v.sqlind = &nulls[static_cast<size_t>(i)];
    }
    st.Execute(tr);
    std::vector<CatalogueRow> rows;
    while (st.Fetch()) {
        CatalogueRow row;
        for (int i = 0; i < columns; ++i) {
            // A negative indicator means NULL, kept apart from an empty text.
            if (nulls[static_cast<size_t>(i)] < 0) {
                row.emplace_back();
                continue;
            }
            const char* p = data.data() + static_cast<size_t>(i) * (kWidth + 2);
            unsigned short len;
            std::memcpy(&len, p, 2);
            row.emplace_back(TrimTrailingBlanks(std::string_view(p + 2, len)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

CatalogueSession::CatalogueSession(Connection& db) : db_(db), tr_(db.CatalogueTransaction()) {
    if (!tr_.Active()) tr_.BeginTransaction();
}

// Commits whatever is active, also a transaction already running when the session began.
CatalogueSession::~CatalogueSession() {
    try {
        if (tr_.Active()) tr_.CommitTransaction();
    } catch (...) {
        // Only reads were made: nothing is lost if the commit fails.
    }
}

std::vector<CatalogueRow> CatalogueSession::Query(const std::string& sql, const std::vector<std::string>& params,
                                                  short width) {
    return RunCatalogueQuery(db_.Handle(), tr_.Handle(), db_.SQLDialect(), sql, params, width);
}

}  // namespace tolvane::data
