/*
 * Runs DSQL statements through the client library over one handle and two descriptor areas, one
 * for output columns and one for input parameters. Prepare must come first: it sizes both areas,
 * after which callers fill the parameters, execute, and read rows from the column area. Execute
 * marks a cursor open when the statement has output columns, and Fetch and CloseCursor work on
 * that cursor. Library failures become exceptions through CheckStatus, except while freeing or
 * closing.
 */
#include "data/client/Statement.h"

#include "data/client/FbClient.h"
#include "data/client/StatusVector.h"
#include "data/common/Errors.h"

namespace tolvane::data {
namespace {

// isc_dsql_fetch's return value past the last row; not an error.
constexpr ISC_STATUS kFetchNoMoreRows = 100;

}  // namespace

void Sqlda::Reserve(int capacity) {
    if (capacity < 1) capacity = 1;
    if (da_ && da_->sqln >= capacity) return;
    // The old area is freed, not copied, so growing loses its descriptors and they must be
    // described again.
    std::free(da_);
    da_ = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(capacity)));
    if (!da_) throw std::bad_alloc();
    da_->version = SQLDA_VERSION1;
    da_->sqln = static_cast<ISC_SHORT>(capacity);
}

Statement::~Statement() { Free(); }

void Statement::Free() {
    if (!handle_) return;
    ISC_STATUS_ARRAY status;
    // The status goes unread: the destructor comes through here and must not throw.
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
        out_.Get()->sqld = 0;
        api.isc_dsql_prepare(status, tr, &handle_, 0, sql.c_str(), static_cast<unsigned short>(dialect), out_.Get());
        CheckStatus(status);
        // With more columns than slots the library still reports the full count: five columns
        // against one slot give Count 5 and Capacity 1, so the area grows to 5 and is described
        // again.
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
    // A cursor left open by the previous run would make the server refuse a new execution.
    CloseCursor();
    FbClient::Api().isc_dsql_execute(status, tr, &handle_, 1, in_.Count() > 0 ? in_.Get() : nullptr);
    CheckStatus(status);
    cursorOpen_ = out_.Count() > 0;
}

void Statement::ExecuteReturning(isc_tr_handle* tr) {
    Execute(tr);
    const bool got = Fetch();
    CloseCursor();
    if (!got) throw DataError("no row from: " + sql_.substr(0, 60));
}

void Statement::ExecuteWithOutput(isc_tr_handle* tr) {
    ISC_STATUS_ARRAY status;
    CloseCursor();
    FbClient::Api().isc_dsql_execute2(status, tr, &handle_, 1, in_.Count() > 0 ? in_.Get() : nullptr, out_.Get());
    CheckStatus(status);
}

bool Statement::Fetch() {
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc = FbClient::Api().isc_dsql_fetch(status, &handle_, 1, out_.Get());
    if (rc == kFetchNoMoreRows) return false;
    CheckStatus(status);
    return true;
}

void Statement::CloseCursor() {
    if (!cursorOpen_ || !handle_) return;
    // Cleared before the call, so a failed close is not tried again.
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
    return CountRowsAffected(reinterpret_cast<const unsigned char*>(buffer), sizeof buffer);
}

long CountRowsAffected(const unsigned char* reply, size_t size) {
    auto read16 = [&](size_t at) { return static_cast<size_t>(reply[at] | (reply[at + 1] << 8)); };
    // The records clause: its item, two length bytes, then that many bytes of counts.
    if (size < 3 || reply[0] != isc_info_sql_records) return -1;
    // A length of 7 gives end = 10: one insert count with length 4 and value bytes 3, 0, 0, 0
    // fills positions 3 to 9, adds 3 and moves at to 10, which ends the loop.
    const size_t end = 3 + read16(1);
    if (end > size) return -1;
    long total = 0;
    size_t at = 3;
    while (at < end && reply[at] != isc_info_end) {
        // Each count: its item, two length bytes, then the value, least significant byte first.
        if (at + 3 > end) return -1;
        const unsigned char item = reply[at];
        const size_t len = read16(at + 1);
        if (at + 3 + len > end) return -1;
        long value = 0;
        for (size_t i = 0; i < len && i < 4; ++i) value |= static_cast<long>(reply[at + 3 + i]) << (8 * i);
        // Other counts, such as rows selected, are stepped over without being added.
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count)
            total += value;
        at += 3 + len;
    }
    return total;
}

}  // namespace tolvane::data
