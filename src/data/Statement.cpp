#include "data/Statement.h"

#include "data/Errors.h"
#include "data/FbClient.h"

namespace tolvane::data {

// Only ever grows. The old block is dropped, not copied, so descriptions and buffer pointers set
// in it are lost and the area must be described again.
void Sqlda::Reserve(int capacity) {
    if (capacity < 1) capacity = 1;
    if (da_ && da_->sqln >= capacity) return;
    std::free(da_);
    da_ = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(capacity)));
    if (!da_) throw std::bad_alloc();
    da_->version = SQLDA_VERSION1;
    da_->sqln = static_cast<ISC_SHORT>(capacity);
}

Statement::~Statement() { Free(); }

void Statement::Free() {
    // A zero handle means there is nothing to free, so repeated calls do no harm. The status of
    // the drop is ignored, because the destructor comes through here too.
    if (!handle_) return;
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_dsql_free_statement(status, &handle_, DSQL_drop);
    handle_ = 0;
    cursorOpen_ = false;
}

void Statement::Prepare(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql, int dialect) {
    Free();
    const FbApi& api = FbClient::Api();
    ISC_STATUS_ARRAY status;
    api.isc_dsql_allocate_statement(status, db, &handle_);
    CheckStatus(status);
    sql_ = sql;
    dialect_ = dialect;
    try {
        out_.Reserve(1);
        // Reserve keeps an area that is already large enough, so the count from an earlier Prepare
        // could still stand in it.
        out_.Get()->sqld = 0;
        api.isc_dsql_prepare(status, tr, &handle_, 0, sql.c_str(), static_cast<unsigned short>(dialect), out_.Get());
        CheckStatus(status);
        // The server reports how many columns there are even when they don't fit. With room for 1
        // and 5 columns, the count is 5, the area grows to 5 and a second describe fills it.
        if (out_.Count() > out_.Capacity()) {
            out_.Reserve(out_.Count());
            api.isc_dsql_describe(status, &handle_, 1, out_.Get());
            CheckStatus(status);
        }
        in_.Get()->sqld = 0;
        api.isc_dsql_describe_bind(status, &handle_, 1, in_.Get());
        CheckStatus(status);
        if (in_.Count() > in_.Capacity()) {
            in_.Reserve(in_.Count());
            api.isc_dsql_describe_bind(status, &handle_, 1, in_.Get());
            CheckStatus(status);
        }
    } catch (...) {
        Free();
        throw;
    }
}

void Statement::Execute(isc_tr_handle* tr) {
    ISC_STATUS_ARRAY status;
    // A cursor left open from the last run must be closed before the statement can be executed
    // again.
    CloseCursor();
    FbClient::Api().isc_dsql_execute(status, tr, &handle_, 1, in_.Count() > 0 ? in_.Get() : nullptr);
    CheckStatus(status);
    // Output columns are taken as the sign of a cursor. The flag is set after the status check, so
    // a failed execution leaves none to close.
    cursorOpen_ = out_.Count() > 0;
}

void Statement::ExecuteReturning(isc_tr_handle* tr) {
    ISC_STATUS_ARRAY status;
    CloseCursor();
    FbClient::Api().isc_dsql_execute2(status, tr, &handle_, 1, in_.Count() > 0 ? in_.Get() : nullptr,
                                      out_.Count() > 0 ? out_.Get() : nullptr);
    CheckStatus(status);
}

bool Statement::Fetch() {
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc = FbClient::Api().isc_dsql_fetch(status, &handle_, 1, out_.Get());
    if (rc == 100) return false;
    CheckStatus(status);
    return true;
}

void Statement::CloseCursor() {
    if (!cursorOpen_ || !handle_) return;
    // Cleared before the call, whose status is ignored, so a close is tried once per execution.
    cursorOpen_ = false;
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_dsql_free_statement(status, &handle_, DSQL_close);
}

long Statement::RowsAffected() {
    const char items[] = {isc_info_sql_records, isc_info_end};
    char buffer[128] = {};
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof buffer, buffer);
    CheckStatus(status);
    if (buffer[0] != isc_info_sql_records) return -1;
    auto read16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(buffer[at]) |
                                     (static_cast<unsigned char>(buffer[at + 1]) << 8));
    };
    long total = 0;
    size_t at = 3;  // item, two length bytes
    while (at < sizeof buffer && buffer[at] != isc_info_end) {
        const char item = buffer[at];
        const unsigned len = read16(at + 1);
        long value = 0;
        for (unsigned i = 0; i < len && i < 4; ++i)
            value |= static_cast<long>(static_cast<unsigned char>(buffer[at + 3 + i])) << (8 * i);
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count)
            total += value;
        at += 3 + len;
    }
    return total;
}

}  // namespace tolvane::data
