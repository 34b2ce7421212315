/*
 * Reads one row of whole numbers by executing the SQL text directly, with no statement handle to
 * prepare or free. The output descriptor points into two local vectors, which the client fills
 * during the call and which are then turned into optionals.
 */
#include "data/client/IntegerRow.h"

#include "data/client/Connection.h"
#include "data/client/FbClient.h"
#include "data/client/Statement.h"
#include "data/client/StatusVector.h"
#include "data/client/Transaction.h"

namespace tolvane::data {

std::vector<std::optional<int64_t>> ReadIntegerRow(Connection& database, Transaction& transaction,
                                                   const std::string& sql, int columns) {
    Sqlda out(columns);
    out.Get()->sqld = static_cast<ISC_SHORT>(columns);
    // Sized before the loop and never resized, because the descriptor keeps raw pointers into both
    // vectors.
    std::vector<ISC_INT64> values(static_cast<size_t>(columns), 0);
    std::vector<short> nulls(static_cast<size_t>(columns), 0);
    for (int i = 0; i < columns; ++i) {
        XSQLVAR& v = out.Var(i);
        // The odd type code marks the column as nullable, so that its indicator is used.
        v.sqltype = SQL_INT64 + 1;
        v.sqllen = sizeof(ISC_INT64);
        v.sqlscale = 0;
        v.sqldata = reinterpret_cast<char*>(&values[static_cast<size_t>(i)]);
        v.sqlind = &nulls[static_cast<size_t>(i)];
    }
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_dsql_exec_immed2(status, database.Handle(), transaction.Handle(), 0, sql.c_str(),
                                         static_cast<unsigned short>(database.SQLDialect()), nullptr, out.Get());
    CheckStatus(status);
    std::vector<std::optional<int64_t>> row;
    // A negative indicator means NULL: values {7, 0} with indicators {0, -1} give {7, nullopt}.
    for (size_t i = 0; i < values.size(); ++i)
        row.push_back(nulls[i] < 0 ? std::nullopt : std::optional<int64_t>(values[i]));
    return row;
}

}  // namespace tolvane::data
