#include "data/copy/InsertBatch.h"

#include "data/client/Connection.h"
#include "data/client/ParamForm.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/cursors/TableCursor.h"
#include "data/values/Charset.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <cstring>

namespace tolvane::data {
namespace {

// A message describes each parameter and its null indicator with a 16-bit
// count.
constexpr size_t kMostParams = 30000;
// Rows a group's procedure stores: its statements name the table once to
// three times a row, of the 255 a statement may; and of rows of many values
// fewer, since its parameters add to the block's preparation (a group of 10
// rows of 200 values took twice a group of one).
constexpr int kGroupRows = 25;
constexpr size_t kGroupParams = 250;

size_t ParamBytes(const Slot& slot) {
    if (slot.type == SlotType::Bytes) return 2 + std::max<uint32_t>(slot.maxLength, 1);
    return SlotSize(slot.type);
}

std::string Named(char prefix, int row, size_t param) {
    return prefix + std::to_string(row) + "_" + std::to_string(param);
}

// Room for a blob's content carried as a text with its row.
constexpr size_t kInlineBlobBytes = 8000;

// What the server says of a statement beyond one of its limits.
bool BeyondALimit(const ServerError& error) {
    for (long code : error.EngineCodes())
        if (code == isc_imp_exc || code == isc_blktoobig || code == isc_too_many_contexts) return true;
    return false;
}

}  // namespace

BlockLimits BlockLimits::Of(const Connection& database) {
    const int ods = database.OdsMajorVersion();
    return ods > 0 && ods < 12 ? Legacy() : Current();
}

int InsertBatch::ParamsPerRow(const TableCursor& destination) {
    int params = 0;
    for (int f = 0; f < destination.FieldCount(); ++f) {
        if (destination.Field(f).readOnly) continue;
        params += destination.Layout().At(f).type == SlotType::BlobId ? 2 : 1;
    }
    return params;
}

InsertBatch::InsertBatch(TableCursor& destination, int maxRows, RowMatching matching, int mostParams,
                         const BlockLimits* limits)
    : destination_(destination),
      matching_(std::move(matching)),
      limits_(limits ? *limits : BlockLimits::Of(*destination.Database())) {
    const int dialect = destination.Database()->SQLDialect();
    tableName_ = WriteName(destination.TableName(), dialect);
    std::string names;
    for (int f = 0; f < destination.FieldCount(); ++f) {
        const FieldDef& def = destination.Field(f);
        if (def.readOnly) continue;
        const Slot& slot = destination.Layout().At(f);
        params_.push_back({f, rowBytes_, ParamBytes(slot)});
        rowBytes_ = Align8(rowBytes_ + ParamBytes(slot));
        columnNames_.push_back(WriteName(def.name, dialect));
        if (!names.empty()) names += ", ";
        names += columnNames_.back();
    }
    insertHead_ = "insert into " + tableName_ + " (" + names + ") values (";
    // A blob the destination kept goes as a text of the connection's
    // character set (bytes for binary blobs and texts of no character set),
    // which the server turns into the column's blob as it does a blob's.
    const size_t written = params_.size();
    const CharsetInfo* connection = CharsetById(destination.Database()->ConnectionCharsetId());
    for (size_t p = 0; p < written; ++p) {
        const int f = params_[p].field;
        if (destination.Layout().At(f).type != SlotType::BlobId) continue;
        const FieldDef& def = destination.Field(f);
        const bool text = def.kind == FieldKind::TextBlob && def.charsetId != kCharsetNone &&
                          def.charsetId != kCharsetOctets && connection;
        const size_t characters = text ? kInlineBlobBytes / static_cast<size_t>(std::max(connection->bytesPerChar, 1))
                                       : kInlineBlobBytes;
        Param companion{f, rowBytes_, 2 + kInlineBlobBytes};
        companion.declaration = "varchar(" + std::to_string(characters) + ") character set " +
                                (text ? std::string(connection->name) : std::string("OCTETS"));
        companion.companionOf = static_cast<int>(p);
        companion.inlineLimit = characters;  // each character takes a byte at least
        params_[p].companion = static_cast<int>(params_.size());
        rowBytes_ = Align8(rowBytes_ + companion.size);
        params_.push_back(std::move(companion));
    }
    auto paramOf = [&](int field) {
        for (size_t p = 0; p < params_.size(); ++p)
            if (params_[p].field == field) return p;
        throw DataError("InsertBatch: field " + destination.Field(field).name + " is not written");
    };
    if (matching_.mode != ExistingRows::Refuse) {
        if (matching_.keyFields.empty()) throw DataError("InsertBatch: no key to match existing rows by");
        for (int f : matching_.keyFields) keyParams_.push_back(paramOf(f));
        for (int f : matching_.updatedFields)
            if (std::find(matching_.keyFields.begin(), matching_.keyFields.end(), f) == matching_.keyFields.end())
                updatedParams_.push_back(paramOf(f));
    }
    nullOnInsert_.assign(params_.size(), false);  // companions never are
    for (int f : matching_.nullOnInsert) nullOnInsert_[paramOf(f)] = true;

    // As many rows as the limits allow. An executable block takes no array
    // as a parameter: such a table's rows go one by one.
    arrays_ = std::any_of(params_.begin(), params_.end(), [&](const Param& p) {
        return destination.Layout().At(p.field).type == SlotType::ArrayId;
    });
    size_t rows = static_cast<size_t>(std::clamp(maxRows, 0, kMostRows));
    if (params_.empty() || arrays_) rows = 0;
    if (rows > 0) {
        const size_t perRow = params_.size();
        rows = std::min(rows, std::max<size_t>(1, static_cast<size_t>(std::max(mostParams, 1)) / perRow));
        rows = std::min(rows, (kMostParams - 1) / perRow);
        // Where the message's size is the server's bound (Firebird 2.5), the
        // server's alignment of each value and its indicator counts: up to
        // 10 bytes a value more than the row's buffer, and the count of rows.
        const bool bound = !limits_.procedures;
        const size_t messageRow = rowBytes_ + (bound ? 10 : 2) * perRow;
        rows = std::min(rows, (limits_.mostMessageBytes - (bound ? 16 : 0)) / messageRow);
    }
    // A matched row names the table two (an existence test and the insert)
    // or three times (an update takes two).
    const int named = matching_.mode == ExistingRows::Refuse ? 1
                      : matching_.mode == ExistingRows::Update && !updatedParams_.empty() ? 3
                                                                                           : 2;
    groupRows_ = std::min(kGroupRows, limits_.mostContexts / named);
    if (!params_.empty()) groupRows_ = std::clamp(static_cast<int>(kGroupParams / params_.size()), 1, groupRows_);
    if (!limits_.procedures) {
        // Every row a statement of the block: the table named for each, and
        // the text within the limit, measured (a row's share grows with the
        // digits of its number).
        groupRows_ = 1;
        rows = std::min(rows, static_cast<size_t>(limits_.mostContexts / named));
        while (rows > 0) {
            const size_t bytes = BatchSql(static_cast<int>(rows), 1).size();
            if (bytes <= limits_.mostSqlBytes) break;
            rows = rows == 1 ? 0 : std::min(rows - 1, rows * limits_.mostSqlBytes / bytes);
        }
    } else if (rows > 0) {
        // The text: the group's procedure once, then each row's parameters
        // and its share of a call.
        const int group = std::min<int>(groupRows_, static_cast<int>(rows));
        const size_t oneGroup = BatchSql(group, group).size(), twoGroups = BatchSql(2 * group, group).size();
        const size_t perGroup = twoGroups - oneGroup;
        const size_t fixed = oneGroup > perGroup ? oneGroup - perGroup : 0;
        if (fixed >= limits_.mostSqlBytes) rows = 0;
        else rows = std::min(rows, static_cast<size_t>(group) * ((limits_.mostSqlBytes - fixed) / perGroup));
    }
    capacity_ = static_cast<int>(rows);
    blockRows_ = capacity_;
    groupRows_ = std::max(1, std::min(groupRows_, capacity_));
}

void InsertBatch::AllocateRows() {
    if (!values_.empty()) return;
    // One more row: the one SendAlone sends.
    values_.assign(rowBytes_ * static_cast<size_t>(capacity_ + 1), 0);
    nulls_.assign(params_.size() * static_cast<size_t>(capacity_ + 1), 0);
}

std::string InsertBatch::Terms(const std::vector<size_t>& params, const char* op, const char* joiner,
                               const std::function<std::string(size_t)>& value) const {
    std::string text;
    for (size_t p : params) text += (text.empty() ? "" : joiner) + columnNames_[p] + op + value(p);
    return text;
}

std::vector<size_t> InsertBatch::InsertedParams() const {
    std::vector<size_t> params;
    for (size_t p = 0; p < params_.size(); ++p)
        if (params_[p].companionOf < 0 && !nullOnInsert_[p]) params.push_back(p);
    return params;
}

std::string InsertBatch::InsertSql(const std::function<std::string(size_t)>& value) const {
    std::string values;
    for (size_t p = 0; p < params_.size(); ++p) {
        if (params_[p].companionOf >= 0) continue;
        values += std::string(p ? ", " : "") + (nullOnInsert_[p] ? "null" : value(p));
    }
    return insertHead_ + values + ")";
}

std::string InsertBatch::RowStore(const ParamName& name, const std::string& answer, int position) const {
    // A blob's value: its id, else the content its companion carries.
    auto value = [&](size_t p) {
        const int companion = params_[p].companion;
        return companion < 0 ? ":" + name(p)
                             : "coalesce(:" + name(p) + ", :" + name(static_cast<size_t>(companion)) + ")";
    };
    const std::string insert = InsertSql(value) + ";";
    if (matching_.mode == ExistingRows::Refuse) return insert;
    auto mark = [&](RowOutcome outcome) {
        return answer + " = overlay(" + answer + " placing '" + static_cast<char>(outcome) + "' from " +
               std::to_string(position) + ");";
    };
    const std::string key = Terms(keyParams_, " is not distinct from ", " and ", value);
    // An update with nothing to write (every paired field is in the key)
    // finds the row as skip does.
    if (matching_.mode == ExistingRows::Skip || updatedParams_.empty()) {
        const RowOutcome found = matching_.mode == ExistingRows::Skip ? RowOutcome::Skipped : RowOutcome::Updated;
        return "if (exists(select 1 from " + tableName_ + " where " + key + ")) then " + mark(found) + " else " +
               insert;
    }
    return "update " + tableName_ + " set " + Terms(updatedParams_, " = ", ", ", value) + " where " + key +
           "; if (row_count = 0) then " + insert + " else " + mark(RowOutcome::Updated);
}

std::string InsertBatch::RowParams(const ParamName& name, const char* suffix) const {
    std::string text;
    for (size_t p = 0; p < params_.size(); ++p) {
        if (p) text += ", ";
        text += name(p) +
                (params_[p].companionOf >= 0 ? " " + params_[p].declaration
                                             : " type of column " + tableName_ + "." + columnNames_[p]) +
                suffix;
    }
    return text;
}

std::string InsertBatch::GuardedStore(const ParamName& name, const std::string& count, const std::string& answer,
                                      int index) const {
    // A refusal by a foreign key is told by its code: one handler, since
    // with a second for the code the server took WHEN ANY's.
    const std::string refused = std::string("iif(gdscode = ") + std::to_string(isc_foreign_key) + ", '" +
                                static_cast<char>(RowOutcome::RefusedByForeignKey) + "', '" +
                                static_cast<char>(RowOutcome::Refused) + "')";
    const std::string position = std::to_string(index + 1);
    return "if (" + count + " > " + std::to_string(index) + ") then begin " + RowStore(name, answer, index + 1) +
           " when any do " + answer + " = overlay(" + answer + " placing " + refused + " from " + position +
           "); end\n";
}

std::string InsertBatch::BatchSql(int rows, int groupRows) const {
    // The rows held come first: the rows past them are NULL and not stored.
    std::string sql = "execute block (ROWS_HELD integer = ?";
    for (int r = 0; r < rows; ++r)
        sql += ", " + RowParams([r](size_t p) { return Named('A', r, p); }, " = ?");
    // One letter a row, in the order of the rows: I unless the row's store
    // says otherwise.
    sql += ")\nreturns (OUTCOMES varchar(" + std::to_string(std::max(rows, 1)) + "))\nas\n";
    if (!limits_.procedures) {
        sql += "begin\nOUTCOMES = lpad('', ROWS_HELD, 'I');\n";
        for (int r = 0; r < rows; ++r)
            sql += GuardedStore([r](size_t p) { return Named('A', r, p); }, "ROWS_HELD", "OUTCOMES", r);
        return sql + "suspend;\nend";
    }
    const std::string group = std::to_string(groupRows);
    sql += "declare GROUP_OUTCOMES varchar(" + group + ");\n";
    sql += "declare procedure STORE_GROUP (N integer";
    for (int g = 0; g < groupRows; ++g) sql += ", " + RowParams([g](size_t p) { return Named('P', g, p); }, "");
    sql += ")\nreturns (O varchar(" + group + "))\nas\nbegin\nO = lpad('', N, 'I');\n";
    for (int g = 0; g < groupRows; ++g) sql += GuardedStore([g](size_t p) { return Named('P', g, p); }, "N", "O", g);
    sql += "end\nbegin\nOUTCOMES = '';\n";
    for (int first = 0; first < rows; first += groupRows) {
        const std::string at = std::to_string(first);
        sql += "if (ROWS_HELD > " + at + ") then begin execute procedure STORE_GROUP(minvalue(ROWS_HELD - " + at +
               ", " + group + ")";
        for (int g = 0; g < groupRows; ++g)
            for (size_t p = 0; p < params_.size(); ++p)
                sql += first + g < rows ? ", :" + Named('A', first + g, p) : std::string(", null");
        sql += ") returning_values :GROUP_OUTCOMES; OUTCOMES = OUTCOMES || GROUP_OUTCOMES; end\n";
    }
    // A block with output is read as a cursor: one row, then the end. Run as
    // a singleton, that row comes back with the execution's own answer.
    sql += "suspend;\nend";
    return sql;
}

std::string InsertBatch::AloneSql() const {
    const auto name = [](size_t p) { return Named('A', 0, p); };
    return "execute block (" + RowParams(name, " = ?") + ")\nreturns (OUTCOMES varchar(1))\nas begin\n" +
           "OUTCOMES = '" + static_cast<char>(RowOutcome::Inserted) + "';\n" + RowStore(name, "OUTCOMES", 1) +
           "\nsuspend;\nend";
}

void InsertBatch::Add(const EditRow& row) {
    if (count_ >= capacity_) throw DataError("InsertBatch: the batch is full");
    AllocateRows();
    CopyRow(row, count_);
    ++count_;
}

void InsertBatch::CopyRow(const EditRow& row, int at) {
    uint8_t* values = values_.data() + rowBytes_ * static_cast<size_t>(at);
    short* nulls = nulls_.data() + params_.size() * static_cast<size_t>(at);
    const RecordLayout& layout = destination_.Layout();
    for (size_t p = 0; p < params_.size(); ++p) {
        const Param& param = params_[p];
        if (param.companionOf >= 0) continue;  // set with its blob
        nulls[p] = row.IsNull(param.field) ? -1 : 0;
        if (param.companion >= 0) {
            const size_t c = static_cast<size_t>(param.companion);
            nulls[c] = -1;
            if (const std::string* kept = destination_.DeferredBlob(row, param.field)) {
                if (kept->size() > params_[c].inlineLimit)
                    throw DataError("InsertBatch: the blob of " + destination_.Field(param.field).name +
                                    " is too long to go with its row");
                nulls[p] = -1;
                nulls[c] = 0;
                const unsigned short len = static_cast<unsigned short>(kept->size());
                std::memcpy(values + params_[c].offset, &len, 2);
                std::memcpy(values + params_[c].offset + 2, kept->data(), len);
            }
        }
        if (nulls[p]) continue;
        uint8_t* to = values + param.offset;
        if (layout.At(param.field).type == SlotType::Bytes) {
            const std::string& bytes = row.Bytes(param.field);
            const unsigned short len = static_cast<unsigned short>(std::min(bytes.size(), param.size - 2));
            std::memcpy(to, &len, 2);
            std::memcpy(to + 2, bytes.data(), len);
        } else {
            std::memcpy(to, row.Fixed(layout, param.field), param.size);
        }
    }
}

Statement& InsertBatch::Prepared(std::unique_ptr<Statement>& statement, const std::function<std::string()>& sql,
                                 int rows, bool counted) {
    if (statement) return *statement;
    auto prepared = std::make_unique<Statement>();
    Connection& database = *destination_.Database();
    prepared->Prepare(database.Handle(), destination_.GetTransaction()->Handle(), sql(), database.SQLDialect());
    Sqlda& in = prepared->Params();
    const int skip = counted ? 1 : 0;
    if (counted) {
        XSQLVAR& held = in.Var(0);
        held.sqltype = SQL_LONG + 1;
        held.sqllen = sizeof(ISC_LONG);
        held.sqlscale = 0;
    }
    for (int r = 0; r < rows; ++r)
        for (size_t p = 0; p < params_.size(); ++p) {
            XSQLVAR& v = in.Var(skip + r * static_cast<int>(params_.size()) + static_cast<int>(p));
            if (params_[p].companionOf >= 0) {
                // As the server describes it: a text of the declared set.
                v.sqltype = SQL_VARYING | 1;
                continue;
            }
            const int f = params_[p].field;
            DescribeParam(v, destination_.Field(f), destination_.Layout().At(f));
        }
    XSQLVAR& out = prepared->Columns().Var(0);
    out.sqltype = SQL_VARYING + 1;
    answer_.resize(std::max(answer_.size(), static_cast<size_t>(out.sqllen) + 2));
    statement = std::move(prepared);
    return *statement;
}

void InsertBatch::Bind(Statement& statement, int skip, int firstRow, int used, int rows) {
    Sqlda& in = statement.Params();
    for (int r = 0; r < rows; ++r)
        for (size_t p = 0; p < params_.size(); ++p) {
            XSQLVAR& v = in.Var(skip + r * static_cast<int>(params_.size()) + static_cast<int>(p));
            // A row past the ones held is NULL throughout; its values are
            // not read.
            const size_t at = static_cast<size_t>(firstRow + std::min(r, std::max(used - 1, 0)));
            v.sqldata = reinterpret_cast<char*>(values_.data() + rowBytes_ * at + params_[p].offset);
            v.sqlind = r < used ? &nulls_[params_.size() * at + p] : &null_;
        }
}

std::vector<RowOutcome> InsertBatch::Execute(Statement& statement, int rows) {
    XSQLVAR& out = statement.Columns().Var(0);
    out.sqldata = answer_.data();
    out.sqlind = &answerNull_;
    statement.ExecuteWithOutput(destination_.GetTransaction()->Handle());

    // "IIUR..." : one letter a row, in the order of the rows.
    unsigned short length = 0;
    std::memcpy(&length, answer_.data(), 2);
    if (answerNull_ < 0) length = 0;
    if (length != rows) throw DataError("InsertBatch: the block answered for " + std::to_string(length) +
                                        " rows of " + std::to_string(rows));
    std::vector<RowOutcome> outcomes;
    outcomes.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) outcomes.push_back(static_cast<RowOutcome>(answer_[2 + static_cast<size_t>(i)]));
    return outcomes;
}

