/*
 * Turns a zoned time or timestamp text into plain text by having the origin server run a nested
 * cast over it. Callers ask Needed for a pair of fields first, then Plain for each value. Plain
 * looks in a map by zoned text and goes to the server on a miss, with one statement for times and
 * another for timestamps, each prepared at its first use and run again afterwards.
 */
#include "data/copy/ZonedTimeCast.h"

#include "data/client/CatalogueQuery.h"
#include "data/client/Connection.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"

namespace tolvane::data {
namespace {

// The values kept, per kind, before the cache starts again.
constexpr size_t kKeptValues = 4096;

bool Zoned(const FieldDef& f) { return f.declaredType.find("WITH TIME ZONE") != std::string::npos; }

}  // namespace

ZonedTimeCast::ZonedTimeCast(Connection& origin, Transaction& transaction)
    : origin_(origin), transaction_(transaction) {}

bool ZonedTimeCast::Needed(const FieldDef& from, const FieldDef& to) {
    return Zoned(from) && (to.kind == FieldKind::DateTime || to.kind == FieldKind::Date || to.kind == FieldKind::Time);
}

std::optional<std::string> ZonedTimeCast::Plain(const std::string& zoned, FieldKind kind) {
    // A Date field takes the timestamp path, so its text still carries a time of day.
    const bool time = kind == FieldKind::Time;
    auto& kept = time ? times_ : timestamps_;
    if (const auto at = kept.find(zoned); at != kept.end()) return at->second;
    // The whole map is dropped at 4096 entries, which bounds memory; the value being cast is then
    // the first one kept.
    if (kept.size() >= kKeptValues) kept.clear();
    Statement& cast = time ? toTime_ : toTimestamp_;
    std::optional<std::string> plain;
    try {
        if (!cast.Prepared())
            cast.Prepare(origin_.Handle(), transaction_.Handle(),
                         time ? "select cast(cast(cast(? as varchar(80)) as time with time zone) as time) "
                                "from RDB$DATABASE"
                              : "select cast(cast(cast(? as varchar(80)) as timestamp with time zone) as timestamp) "
                                "from RDB$DATABASE",
                         3);
        const auto rows = RunCatalogueQuery(cast, transaction_.Handle(), {zoned}, 64);
        if (!rows.empty() && !rows[0].empty()) plain = rows[0][0];
    } catch (const ServerError&) {
        // Not a zoned value the server reads: the field refuses it as it is.
    }
    // A refused text is kept too, as an empty optional, so repeating it costs no second round
    // trip. Exceptions other than ServerError leave before this and keep nothing.
    kept.emplace(zoned, plain);
    return plain;
}

}  // namespace tolvane::data
