/*
 * Builds one select in the constructor, prepares it when the first row with a blob turns up, and
 * runs it again for each later chunk of rows. Read notes the blob ids of the cached rows, sends
 * their row ids as parameters, and matches what comes back to those notes by row id. The statement
 * points into buffers_, nulls_ and keys_, so these must not be resized while it is in use. A
 * DataError on the way leaves the blobs concerned out of the contents, and the caller reads them
 * singly.
 */
#include "data/copy/BlobPrefetch.h"

#include "data/client/Connection.h"
#include "data/client/Statement.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/cursors/TableCursor.h"
#include "data/values/Charset.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tolvane::data {
namespace {

// Copied with memcpy because the bytes need not be aligned for a uint64_t. The number depends on
// the machine's byte order, so it serves only to compare ids.
uint64_t Key(const uint8_t* eightBytes) {
    uint64_t key;
    std::memcpy(&key, eightBytes, sizeof key);
    return key;
}

}  // namespace

BlobPrefetch::BlobPrefetch(const TableCursor& cursor, const std::string& table, Connection& database,
                           Transaction& transaction, int rows)
    : database_(database), transaction_(transaction), rows_(std::max(rows, 1)) {
    const int dialect = database.SQLDialect();
    std::string columns;
    for (int f = 0; f < cursor.FieldCount(); ++f) {
        if (cursor.Layout().At(f).type != SlotType::BlobId) continue;
        // The order here is the order of the select's columns: fields_[k] is column k + 1, since
        // column 0 is the row id.
        fields_.push_back(f);
        const std::string name = WriteName(cursor.Field(f).name, dialect);
        const std::string longest = std::to_string(kLongest);
        // Texts of no character set (NONE, OCTETS) are read as stored.
        const FieldDef& def = cursor.Field(f);
        // The case has no else, so a blob over the limit comes back as NULL and Read passes over
        // it: a text of 2,000 characters is taken, one of 2,001 is not.
        const bool text = def.kind == FieldKind::TextBlob && def.charsetId != kCharsetNone && def.charsetId != kCharsetOctets;
        columns += text ? ", case when char_length(" + name + ") <= " + longest + " then cast(" + name +
                             " as varchar(" + longest + ")) end"
                       : ", case when octet_length(" + name + ") <= " + longest + " then cast(" + name +
                             " as varchar(" + longest + ") character set octets) end";
    }
    // Without a row id there is nothing to select the rows by; sql_ then stays empty and Read does
    // nothing.
    usable_ = !fields_.empty() && cursor.Layout().HasRowId();
    if (!usable_) return;
    // The number of marks is fixed at rows_, so one prepared statement serves full and partly
    // filled chunks: for 3 rows the list is "?, ?, ?".
    std::string marks;
    for (int i = 0; i < rows_; ++i) marks += i ? ", ?" : "?";
    sql_ = "select RDB$DB_KEY" + columns + " from " + WriteName(table, dialect) + " where RDB$DB_KEY in (" + marks +
           ")";
}

BlobPrefetch::~BlobPrefetch() = default;

// Works on a local statement and hands it to statement_ only at the end, so a failure halfway
// leaves statement_ null and never half bound.
void BlobPrefetch::Prepare() {
    auto statement = std::make_unique<Statement>();
    statement->Prepare(database_.Handle(), transaction_.Handle(), sql_, database_.SQLDialect());
    Sqlda& out = statement->Columns();
    buffers_.assign(static_cast<size_t>(out.Count()), {});
    nulls_.assign(static_cast<size_t>(out.Count()), 0);
    for (int i = 0; i < out.Count(); ++i) {
        XSQLVAR& v = out.Var(i);
        // The lowest bit of sqltype only says that NULL is possible, so it is masked off. A
        // varying value starts with a 2-byte length, which sqllen leaves out: 2,000 bytes need a
        // buffer of 2,002.
        const bool varying = (v.sqltype & ~1) == SQL_VARYING;
        buffers_[static_cast<size_t>(i)].assign(static_cast<size_t>(v.sqllen) + (varying ? 2 : 0), 0);
        v.sqldata = buffers_[static_cast<size_t>(i)].data();
        v.sqlind = &nulls_[static_cast<size_t>(i)];
        // With this bit set the library reports NULL through sqlind, which Read relies on for
        // blobs that are too long.
        v.sqltype |= 1;
    }
    // Sized before the loop below takes the addresses of its elements.
    keys_.assign(static_cast<size_t>(rows_), {});
    Sqlda& in = statement->Params();
    // A view's rows have a longer id, which a row doesn't keep.
    if (in.Count() != rows_ || in.Var(0).sqllen != 8 || out.Var(0).sqllen != 8)
        throw DataError("BlobPrefetch: rows of " + sql_ + " have no id of 8 bytes");
    // Shared by all the parameters, as none is ever NULL; static because the statement keeps its
    // address after this method returns.
    static short notNull = 0;
    for (int i = 0; i < in.Count(); ++i) {
        XSQLVAR& v = in.Var(i);
        v.sqldata = reinterpret_cast<char*>(keys_[static_cast<size_t>(i)].data());
        v.sqlind = &notNull;
    }
    statement_ = std::move(statement);
}