Statement& InsertBatch::Block() {
    for (;;) {
        try {
            return Prepared(batch_, [&] { return BatchSql(blockRows_, groupRows_); }, blockRows_, true);
        } catch (const ServerError& e) {
            // Refused before anything ran: the transaction is as it was.
            if (blockRows_ <= 1 || !BeyondALimit(e)) throw;
            blockRows_ = (blockRows_ + 1) / 2;
            groupRows_ = std::min(groupRows_, blockRows_);
        }
    }
}

std::vector<RowOutcome> InsertBatch::Send() {
    if (count_ == 0) return {};
    const int rows = count_;
    count_ = 0;
    std::vector<RowOutcome> outcomes;
    outcomes.reserve(static_cast<size_t>(rows));
    for (int first = 0; first < rows;) {
        Statement& statement = Block();
        const int used = std::min(blockRows_, rows - first);
        rowsUsed_ = used;
        XSQLVAR& held = statement.Params().Var(0);
        held.sqldata = reinterpret_cast<char*>(&rowsUsed_);
        held.sqlind = &notNull_;
        Bind(statement, 1, first, used, blockRows_);
        const std::vector<RowOutcome> sent = Execute(statement, used);
        outcomes.insert(outcomes.end(), sent.begin(), sent.end());
        first += used;
    }
    return outcomes;
}

