#pragma once
// A TIME or TIMESTAMP WITH TIME ZONE of the origin given to a field without a
// zone becomes what the origin server's own CAST makes of it: the same
// instant in the origin attachment's session time zone. The server does it,
// since only it knows every region's rules; a value not met before costs one
// round trip.

#include "data/client/Statement.h"
#include "data/values/FieldDef.h"

#include <map>
#include <optional>
#include <string>

namespace tolvane::data {

class Connection;
class Transaction;

class ZonedTimeCast {
public:
    // Casts in `transaction` of `origin`, both kept for as long as this is.
    ZonedTimeCast(Connection& origin, Transaction& transaction);

    // Whether a value of `from` goes into `to` through the cast: a zoned
    // time or timestamp into a plain TIME, TIMESTAMP or DATE.
    static bool Needed(const FieldDef& from, const FieldDef& to);

    // The plain text the server casts `zoned` to for a field of `kind`
    // ("2018-12-01 14:00:00.0000" for a timestamp or a date, "11:00:00.0000"
    // for a time); nothing when the server can't read it as a zoned value.
    std::optional<std::string> Plain(const std::string& zoned, FieldKind kind);

private:
    Connection& origin_;
    Transaction& transaction_;
    Statement toTimestamp_, toTime_;
    std::map<std::string, std::optional<std::string>> timestamps_, times_;  // by zoned text
};

}  // namespace tolvane::data