void BlobPrefetch::Read(TableCursor& cursor, int first, int last, Contents& into) {
    // With rows_ at 100, rows 0 to 250 go as 0-100, 100-200 and 200-250.
    for (int begin = first; usable_ && begin < last; begin += rows_) {
        const int end = std::min(last, begin + rows_);
        // The blob ids of each row that has a blob, by its row id.
        std::unordered_map<uint64_t, std::vector<std::optional<uint64_t>>> rows;
        int keys = 0;
        for (int r = begin; r < end; ++r) {
            cursor.MoveTo(r);
            const RecordView record = cursor.CurrentRecord();
            // Holds an entry for every blob field, an empty one for NULL, so that position k still
            // means fields_[k].
            std::vector<std::optional<uint64_t>> blobs;
            bool any = false;
            for (int f : fields_) {
                if (record.IsNull(f)) {
                    blobs.emplace_back();
                    continue;
                }
                blobs.emplace_back(Key(record.Fixed(f)));
                any = true;
            }
            // Rows whose blobs are all NULL take no place in the list, and a chunk of nothing else
            // costs no round trip.
            if (!any) continue;
            if (!statement_) {
                try {
                    Prepare();
                } catch (const DataError&) {
                    // A blob the server can't cast: every blob is read on its own.
                    usable_ = false;
                    return;
                }
            }
            // Must come after Prepare, which gives keys_ its size.
            std::memcpy(keys_[static_cast<size_t>(keys++)].data(), record.RowId(), 8);
            rows.emplace(Key(record.RowId()), std::move(blobs));
        }
        if (keys == 0) continue;
        // The list has room for rows_ keys: the first fills the rest.
        for (int k = keys; k < rows_; ++k) keys_[static_cast<size_t>(k)] = keys_[0];
        try {
            statement_->Execute(transaction_.Handle());
            while (statement_->Fetch()) {
                if (nulls_[0] < 0) continue;
                // The server may return the rows in any order, so each is found by its id and not
                // by its position.
                const auto row = rows.find(Key(reinterpret_cast<const uint8_t*>(buffers_[0].data())));
                if (row == rows.end()) continue;
                for (size_t k = 0; k < fields_.size(); ++k) {
                    const std::optional<uint64_t>& blob = row->second[k];
                    // NULL here mostly means too long; the id is left out of the contents so that
                    // the caller reads that blob itself.
                    if (!blob || nulls_[k + 1] < 0) continue;
                    unsigned short length;
                    std::memcpy(&length, buffers_[k + 1].data(), 2);
                    into[*blob].assign(buffers_[k + 1].data() + 2, length);
                }
            }
        } catch (const DataError&) {
            // A value the cast refuses fails the whole select: this chunk's
            // blobs are read on their own, where the failure is the row's.
            try {
                // The failure may come between two fetches with the cursor still open, which would
                // hinder the next chunk's Execute.
                statement_->CloseCursor();
            } catch (const DataError&) {
            }
            // Rows fetched before the failure have already added their contents, so these are
            // taken out again.
            for (const auto& [rowId, blobs] : rows)
                for (const auto& blob : blobs)
                    if (blob) into.erase(*blob);
        }
    }
}

}  // namespace tolvane::data