RowOutcome InsertBatch::SendAlone(const EditRow& row) {
    AllocateRows();
    CopyRow(row, capacity_);
    if (arrays_) return StoreInSteps(static_cast<size_t>(capacity_));
    Statement& statement = Prepared(alone_, [&] { return AloneSql(); }, 1, false);
    Bind(statement, 0, capacity_, 1, 1);
    return Execute(statement, 1).front();
}

size_t InsertBatch::InlineLimit(int field) const {
    for (const Param& p : params_)
        if (p.companionOf >= 0 && p.field == field) return p.inlineLimit;
    return 0;
}

Statement& InsertBatch::Plain(std::unique_ptr<Statement>& statement, const std::string& sql,
                              const std::vector<size_t>& params) {
    if (statement) return *statement;
    auto prepared = std::make_unique<Statement>();
    Connection& database = *destination_.Database();
    prepared->Prepare(database.Handle(), destination_.GetTransaction()->Handle(), sql, database.SQLDialect());
    for (size_t i = 0; i < params.size(); ++i) {
        const int f = params_[params[i]].field;
        DescribeParam(prepared->Params().Var(static_cast<int>(i)), destination_.Field(f), destination_.Layout().At(f));
    }
    statement = std::move(prepared);
    return *statement;
}

void InsertBatch::BindPlain(Statement& statement, const std::vector<size_t>& params, size_t at) {
    for (size_t i = 0; i < params.size(); ++i) {
        XSQLVAR& v = statement.Params().Var(static_cast<int>(i));
        v.sqldata = reinterpret_cast<char*>(values_.data() + rowBytes_ * at + params_[params[i]].offset);
        v.sqlind = &nulls_[params_.size() * at + params[i]];
    }
}

