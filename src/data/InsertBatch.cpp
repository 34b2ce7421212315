#include "data/InsertBatch.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/ParamForm.h"
#include "data/SqlNames.h"
#include "data/TableCursor.h"
#include "data/Transaction.h"

#include <algorithm>
#include <cstring>

namespace tolvane::data {
namespace {

// Limits a batch keeps to. Statements of 430 kB and messages of 2 MB were
// prepared and executed, embedded and over the server; a message describes
// each parameter and its null indicator with a 16-bit count.
constexpr size_t kMostSqlBytes = 400000;
constexpr size_t kMostMessageBytes = 2000000;
constexpr size_t kMostParams = 30000;

// A Bytes value is held as a 2-byte length and then its bytes, with room for at least one; other
// types take the fixed size of their slot.
size_t ParamBytes(const Slot& slot) {
    if (slot.type == SlotType::Bytes) return 2 + std::max<uint32_t>(slot.maxLength, 1);
    return SlotSize(slot.type);
}

std::string ParamName(int row, size_t param) { return "A" + std::to_string(row) + "_" + std::to_string(param); }

}  // namespace

InsertBatch::InsertBatch(TableCursor& destination, int maxRows) : destination_(destination) {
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

    // As many rows as the limits allow, judged by the longest row text.
    // An executable block takes no array as a parameter: such a table's rows
    // go one by one.
    const bool arrays = std::any_of(params_.begin(), params_.end(), [&](const Param& p) {
        return destination.Layout().At(p.field).type == SlotType::ArrayId;
    });
    const size_t headBytes = BlockSql(0).size() + 64;
    const size_t rowSqlBytes = BlockSql(1).size() - BlockSql(0).size() + 16 * (params_.size() + 1);
    size_t rows = static_cast<size_t>(std::clamp(maxRows, 0, kMostRows));
    if (params_.empty() || arrays) rows = 0;
    if (rows > 0) {
        rows = std::min(rows, (kMostSqlBytes - std::min(kMostSqlBytes, headBytes)) / rowSqlBytes);
        rows = std::min(rows, kMostMessageBytes / (rowBytes_ + 2 * params_.size()));
        rows = std::min(rows, kMostParams / params_.size());
    }
    capacity_ = static_cast<int>(rows);
    values_.assign(rowBytes_ * rows, 0);
    nulls_.assign(params_.size() * rows, 0);
}

std::string InsertBatch::BlockSql(int rows) const {
    std::string sql = "execute block (";
    for (int r = 0; r < rows; ++r)
        for (size_t p = 0; p < params_.size(); ++p) {
            if (r || p) sql += ", ";
            sql += ParamName(r, p) + " type of column " + tableName_ + "." + columnNames_[p] + " = ?";
        }
    sql += ")\nreturns (REFUSED varchar(" + std::to_string(4 * std::max(rows, 1)) + "))\nas begin\nREFUSED = '';\n";
    for (int r = 0; r < rows; ++r) {
        sql += "begin " + insertHead_;
        for (size_t p = 0; p < params_.size(); ++p) {
            if (p) sql += ", ";
            sql += ":" + ParamName(r, p);
        }
        sql += "); when any do REFUSED = REFUSED || '" + std::to_string(r) + ",'; end\n";
    }
    // A block with output is read as a cursor: one row, then the end.
    sql += "suspend;\nend";
    return sql;
}

void InsertBatch::Add(const EditRow& row) {
    if (count_ >= capacity_) throw DataError("InsertBatch: the batch is full");
    uint8_t* values = values_.data() + rowBytes_ * static_cast<size_t>(count_);
    short* nulls = nulls_.data() + params_.size() * static_cast<size_t>(count_);
    const RecordLayout& layout = destination_.Layout();
    for (size_t p = 0; p < params_.size(); ++p) {
        const Param& param = params_[p];
        nulls[p] = row.IsNull(param.field) ? -1 : 0;
        if (nulls[p]) continue;
        uint8_t* at = values + param.offset;
        if (layout.At(param.field).type == SlotType::Bytes) {
            const std::string& bytes = row.Bytes(param.field);
            const unsigned short len = static_cast<unsigned short>(std::min(bytes.size(), param.size - 2));
            std::memcpy(at, &len, 2);
            std::memcpy(at + 2, bytes.data(), len);
        } else {
            std::memcpy(at, row.Fixed(layout, param.field), param.size);
        }
    }
    ++count_;
}

Statement& InsertBatch::StatementFor(int rows) {
    std::unique_ptr<Statement>& statement = statements_[rows];
    if (statement) return *statement;
    auto prepared = std::make_unique<Statement>();
    Connection& database = *destination_.Database();
    prepared->Prepare(database.Handle(), destination_.GetTransaction()->Handle(), BlockSql(rows),
                      database.SQLDialect());
    Sqlda& in = prepared->Params();
    for (int r = 0; r < rows; ++r)
        for (size_t p = 0; p < params_.size(); ++p) {
            const int f = params_[p].field;
            DescribeParam(in.Var(r * static_cast<int>(params_.size()) + static_cast<int>(p)), destination_.Field(f),
                          destination_.Layout().At(f));
        }
    XSQLVAR& out = prepared->Columns().Var(0);
    out.sqltype = SQL_VARYING + 1;
    answer_.resize(std::max(answer_.size(), static_cast<size_t>(out.sqllen) + 2));
    statement = std::move(prepared);
    return *statement;
}

std::vector<int> InsertBatch::Send() {
    std::vector<int> refused;
    if (count_ == 0) return refused;
    const int rows = count_;
    count_ = 0;
    Statement& statement = StatementFor(rows);
    Sqlda& in = statement.Params();
    for (int r = 0; r < rows; ++r)
        for (size_t p = 0; p < params_.size(); ++p) {
            XSQLVAR& v = in.Var(r * static_cast<int>(params_.size()) + static_cast<int>(p));
            v.sqldata = reinterpret_cast<char*>(values_.data() + rowBytes_ * static_cast<size_t>(r) + params_[p].offset);
            v.sqlind = &nulls_[params_.size() * static_cast<size_t>(r) + p];
        }
    XSQLVAR& out = statement.Columns().Var(0);
    out.sqldata = answer_.data();
    out.sqlind = &answerNull_;
    statement.ExecuteReturning(destination_.GetTransaction()->Handle());

    // "3,17," : the positions of the refused rows, in the order of the inserts.
    unsigned short length = 0;
    std::memcpy(&length, answer_.data(), 2);
    if (answerNull_ < 0) length = 0;
    int position = 0;
    bool inNumber = false;
    for (unsigned short i = 0; i < length; ++i) {
        const char c = answer_[2 + i];
        if (c >= '0' && c <= '9') {
            position = position * 10 + (c - '0');
            inNumber = true;
        } else if (inNumber) {
            refused.push_back(position);
            position = 0;
            inNumber = false;
        }
    }
    return refused;
}

}  // namespace tolvane::data
