#include "data/client/Connection.h"

#include "data/client/BoundCursor.h"
#include "data/client/CatalogueQuery.h"
#include "data/client/FbClient.h"
#include "data/client/Statement.h"
#include "data/client/TextBoundTypes.h"
#include "data/client/StatusVector.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/common/ShutdownSignals.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tolvane::data {
namespace {

struct DpbName {
    std::string_view name;
    char code;
};
constexpr DpbName kDpbNames[] = {
    {"USER_NAME", isc_dpb_user_name},
    {"PASSWORD", isc_dpb_password},
    {"LC_CTYPE", isc_dpb_lc_ctype},
    {"SQL_ROLE_NAME", isc_dpb_sql_role_name},
    {"CONNECT_TIMEOUT", isc_dpb_connect_timeout},
};

template <class T>
void Remove(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

Connection::Connection(std::string name) : name_(std::move(name)) {
    FbClient::Api();
    catalogue_ = std::make_unique<Transaction>(name_ + ".Catalogue", this);
}

Connection::~Connection() {
    try {
        DisconnectDatabase();
    } catch (...) {
        // Going away: nothing left to report to.
    }
    catalogue_.reset();
    for (Transaction* t : std::vector<Transaction*>(transactions_)) t->ForgetDatabase(this);
    for (BoundCursor* c : std::vector<BoundCursor*>(cursors_)) c->ForgetDatabase();
}

void Connection::Register(Transaction* t) {
    if (std::find(transactions_.begin(), transactions_.end(), t) == transactions_.end()) transactions_.push_back(t);
}
void Connection::Unregister(Transaction* t) { Remove(transactions_, t); }
void Connection::Register(BoundCursor* c) {
    if (std::find(cursors_.begin(), cursors_.end(), c) == cursors_.end()) cursors_.push_back(c);
}
void Connection::Unregister(BoundCursor* c) { Remove(cursors_, c); }

bool Connection::OnAServer() const { return NamesAServer(databaseName_); }

bool Connection::NamesAServer(const std::string& name) {
    return !name.empty() && name[0] != '/' && name.find(':') != std::string::npos;
}

void Connection::SetDatabaseName(const std::string& name) {
    if (name == databaseName_) return;
    if (Connected()) throw DataError(std::string(msg::DatabaseOpen));
    databaseName_ = name;
}

void Connection::SetSQLDialect(int dialect) {
    if (dialect < 1 || (Connected() && dialect > databaseDialect_)) throw DataError(std::string(msg::DialectInvalid));
    sqlDialect_ = dialect;
}

void Connection::SetCharacterSet(const std::string& name) { characterSet_ = CanonicalCharsetName(name); }

std::string Connection::BuildParameterBuffer(std::string& charset) const {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    charset.clear();
    for (const std::string& line : params_) {
        const size_t eq = line.find('=');
        std::string name = line.substr(0, eq);
        if (name.empty()) continue;
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        name = ToUpperAscii(name);
        if (name.rfind("ISC_DPB_", 0) == 0) name.erase(0, 8);
        auto known = std::find_if(std::begin(kDpbNames), std::end(kDpbNames),
                                  [&](const DpbName& d) { return d.name == name; });
        if (known == std::end(kDpbNames))
            throw DataError("Database parameter '" + line.substr(0, eq) + "' is unknown");
        if (value.size() > 255)
            throw DataError("Database parameter '" + line.substr(0, eq) + "' is longer than 255 characters");
        if (known->code == isc_dpb_lc_ctype) charset = value;
        dpb += known->code;
        if (known->code == isc_dpb_connect_timeout) {
            // A number of seconds, as four bytes, the lowest first.
            const unsigned long seconds = std::strtoul(value.c_str(), nullptr, 10);
            dpb += static_cast<char>(4);
            for (int shift = 0; shift < 32; shift += 8) dpb += static_cast<char>(seconds >> shift & 0xff);
            continue;
        }
        dpb += static_cast<char>(value.size());
        dpb += value;
    }
    if (charset.empty()) {
        charset = characterSet_;
        dpb += static_cast<char>(isc_dpb_lc_ctype);
        dpb += static_cast<char>(charset.size());
        dpb += charset;
    }
    // Asked in the attachment itself, which costs no round trip (running
    // SET BIND after it would take one a rule); older servers ignore it.
    dpb += TextBindingParameter();
    return dpb;
}

void Connection::ConnectDatabase() {
    if (Connected()) return;
    if (databaseName_.empty()) throw DataError(std::string(msg::DatabaseNameMissing));
    std::string charset;
    const std::string dpb = BuildParameterBuffer(charset);
    const FbApi& api = FbClient::Api();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    api.isc_attach_database(status, 0, databaseName_.c_str(), &handle, static_cast<short>(dpb.size()), dpb.data());
    // The library puts its own signal handlers in place on its first
    // attachment, even a failed one: the program's handling takes them back.
    ShutdownSignals::Reclaim();
    CheckStatus(status);

    const char items[] = {isc_info_db_sql_dialect, isc_info_ods_version, isc_info_end};
    char result[64] = {};
    api.isc_database_info(status, &handle, sizeof items, items, sizeof result, result);
    int dialect = 1, ods = 0;
    if (status[0] == 1 && status[1] == 0) {
        // Each answer: its item, a 16-bit length, then a number of that length.
        for (size_t at = 0; at + 3 <= sizeof result && result[at] != isc_info_end;) {
            const char item = result[at];
            const size_t len = static_cast<unsigned char>(result[at + 1]) |
                               (static_cast<size_t>(static_cast<unsigned char>(result[at + 2])) << 8);
            if (at + 3 + len > sizeof result) break;
            int number = 0;  // little-endian
            for (size_t b = std::min<size_t>(len, 4); b-- > 0;)
                number = (number << 8) | static_cast<unsigned char>(result[at + 3 + b]);
            if (item == isc_info_db_sql_dialect && len >= 1) dialect = number;
            if (item == isc_info_ods_version) ods = number;
            at += 3 + len;
        }
    }
    handle_ = handle;
    databaseDialect_ = dialect;
    odsMajor_ = ods;
    const CharsetInfo* info = FindCharset(charset);
    connectionCharsetId_ = info ? info->id : kCharsetNone;
    if (sqlDialect_ > databaseDialect_) sqlDialect_ = databaseDialect_;
}

void Connection::DisconnectDatabase() {
    if (!Connected()) return;
    std::vector<Transaction*> all(transactions_);
    for (Transaction* t : all) {
        if (!t->Active()) continue;
        try {
            t->CommitTransaction();
        } catch (...) {
            try {
                t->RollbackTransaction();
            } catch (...) {
                // The attachment goes next; the server ends what is left.
            }
        }
    }
    for (BoundCursor* c : std::vector<BoundCursor*>(cursors_)) c->CloseTable();
    catalogueStatements_.clear();
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_detach_database(status, &handle_);
    // A refused detach leaves the attachment (and the handle) as it was: keep
    // it, so that the error can be mended and the disconnect tried again.
    if (handle_ != 0) CheckStatus(status);
    handle_ = 0;
    databaseDialect_ = 0;
    odsMajor_ = 0;
    roundTrip_ = -1;
    connectionCharsetId_ = kCharsetNone;
    for (Transaction* t : all) t->AbandonHandle();
    CheckStatus(status);
}

Statement& Connection::CatalogueStatement(const std::string& sql, isc_tr_handle* tr) {
    const std::string key = std::to_string(sqlDialect_) + ":" + sql;
    std::unique_ptr<Statement>& statement = catalogueStatements_[key];
    if (!statement) {
        auto prepared = std::make_unique<Statement>();
        try {
            prepared->Prepare(Handle(), tr, sql, sqlDialect_);
        } catch (...) {
            catalogueStatements_.erase(key);
            throw;
        }
        statement = std::move(prepared);
    }
    return *statement;
}

void Connection::HoldCatalogue(bool on) {
    catalogueHolds_ += on ? 1 : -1;
    if (catalogueHolds_ > 0 || !catalogue_->Active()) return;
    try {
        catalogue_->CommitTransaction();
    } catch (...) {
        // Only reads were made: nothing is lost if the commit fails.
    }
}

double Connection::RoundTripSeconds() {
    if (!Connected() || !OnAServer()) return 0;
    if (roundTrip_ >= 0) return roundTrip_;
    const char items[] = {isc_info_ods_version, isc_info_end};
    double fastest = 0;
    for (int i = 0; i < 3; ++i) {
        char result[32] = {};
        ISC_STATUS_ARRAY status;
        const auto start = std::chrono::steady_clock::now();
        FbClient::Api().isc_database_info(status, &handle_, sizeof items, items, sizeof result, result);
        CheckStatus(status);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fastest = i == 0 ? seconds : std::min(fastest, seconds);
    }
    roundTrip_ = fastest;
    return roundTrip_;
}

std::vector<std::string> Connection::ListUserTables() {
    ConnectDatabase();
    Transaction& tr = CatalogueTransaction();
    if (!tr.Active()) tr.BeginTransaction();
    std::vector<std::string> names;
    try {
        const std::string sql =
            "Select RDB$RELATION_NAME from RDB$RELATIONS where RDB$VIEW_BLR is NULL and RDB$SYSTEM_FLAG = 0";
        auto rows = RunCatalogueQuery(CatalogueStatement(sql, tr.Handle()), tr.Handle(), {}, 512);
        for (auto& row : rows)
            if (row[0]) names.push_back(*row[0]);
    } catch (...) {
        try {
            tr.CommitTransaction();
        } catch (...) {
        }
        throw;
    }
    tr.CommitTransaction();
    return names;
}

}  // namespace tolvane::data
