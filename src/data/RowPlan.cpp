/*
 * Pairs destination fields with origin fields through the mapping lines, then turns the pairs into
 * the field copies of a run and the rules for matching existing rows. Both results come from the
 * same pairing, so a field listed for update is also one that a copy is planned for. Fields are
 * kept as positions, so a plan fits just the column layout the two datasets had when it was made.
 * No state is kept between calls.
 */
#include "data/RowPlan.h"

#include "data/DataSet.h"
#include "data/Errors.h"
#include "data/MappingCheck.h"
#include "data/Messages.h"
#include "data/TableCursor.h"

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
        // A negative position means that the origin has no such field. Each pair holds the
        // destination position first, and the pairs follow the destination's field order.
        const int j = origin.FindField(*originName);
        if (j >= 0 && FieldCopy::Copies(origin.Field(j), destination.Field(i))) pairs.emplace_back(i, j);
    }
    return pairs;
}

}  // namespace

std::vector<FieldCopy> PlanRowCopy(const DataSet& origin, const TableCursor& destination,
                                   const std::vector<std::string>& mapping) {
    std::vector<FieldCopy> plan;
    for (const auto& [i, j] : PairedFields(origin, destination, mapping))
        plan.push_back(FieldCopy::Plan(origin, j, destination, i, false));
    return plan;
}

RowMatching PlanMatching(ExistingRows mode, const std::vector<std::string>& key, const DataSet& origin,
                         const TableCursor& destination, const std::vector<std::string>& mapping,
                         const std::vector<std::string>& nullOnInsert) {
    RowMatching matching;
    matching.mode = mode;
    for (const std::string& name : key) {
        const int f = destination.FindField(name);
        // A missing key field ends the planning, because rows can't be matched by part of a key.
        // Unknown names in nullOnInsert are merely passed over below.
        if (f < 0) throw DataError(FormatMessage(msg::FieldNotFound, name));
        matching.keyFields.push_back(f);
    }
    for (const std::string& name : nullOnInsert) {
        const int f = destination.FindField(name);
        if (f >= 0 && !destination.Field(f).readOnly) matching.nullOnInsert.push_back(f);
    }
    // Key fields stay out of the update, since a matched row is found by them. With pairs (0,2),
    // (1,0), (3,1) and key field 0, the updated fields are 1 and 3.
    for (const auto& [i, j] : PairedFields(origin, destination, mapping))
        if (std::find(matching.keyFields.begin(), matching.keyFields.end(), i) == matching.keyFields.end())
            matching.updatedFields.push_back(i);
    return matching;
}

}  // namespace tolvane::data
