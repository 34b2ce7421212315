#include "data/copy/RowPlan.h"

#include "data/client/Connection.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/copy/BatchPlan.h"
#include "data/copy/MappingCheck.h"
#include "data/copy/ZonedTimeCast.h"
#include "data/cursors/DataSet.h"
#include "data/cursors/TableCursor.h"

#include <algorithm>

namespace tolvane::data {
namespace {

// The destination fields that take an origin value, each with its origin
// field. Unmapped fields, origin names that don't exist, computed
// destination fields and pairs that can't copy (an array into another
// shape) take none.
std::vector<std::pair<int, int>> PairedFields(const DataSet& origin, const TableCursor& destination,
                                              const std::vector<std::string>& mapping) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < destination.FieldCount(); ++i) {
        if (destination.Field(i).readOnly) continue;
        const auto originName = MappedOriginField(mapping, destination.Field(i).name);
        if (!originName) continue;
        const int j = origin.FindField(*originName);
        if (j >= 0 && !origin.Field(j).unreadable && FieldCopy::Copies(origin.Field(j), destination.Field(i)))
            pairs.emplace_back(i, j);
    }
    return pairs;
}

}  // namespace

std::vector<FieldCopy> PlanRowCopy(const DataSet& origin, const TableCursor& destination,
                                   const std::vector<std::string>& mapping, ZonedTimeCast* zones) {
    std::vector<FieldCopy> plan;
    for (const auto& [i, j] : PairedFields(origin, destination, mapping)) {
        plan.push_back(FieldCopy::Plan(origin, j, destination, i, false));
        if (ZonedTimeCast::Needed(origin.Field(j), destination.Field(i))) plan.back().CastZonesThrough(zones);
    }
    return plan;
}

RowMatching PlanMatching(ExistingRows mode, const std::vector<std::string>& key, const DataSet& origin,
                         const TableCursor& destination, const std::vector<std::string>& mapping,
                         const std::vector<std::string>& nullOnInsert) {
    RowMatching matching;
    matching.mode = mode;
    for (const std::string& name : key) {
        const int f = destination.FindField(name);
        if (f < 0) throw DataError(FormatMessage(msg::FieldNotFound, name));
        matching.keyFields.push_back(f);
    }
    for (const std::string& name : nullOnInsert) {
        const int f = destination.FindField(name);
        if (f >= 0 && !destination.Field(f).readOnly) matching.nullOnInsert.push_back(f);
    }
    for (const auto& [i, j] : PairedFields(origin, destination, mapping))
        if (std::find(matching.keyFields.begin(), matching.keyFields.end(), i) == matching.keyFields.end())
            matching.updatedFields.push_back(i);
    return matching;
}

RowSenders::RowSenders(TableCursor& destination, const RowMatching& matching, int batchRows, long long originRows,
                       bool messageBatches)
    : destination_(destination) {
    // Through the batch interface a batch costs the preparation of one
    // insert and a round trip or two, whatever its rows: worth it from a few
    // rows. Update and skip can't tell their outcomes apart there.
    Connection& server = *destination.Database();
    if (messageBatches && batchRows != 1 && originRows > 2 && server.OnAServer() &&
        matching.mode == ExistingRows::Refuse && !destination.ReadOnly())
        messages_ = MessageRowBatch::Make(destination, matching.nullOnInsert, batchRows);
    if (messages_) {
        destination.SetDeferBlobWrites(true);
        return;
    }
    const int perRow = InsertBatch::ParamsPerRow(destination);
    if (batchRows <= 0) {
        // Into the embedded engine a call costs no round trip, and the
        // one-row insert measured faster than batches on tables of every
        // size: a batch's statement takes the time of thousands of inserts
        // to prepare. Over a server the link and the table decide.
        Connection& database = *destination.Database();
        batchRows = database.OnAServer() ? PlanBatchRows(originRows, perRow, database.RoundTripSeconds()) : 1;
    }
    if (batchRows > 1 && !destination.ReadOnly()) {
        batch_ = std::make_unique<InsertBatch>(destination, batchRows, matching,
                                               std::min(batchRows, InsertBatch::kMostRows) * perRow);
        if (batch_->Capacity() < 2) batch_.reset();
    }
    if (matching.mode != ExistingRows::Refuse && !destination.ReadOnly()) {
        if (!batch_) oneRow_ = std::make_unique<InsertBatch>(destination, 1, matching);
        alone_ = batch_ ? batch_.get() : oneRow_.get();
    }
    // In batches a short blob goes with its row, without calls of its own.
    destination.SetDeferBlobWrites(batch_ != nullptr);
}

RowSenders::~RowSenders() { destination_.SetDeferBlobWrites(false); }

}  // namespace tolvane::data