RowOutcome InsertBatch::StoreInSteps(size_t at) {
    answer_.resize(std::max<size_t>(answer_.size(), 8));
    isc_tr_handle* transaction = destination_.GetTransaction()->Handle();
    const auto mark = [](size_t) { return std::string("?"); };
    if (matching_.mode != ExistingRows::Refuse) {
        const std::string key = Terms(keyParams_, " is not distinct from ", " and ", mark);
        if (matching_.mode == ExistingRows::Update && !updatedParams_.empty()) {
            std::vector<size_t> params = updatedParams_;
            params.insert(params.end(), keyParams_.begin(), keyParams_.end());
            Statement& update = Plain(
                update_, "update " + tableName_ + " set " + Terms(updatedParams_, " = ", ", ", mark) + " where " + key,
                params);
            BindPlain(update, params, at);
            update.Execute(transaction);
            if (update.RowsAffected() > 0) return RowOutcome::Updated;
        } else {
            Statement& find = Plain(find_, "select 1 from " + tableName_ + " where " + key, keyParams_);
            BindPlain(find, keyParams_, at);
            XSQLVAR& one = find.Columns().Var(0);
            one.sqldata = answer_.data();  // room for its integer; only whether a row comes matters
            one.sqlind = &answerNull_;
            find.Execute(transaction);
            const bool found = find.Fetch();
            find.CloseCursor();
            if (found) return matching_.mode == ExistingRows::Skip ? RowOutcome::Skipped : RowOutcome::Updated;
        }
    }
    const std::vector<size_t> params = InsertedParams();
    Statement& insert = Plain(insert_, InsertSql(mark), params);
    BindPlain(insert, params, at);
    insert.Execute(transaction);
    return RowOutcome::Inserted;
}

RowOutcome StorePendingRow(TableCursor& destination, InsertBatch* matcher) {
    // A row refused before sending fails its post with the reason.
    if (!matcher || destination.PendingRowRefused()) {
        destination.Post();
        return RowOutcome::Inserted;
    }
    // A row alone takes its blobs as blobs, whatever their length.
    destination.WriteDeferredBlobs();
    const RowOutcome outcome = matcher->SendAlone(destination.PendingRow());
    destination.Cancel();
    return outcome;
}

}  // namespace tolvane::data
